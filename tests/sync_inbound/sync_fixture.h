#pragma once

#include "db/db_manager.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "web_socket_data/web_socket_data.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <memory>

namespace test {

// A temporary database with user "u1" signed in, a manual clock and the
// push handlers, whose announcements are collected.
class SyncTest : public DataRootTest {
public:
    static constexpr qint64 nowSeconds = 1'700'000'500;
    static constexpr qint64 pushTime = 1'700'000'100;

    void SetUp() override;
    void TearDown() override;

    static void signIn(const QString& userId);
    db::Rows rows(const QString& sql, const QVariantList& values = {});
    qint64 count(const QString& table, const QString& where = QString(), const QVariantList& values = {});
    // The stored row of a note, empty when there is none.
    db::Row noteRow(const QString& uniqueId);
    // The note's tag links as "name:action", by name, space-separated.
    QString linksOf(const QString& uniqueId);

    // A live, uploaded note of u1; fields override the defaults.
    void insertNote(const QString& uniqueId, const QVariantMap& fields = {});
    void insertRow(const QString& table, const QVariantMap& row);
    void insertTag(const QString& name, const QVariantMap& fields = {});
    void link(const QString& uniqueId, const QString& name);

    // A push frame as the channel delivers it.
    void push(const QString& event, const QJsonValue& content, const std::optional<QString>& message = QString::number(pushTime),
              const QString& requestId = QString(), int code = 100);

    static QJsonArray textContent(const QString& text);
    static QJsonArray tagContent(const QString& before, const QString& tag);

    ScopedManualClock clock{nowSeconds * 1000};
    std::unique_ptr<WebSocketData> handlers;
    QList<SocketListenData> announced;
};

}  // namespace test
