#pragma once

#include <QString>

// The kinds of transport failure the HTTP client tells apart.
enum class DioErrorType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badResponse,  // a status outside 2xx
    cancel,
    badCertificate,
    connectionError,
    unknown,  // unclassified
};

struct DioError {
    DioErrorType type = DioErrorType::unknown;
    QString message;
    // What lay under it (the network layer's error text); "socket" failures
    // are those where the connection itself broke.
    QString cause;
    bool socketCause = false;
    int status = -1;  // the HTTP status of a bad response

    static QString typeName(DioErrorType type);
};
