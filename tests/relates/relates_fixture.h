#pragma once

#include "beans/content_bean.h"
#include "pages/content_type_page/related_page/widget/relate_content_right_controller.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

namespace test {

// A signed-in user "u1" with a database, a manual clock and a network;
// notes are written straight into TABLE_NOTE_LIST. Requests go to `sent`
// and are answered by the test.
class RelatesTest : public DataRootTest {
protected:
    struct Sent {
        SendRequestModel request;
        SocketManagerUtil::Callback reply;
    };
    void SetUp() override;
    void TearDown() override;

    // A stored note with this text; " #tag" items for each tag.
    ContentBean insertNote(const QString& uniqueId, const QString& text, const QStringList& tags = {},
                           const QVariantMap& fields = {});
    // A right controller whose requests land in `sent`.
    std::unique_ptr<RelateContentRightController> makeRight();
    RelateContentRightController::Send sender();
    // Answers the last request with code 200 (the server took it).
    void accept(int code = 200, const QString& content = QStringLiteral("ok"));
    // The push "sync_relates" of those ids, as the dispatcher relays it.
    bool pushIds(const QStringList& ids, QString requestId = QString());
    static QStringList idsOf(const QList<ContentBean>& notes);

    std::unique_ptr<ScopedManualClock> clock;
    QList<Sent> sent;
    QStringList toasts;
    QObject owner;
};

}  // namespace test
