// Link extraction against the development server on loopback: the task,
// the pushed result, the client's "update_content", and the card.
#include "offline/note_sync_state.h"
#include "outbound_fixture.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "dev_parse.h"
#include "extraction/get_video_voice_helper.h"
#include "oss/signed_url.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "platform/mpv_player.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>

namespace {

using test::waitUntil;

class ExtractionLoopbackTest : public test::OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
        parse = std::make_unique<DevParse>(*server);
    }
    void TearDown() override {
        window.reset();
        page.reset();
        parse.reset();
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        OutboundTest::TearDown();
    }
    void open() {
        connectChannel();
        page = std::make_unique<ContentController>(nullptr, nullptr, channel.get());
        page->listenerSocket();
    }
    // Starts an extraction as the dialog does; the listed note once accepted.
    std::optional<ContentBean> extract(const QString& text) {
        std::optional<bool> started;
        Observable<bool> busy;
        page->extraction()->extractVideo(text, nullptr, &owner, busy, [&](bool s) { started = s; });
        if (!advanceUntil([&] { return started.has_value(); }) || !*started) return std::nullopt;
        return listed(page->noteList.value().first().uniqueId);
    }
    std::optional<ContentBean> listed(const QString& id) const {
        for (const ContentBean& n : page->noteList.value())
            if (n.uniqueId == id) return n;
        return std::nullopt;
    }
    QStringList framesSent() const {
        QStringList out;
        for (const auto& r : server->store().received("ws"))
            if (r.method == "FRAME" && r.path != "ping" && r.path != "subscribe") out << r.path;
        return out;
    }
    QJsonObject lastRequest(const QString& event) const {
        QJsonObject out;
        for (const auto& r : server->store().received("ws"))
            if (r.method == "FRAME" && r.path == event)
                out = QJsonDocument::fromJson(
                          QJsonDocument::fromJson(r.body).object().value("request").toString().toUtf8())
                          .object();
        return out;
    }
    QJsonObject serverNote(const QString& id) const {
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, std::numeric_limits<int>::max()))
            if (v.toObject().value("unique_id").toString() == id) return v.toObject();
        return {};
    }

    std::unique_ptr<DevParse> parse;
    std::unique_ptr<ContentController> page;
    std::unique_ptr<QWidget> window;
};

TEST_F(ExtractionLoopbackTest, ALinkIsExtractedPushedAppliedSentAndShownOnItsCard) {
    open();
    const std::optional<ContentBean> waiting = extract(QStringLiteral("看看这个 https://www.bilibili.com/video/BV1xx"));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->isParse, IsParse::parse);
    const QString id = waiting->uniqueId;

    // The card of the running note shows the running strip.
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    auto* list = new ContentList(page.get(), nullptr, {}, window.get());
    column->addWidget(list);
    window->resize(600, 700);
    window->show();
    QCoreApplication::processEvents();
    const auto geometry = [&] {
        const QModelIndex index = list->noteModel()->index(list->noteModel()->rowOf(id));
        return list->noteDelegate()->geometry(index, list->visualRect(index));
    };
    EXPECT_EQ(geometry().parts.tile, CardTile::extraction);

    // The server's result comes as the push "sync_parse"; the client applies
    // it, sends "update_content" and is in step after its reply.
    ASSERT_TRUE(advanceUntil([&] {
        const auto n = listed(id);
        return n && NoteSyncState::isInStep(*n);
    }));
    EXPECT_EQ(framesSent(), (QStringList{"parse_task", "update_content"}));
    const ContentBean done = *listed(id);
    EXPECT_EQ(done.isParse, IsParse::parseSuccess);
    EXPECT_EQ(done.type, "textAndVideo");
    ASSERT_EQ(done.attachment.size(), 1);
    EXPECT_TRUE(done.attachment.first().url.startsWith(server->storeBase() + "/files/parse/"));
    EXPECT_TRUE(done.attachment.first().path.endsWith(".avi"));
    const db::Rows links = DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}});
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().value("name").toString(), "链接提取");
    EXPECT_EQ(links.first().value("action").toInt(), 0);
    const QJsonArray blockTags = lastRequest("update_content").value("block_tags").toArray();
    ASSERT_EQ(blockTags.size(), 1);
    EXPECT_EQ(blockTags.first().toObject().value("name").toString(), "链接提取");

    // The card shows the extracted text (and the video tile in the strip's place).
    QCoreApplication::processEvents();
    const QModelIndex index = list->noteModel()->index(list->noteModel()->rowOf(id));
    QTextDocument* text = list->noteDelegate()->documentFor(index);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("视频文字稿"))) << text->toPlainText().toStdString();
    EXPECT_EQ(geometry().parts.tile, CardTile::video);

    // The server keeps what the client sent.
    const QJsonObject stored = serverNote(id);
    EXPECT_TRUE(stored.value("content").toString().contains(QStringLiteral("视频文字稿")));
    EXPECT_TRUE(stored.value("tags").toArray().contains(QStringLiteral("链接提取")));
}

