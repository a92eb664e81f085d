/*
 * Runs the voice cards over a notes page with speech to text, toasts and the polish channel
 * replaced by fakes that record what they are given. SetUp installs these after the base fixture's
 * own set-up, and TearDown removes the toast presenters before the base is torn down. A test
 * builds notes with voiceNote(), places them with list(), then acts through tap() or paint(),
 * which look the note up in the page's list and use its current layout. Polish requests wait in
 * sent until reply() runs their callback.
 */
#include "voice_card_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QPainter>

namespace test {

void VoiceCardTest::SetUp() {
    NotesListTest::SetUp();
    // Tap locks are shared across the process, so one left by an earlier test could swallow this
    // test's first tap.
    DebouncerFunExt::reset();
    // The registry owns the fake and asr merely borrows it. The cast holds because the object
    // handed over is a FakeAsr.
    asr = static_cast<FakeAsr*>(ServiceRegistry::put<AsrUtil>(std::make_unique<FakeAsr>()));
    ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
        toasts << text;
        // Completing at once lets code that waits for the toast carry on.
        if (done) done(QString());
    });
    ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
    cards().setSender([this](const QJsonObject& request, const QString& fileId, QObject*, SocketManagerUtil::Callback done) {
        sent.push_back({request, fileId, std::move(done)});
    });
}

void VoiceCardTest::TearDown() {
    // The presenters capture this fixture, so they must not outlive it.
    ToastExt::setPresenter({});
    ToastUtil::setPresenter({});
    NotesListTest::TearDown();
}

ContentBean VoiceCardTest::voiceNote(int n, const QString& text, std::optional<qint64> duration) {
    ContentBean b = note(n, QStringLiteral("x"), QStringLiteral("voice"));
    ContentItem item;
    item.insert = text;
    // A null text gives no content at all, while an empty one that is not null gives one empty
    // item. Both count as not transcribed below, but "\n" counts as transcribed.
    b.content = text.isNull() ? QList<ContentItem>{} : QList<ContentItem>{item};
    Media file;
    file.id = QStringLiteral("f%1").arg(n);
    file.path = QStringLiteral("u1/voice/f%1.wav").arg(n);
    file.duration = duration;
    b.attachment = {file};
    b.isTranslationText = text.isEmpty() ? TransTexting::unTransText : TransTexting::transTextSuccess;
    b.voiceConvertText = text;
    return b;
}

void VoiceCardTest::list(const QList<ContentBean>& notes) {
    // A failed ASSERT returns from list() alone: the page's list stays as it was and the calling
    // test goes on.
    for (ContentBean n : notes) ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
    page->noteList.setAndNotify(notes);
}

ContentBean VoiceCardTest::listed(int n) const {
    for (const ContentBean& b : page->noteList.value())
        if (b.uniqueId == key(n)) return b;
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // empty note returned.
    ADD_FAILURE() << "note " << n << " is not listed";
    return {};
}

ContentBean VoiceCardTest::stored(int n) const {
    const db::Rows rows = DBActionHelper::findOne(DbTables::noteList, {{QStringLiteral("unique_id"), key(n)}});
    // A missing row gives an empty note without failing the test.
    if (rows.isEmpty()) return {};
    return ContentBean::fromJson(rows.first());
}

void VoiceCardTest::paint(int n) {
    QPainter p(&canvas);
    const ContentBean note = listed(n);
    cards().paint(p, note, QRect(QPoint(0, 0), cards().size(note, kWidth)));
}

bool VoiceCardTest::tap(int n, VoiceContainerWidegt::Part part) {
    const ContentBean note = listed(n);
    const VoiceContainerWidegt::Layout l = cards().layoutOf(note, kWidth);
    QRect target;
    // The origin button's width is taken off the right of the bar, so the centre falls on the
    // player. Without that button the whole bar is used.
    if (part == VoiceContainerWidegt::Part::play) target = l.bar.adjusted(0, 0, -l.origin.width(), 0);
    if (part == VoiceContainerWidegt::Part::origin) target = l.origin;
    if (part == VoiceContainerWidegt::Part::retry) target = l.retry;
    for (const VoiceContainerWidegt::Chip& c : l.chips)
        if (c.part == part) target = c.rect;
    // A part the card does not show cannot be tapped, and the caller learns it from false.
    if (target.isEmpty()) return false;
    return cards().tap(note, QRect(0, 0, kWidth, l.height), target.center(), nullptr);
}

QStringList VoiceCardTest::chips(int n) const {
    QStringList out;
    for (const VoiceContainerWidegt::Chip& c : layout(n).chips) out << c.label;
    return out;
}

void VoiceCardTest::reply(const Sent& s, int code, const QString& content) {
    SendResponseModel r;
    r.code = code;
    r.content = content;
    r.event = QStringLiteral("polish");
    s.done(r);
}

}  // namespace test
