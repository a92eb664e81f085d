#pragma once

#include <QJsonObject>

// A record with a JSON form, so that lists of mixed records can be encoded
// by one routine.
class JsonSerializable {
public:
    virtual ~JsonSerializable() = default;
    virtual QJsonObject toJson() const = 0;

protected:
    JsonSerializable() = default;
    JsonSerializable(const JsonSerializable&) = default;
    JsonSerializable& operator=(const JsonSerializable&) = default;
    JsonSerializable(JsonSerializable&&) = default;
    JsonSerializable& operator=(JsonSerializable&&) = default;
};