// The other device takes the extracted note's tag off while this device's
// "update_content" of the result is on its way: the answer settles only the
// link that send added, and only while it is still to send, so the removal
// the pushed text brought stays, and neither this device nor the service
// keeps the tag the user took off.
TEST_F(ExtractionLoopbackTest, ATagTakenOffWhileTheResultWasOnItsWayStaysOff) {
    open();
    DevWsFault slow;
    slow.event = QStringLiteral("update_content");
    slow.remaining = 1;
    slow.delayMs = 10'000;
    server->ws().addFault(slow);
    const std::optional<ContentBean> waiting = extract(QStringLiteral("看看这个 https://www.bilibili.com/video/BV1xx"));
    ASSERT_TRUE(waiting);
    const QString id = waiting->uniqueId;
    ASSERT_TRUE(advanceUntil([&] { return !lastRequest("update_content").isEmpty(); }));
    ASSERT_TRUE(serverNote(id).value("tags").toArray().contains(QStringLiteral("链接提取")));

    // The other device's edit, taken by the service a moment after ours and pushed.
    advanceUntil([] { return false; }, 2'000);
    const QJsonArray theirText{QJsonObject{{"insert", QStringLiteral("只留下文字\n")}}};
    QJsonObject stored = serverNote(id);
    stored.insert("content", QString::fromUtf8(QJsonDocument(theirText).toJson(QJsonDocument::Compact)));
    stored.insert("tags", QJsonArray());
    stored.insert("update_time", double(Clock::instance().nowSeconds()));
    ASSERT_TRUE(server->store().putNote(kUserId, stored));
    const QJsonObject theirs{{"unique_id", id},
                             {"type", 1},
                             {"content", theirText},
                             {"block_tags", QJsonArray{QJsonObject{{"name", QStringLiteral("链接提取")}, {"action", 2}}}}};
    server->ws().push(kUserId, "sync_update_content",
                      QString::fromUtf8(QJsonDocument(theirs).toJson(QJsonDocument::Compact)));

    const auto tagKept = [&] {
        for (const db::Row& link : DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}}))
            if (link.value("name").toString() == QStringLiteral("链接提取") && link.value("action").toInt() != 2)
                return true;
        return false;
    };
    // Our answer comes after the push: the row goes out again as it now is.
    advanceUntil([] { return false; }, 12'000);
    ASSERT_TRUE(advanceUntil([&] { return NoteSyncState::isInStep(ContentBean::fromJson(noteRow(id))); }));
    EXPECT_FALSE(tagKept());
    EXPECT_FALSE(serverNote(id).value("tags").toArray().contains(QStringLiteral("链接提取")));
}

// The user tagged the waiting note (the service holds the tag); the result's
// text and tags take the place of the note's, on the service as here.
TEST_F(ExtractionLoopbackTest, AResultTakesTheTagsTheUserGaveTheWaitingNoteOffTheServiceToo) {
    open();
    parse->setHold(true);
    const std::optional<ContentBean> waiting = extract(QStringLiteral("看看这个 https://www.bilibili.com/video/BV1xx"));
    ASSERT_TRUE(waiting);
    const QString id = waiting->uniqueId;
    QJsonObject held = serverNote(id);
    held.insert("tags", QJsonArray{"t1"});
    ASSERT_TRUE(server->store().putNote(kUserId, held));
    ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag,
                                       {{"unique_id", id}, {"userId", kUserId}, {"name", "t1"}, {"action", 0}, {"status", 0}}));

    ASSERT_TRUE(parse->finish(id));
    ASSERT_TRUE(advanceUntil([&] {
        const auto n = listed(id);
        return n && n->isParse == IsParse::parseSuccess && NoteSyncState::isInStep(ContentBean::fromJson(noteRow(id)));
    }));
    QStringList links;
    for (const db::Row& link : DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}}))
        links << link.value("name").toString() + '/' + link.value("action").toString();
    EXPECT_EQ(links, QStringList{QStringLiteral("链接提取/0")});
    EXPECT_EQ(QJsonDocument(serverNote(id).value("tags").toArray()).toJson(QJsonDocument::Compact).toStdString(),
              "[\"链接提取\"]");
}

