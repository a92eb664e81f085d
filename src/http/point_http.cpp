/*
 * Gives SendPointManager a sender that looks up the shared client per event and uses it as
 * context.
 */
#include "http/point_http.h"

#include "http/dio_manager.h"
#include "point/send_point_manager.h"

void PointHttp::install() {
    SendPointManager::setHttpGet([](const QString& pathAndQuery) {
        DioManager& dio = DioManager::getInstance();
        dio.executeGet(pathAndQuery, {}, &dio, [](const QJsonValue&) {}, HttpOptions{{}, false});
    });
}
