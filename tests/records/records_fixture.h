/*
 * Gives the record tests a clean signed-in state and short JSON readers. The user cache outlives a
 * single test, so it is dropped on both sides of each one.
 */
#pragma once

#include "config/user_info_manager.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace test {

// A temporary data root and a user manager without a cached user.
class RecordsTest : public DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        UserInfoManager::forgetCache();
    }
    void TearDown() override {
        UserInfoManager::forgetCache();
        DataRootTest::TearDown();
    }
};

// Text that does not parse, or is not an object, gives an empty object instead of a failure.
inline QJsonObject parseObject(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QVariantList parseList(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array().toVariantList();
}

}  // namespace test