// The extracted video is a real one: its link and the object store (by its
// path, where the client's signed links and the card's frame are read)
// serve the same file, and the player plays it for its length.
TEST_F(ExtractionLoopbackTest, TheExtractedVideoIsServedByItsLinkAndTheObjectStoreAndPlays) {
    open();
    const std::optional<ContentBean> waiting = extract(QStringLiteral("https://www.bilibili.com/video/BV2yy"));
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(advanceUntil([&] {
        const auto n = listed(waiting->uniqueId);
        return n && n->isParse == IsParse::parseSuccess;
    }));
    const Media video = listed(waiting->uniqueId)->attachment.value(0);
    ASSERT_FALSE(video.path.isEmpty());

    QNetworkAccessManager http;
    const auto fetch = [&](const QString& url) {
        QNetworkReply* reply = http.get(QNetworkRequest(QUrl(url)));
        EXPECT_TRUE(advanceUntil([&] { return reply->isFinished(); }));
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        return bytes;
    };
    const QByteArray bytes = fetch(video.url);
    ASSERT_GT(bytes.size(), 1000);
    EXPECT_TRUE(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "AVI ") << "a video file, not zeros";
    EXPECT_EQ(video.size, bytes.size());
    std::optional<QString> signedLink;
    SignedUrl::getOssUrl(video.path, &owner, [&](const QString& link) { signedLink = link; });
    ASSERT_TRUE(advanceUntil([&] { return signedLink.has_value(); }));
    ASSERT_FALSE(signedLink->isEmpty());
    EXPECT_EQ(fetch(*signedLink), bytes) << "the object store serves it under its path";

    MpvPlayer player(MpvPlayer::Options{true, false, true, true});
    ASSERT_TRUE(player.isValid());
    player.setFrameSize({160, 90});
    ASSERT_TRUE(player.open(video.url));
    ASSERT_TRUE(waitUntil([&] { return player.framesDrawn() > 0; }, 10000));
    EXPECT_EQ(player.videoSize(), QSize(160, 90));
    EXPECT_NEAR(player.duration(), 12.0, 0.6);
}

// A held task is cancelled ("取消解析成功"), and a link the server is told
// (through its control route) to fail comes back as a failed note.
TEST_F(ExtractionLoopbackTest, ARunningTaskIsCancelledAndALinkToldToFailFails) {
    open();
    parse->setHold(true);
    const std::optional<ContentBean> held = extract(QStringLiteral("https://v.douyin.com/held/"));
    ASSERT_TRUE(held);
    ASSERT_TRUE(parse->isRunning(held->uniqueId));
    page->extraction()->cancelParseTask(*held, &owner);
    ASSERT_TRUE(advanceUntil([&] { return toasts.contains(QStringLiteral("other:取消解析成功")); }));
    EXPECT_EQ(listed(held->uniqueId)->isParse, IsParse::cancelParse);
    EXPECT_FALSE(parse->isRunning(held->uniqueId));
    EXPECT_EQ(ContentBean::fromJson(noteRow(held->uniqueId)).isParse, IsParse::cancelParse);

    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(server->httpBase() + "/__control/parse"));
    request.setRawHeader(DevServer::kControlKeyHeader, server->controlKey().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = http.post(request, R"({"fail":["fail.example"],"hold":false,"delay_ms":0})");
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    const std::optional<ContentBean> failing = extract(QStringLiteral("https://fail.example.com/v/1"));
    ASSERT_TRUE(failing);
    ASSERT_TRUE(advanceUntil([&] { return NoteSyncState::isInStep(*listed(failing->uniqueId)); }));
    const ContentBean failed = *listed(failing->uniqueId);
    EXPECT_EQ(failed.isParse, IsParse::parseFail);
    EXPECT_TRUE(failed.attachment.isEmpty());
    QString text;
    for (const ContentItem& item : failed.content) text += item.insert;
    EXPECT_EQ(text, "https://fail.example.com/v/1") << "the pasted text stays";
}

}  // namespace
