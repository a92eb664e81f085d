#pragma once

#include "beans/content_bean.h"
#include "db/sqlite_db.h"
#include "extraction/get_video_voice_helper.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <memory>

namespace test {

// A channel that keeps every request until the test answers it.
class FakeChannel {
public:
    struct Sent {
        SendRequestModel request;
        QJsonObject payload;
        SocketManagerUtil::Callback callback;
        bool answered = false;
    };
    ExtractionSend send();
    // The requests of an event, oldest first.
    QList<QJsonObject> payloads(const QString& event) const;
    int count(const QString& event) const { return int(payloads(event).size()); }
    // Answers the oldest open request of the event; false when there is none.
    bool answer(const QString& event, int code, const QString& content = {}, const QString& message = {});

    QList<Sent> sent;
};

// What the extraction steps did to the page.
class FakePage : public ExtractionPage {
public:
    void showNewest(const ContentBean& note) override { shown << note; }
    void replace(const ContentBean& note) override { replaced << note; }
    void reloadTags() override { ++tagReloads; }
    QList<ContentBean> shown;
    QList<ContentBean> replaced;
    int tagReloads = 0;
};

// The extraction steps on a fake channel and page: user "u1" signed in, a
// database of their own, a network, a manual clock, toasts collected as
// "error:", "success:" or "overlay:" and the text.
class ExtractionTest : public DataRootTest {
protected:
    static constexpr const char* kUser = "u1";

    void SetUp() override;
    void TearDown() override;

    // A stored note of `user` holding `text` as one item (a link item when
    // the text is a link).
    ContentBean storeNote(const QString& id, IsParse parse, const QString& text,
                          const QString& user = QString::fromLatin1(kUser));
    db::Row row(const QString& id, const QString& user = QString::fromLatin1(kUser)) const;
    ContentBean stored(const QString& id) const { return ContentBean::fromJson(row(id)); }
    db::Rows links(const QString& id) const;

    ScopedManualClock clock{1'700'000'000'000};
    FakeChannel channel;
    FakePage* page = nullptr;
    std::unique_ptr<GetVideoVoiceHelper> helper;
    QStringList toasts;
    QObject owner;  // stands for the dialog and the card
};

}  // namespace test
