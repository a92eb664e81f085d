#include "editor_fixture.h"

#include <gtest/gtest.h>

namespace test {

QJsonArray delta(const char* json) {
    bool ok = false;
    const QJsonArray ops = Delta::fromJsonText(QString::fromUtf8(json), &ok);
    EXPECT_TRUE(ok) << json;
    return ops;
}

}  // namespace test
