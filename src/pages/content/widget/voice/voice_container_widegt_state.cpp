/*
 * Keeps the state of painted voice cards and turns taps on them into playback, conversion, folding
 * and polishing. Measuring, painting and hit testing all go through layoutOf(), so they agree for
 * the same note and width. Cards sit in a hash under the page's row key, and built text documents
 * in a second cache that can outlast them. A polish stores state 1 and sends the text;
 * onPolishReply() then stores state 2 with the new text, or state 3 on failure. Tokens tie timers
 * and replies to the card that started them.
 */
#include "pages/content/widget/voice/voice_container_widegt_state.h"

#include "beans/polish_request_model.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/voice/origin_text_dialog.h"
#include "socket/scoket_hepper.h"
#include "utils/clock.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/build_text/build_text.h"
#include "widget/build_text/build_text_document.h"
#include "widget/view_theme.h"

#include <QJsonDocument>
#include <QPainter>
#include <QTextDocument>
#include <QWidget>

namespace {
// A threshold rather than a rolling limit: forgetCards() keeps the cache at exactly 300 documents
// and empties it whole at 301.
constexpr int kDocumentsKept = 300;

using Part = VoiceContainerWidegt::Part;

// Hashes the compact JSON, so a change in any field contentToJson() writes gives documentOf() a
// reason to rebuild.
size_t contentHash(const ContentBean& note) {
    return qHash(QJsonDocument(contentToJson(note.content)).toJson(QJsonDocument::Compact));
}
}  // namespace

VoiceCards& VoiceCards::instance() {
    if (auto* cards = ServiceRegistry::find<VoiceCards>()) return *cards;
    return *ServiceRegistry::put(std::make_unique<VoiceCards>());
}

// The empty sender makes setSender() install the default channel, so m_sender can be called
// without a check.
VoiceCards::VoiceCards() : m_callbacks(listCallbacks()) {
    setSender({});
}

VoiceCards::~VoiceCards() = default;

// The controllers are looked up at each tap, not captured here, so a callback does nothing while
// its controller is not registered and works again once it is.
VoiceCards::Callbacks VoiceCards::listCallbacks() {
    Callbacks c;
    c.onPlay = [](const ContentBean& note, int seconds) {
        if (auto* page = ServiceRegistry::find<ContentController>()) page->playVoice(note, seconds);
    };
    c.onEditSave = [](const ContentBean& note, const ContentBean& edited) {
        if (auto* list = ServiceRegistry::find<ContentListController>()) list->editContentSave(note, edited);
    };
    c.onEditCancel = [](const ContentBean& note) {
        if (auto* list = ServiceRegistry::find<ContentListController>()) list->cancelEdit(note);
    };
    c.onConvert = [](const ContentBean& note) {
        // Two taps within a second start one conversion.
        const std::function<void()> convert = DebouncerFunExt::debouncerClick(
            [note] {
                // The note is captured by value, since this may run after the tap's own reference
                // has ended.
                if (auto* list = ServiceRegistry::find<ContentListController>())
                    list->contentOperation(note, QStringLiteral("tranText"), nullptr);
            },
            note.uniqueId + QStringLiteral("_toTransText"));
        // The debouncer may hand back an empty function, and calling an empty std::function
        // throws.
        if (convert) convert();
    };
    return c;
}

// An empty sender restores the default one, so a replaced sender can be undone with setSender({}).
void VoiceCards::setSender(Sender sender) {
    if (sender) {
        m_sender = std::move(sender);
        return;
    }
    m_sender = [](const QJsonObject& request, const QString& fileId, QObject* context, SocketManagerUtil::Callback done) {
        ScokeSendExtension::sendModel(SocketSend::polish, request, context, std::move(done), fileId);
    };
}

// The same key as the page's rows, so refresh() can pass it to rebuildRequested as it is.
QString VoiceCards::keyOf(const ContentBean& note) { return ContentController::rowKey(note); }

// Makes the card on first use, even from const callers, which is why the hash is mutable. The
// reference points into the hash: inserting another note's card may move it, so don't hold it
// across such a call.
VoiceCards::Card& VoiceCards::card(const ContentBean& note) const {
    const QString key = keyOf(note);
    auto it = m_cards.find(key);
    if (it == m_cards.end()) {
        Card made;
        // m_tokens keeps counting when the cards are cleared. If a card with token 5 is forgotten
        // and made again, it gets a higher number, and a reply carrying 5 no longer matches.
        made.token = ++m_tokens;
        made.note = note;
        it = m_cards.insert(key, made);
    }
    return *it;
}

bool VoiceCards::isShowText(const ContentBean& note) const {
    const auto it = m_cards.constFind(keyOf(note));
    // A missing card reads as showing its text, the same default as a new Card, without creating
    // one.
    return it == m_cards.constEnd() || it->showText;
}

void VoiceCards::setShowText(const ContentBean& note, bool on) { card(note).showText = on; }

bool VoiceCards::isShown(const ContentBean& note) const {
    const auto it = m_cards.constFind(keyOf(note));
    return it != m_cards.constEnd() && it->painted;
}

size_t VoiceCards::shownState(const ContentBean& note) const {
    if (!VoiceContainerWidegt::isVoice(note)) return 0;
    const auto it = m_cards.constFind(keyOf(note));
    if (it == m_cards.constEnd()) return 1;
    // Each flag has its own bit above the base 1, so states don't collide: text shown and folded
    // gives 3, shown and unfolded 7, hidden and unfolded 5.
    return 1 + (it->showText ? 2 : 0) + (it->expanded ? 4 : 0);
}

void VoiceCards::forgetCards() {
    // Flags, tokens and resume timers go with the cards. The documents may stay because they are
    // checked against content and scale, not against a card.
    m_cards.clear();
    if (m_documents.size() > kDocumentsKept) m_documents.clear();
}

int VoiceCards::pendingResumes() const {
    int n = 0;
    for (const Card& c : m_cards)
        if (c.resume && c.resume->isActive()) ++n;
    return n;
}

// ---- layout and painting ----------------------------------------------------------------------

std::shared_ptr<QTextDocument> VoiceCards::documentOf(const ContentBean& note) const {
    const QString key = keyOf(note);
    const size_t content = contentHash(note);
    // The scale is compared as an integer in thousandths, 1.25 becoming 1250, which avoids
    // comparing floating-point values for equality.
    const int scale = int(ViewTheme::textScale() * 1000);
    Doc& doc = m_documents[key];
    // One document is kept per note, so changed content or a new text scale replaces the old one
    // instead of adding a second entry.
    if (!doc.document || doc.content != content || doc.scale != scale) {
        doc.document = BuildTextDocument::build(note.content, BuildTextStyle::current());
        doc.content = content;
        doc.scale = scale;
    }
    return doc.document;
}

VoiceContainerWidegt::View VoiceCards::viewOf(const ContentBean& note, int width) const {
    const Card& c = card(note);
    VoiceContainerWidegt::View view;
    view.showText = c.showText;
    view.expanded = c.expanded;
    // The transcript is measured when conversion succeeded, there is text, the note is not being
    // edited and the card shows it. Otherwise no document is built and textHeight keeps its
    // default.
    const bool shows = VoiceContainerWidegt::transTexting(note) == TransTexting::transTextSuccess &&
                       VoiceContainerWidegt::hasTranscript(note) && !note.isEditing && c.showText;
    if (shows) {
        const int inner = qMax(1, width);
        // Rounded up so the last line is not cut: a height of 40.2 reserves 41 pixels.
        view.textHeight = qCeil(BuildText::heightFor(*documentOf(note), inner, true, c.expanded));
    }
    return view;
}

VoiceContainerWidegt::Layout VoiceCards::layoutOf(const ContentBean& note, int width) const {
    const VoiceContainerWidegt::View view = viewOf(note, width);
    VoiceContainerWidegt::Layout l = VoiceContainerWidegt::layout(note, width, view);
    if (!l.transcript.isEmpty()) {
        const QRectF toggle = BuildText::toggleRectFor(*documentOf(note), l.transcript.width(), true, view.expanded);
        // toggleRectFor() answers relative to the text, while the layout is relative to the card,
        // hence the shift by the transcript's corner.
        if (!toggle.isEmpty()) l.foldToggle = toggle.translated(l.transcript.topLeft());
    }
    return l;
}

QSize VoiceCards::size(const ContentBean& note, int width) const {
    return QSize(width, layoutOf(note, width).height);
}

void VoiceCards::paint(QPainter& painter, const ContentBean& note, const QRect& rect) {
    Card& c = card(note);
    // Refreshed on every frame because current() falls back to this copy when no page is
    // registered.
    c.note = note;
    if (!c.painted) {
        c.painted = true;
        // An interrupted polish goes on once the card has been on screen a while.
        if (note.polishState() == PolishStateEnum::polishUnderway && !VoiceContainerWidegt::isPolished(note)) {
            c.resume = Clock::instance().createTimer(this);
            c.resume->setSingleShot(true);
            // The callback takes the key and token, not the card: after two seconds the card may
            // have been cleared or made anew, and then nothing is sent.
            const QString key = keyOf(note);
            const quint64 token = c.token;
            c.resume->setCallback([this, key, token] {
                const auto it = m_cards.constFind(key);
                if (it != m_cards.constEnd() && it->token == token) initPolishState(key);
            });
            c.resume->start(kResumeMs);
        }
    }
    const VoiceContainerWidegt::Layout l = layoutOf(note, rect.width());
    VoiceContainerWidegt::Look look;
    const ContentController* page = ServiceRegistry::find<ContentController>();
    look.playLabel = page ? page->playTime.value() : QStringLiteral("00:00:00");
    // A raw pointer is enough here, since m_documents still owns the document while the card is
    // painted.
    look.document = l.transcript.isEmpty() ? nullptr : documentOf(note).get();
    look.expanded = c.expanded;
    VoiceContainerWidegt::paint(painter, note, l, rect.topLeft(), look);
}

// ---- taps ---------------------------------------------------------------------------------------

bool VoiceCards::isTappable(const ContentBean& note, const QRect& rect, QPoint point) const {
    // Hit areas are relative to the card: with the card at (10, 200), a point at (30, 215) is
    // tested as (20, 15).
    return VoiceContainerWidegt::hitTest(layoutOf(note, rect.width()), point - rect.topLeft()) != Part::none;
}

bool VoiceCards::tap(const ContentBean& note, const QRect& rect, QPoint point, QWidget* view) {
    const Part part = VoiceContainerWidegt::hitTest(layoutOf(note, rect.width()), point - rect.topLeft());
    if (part == Part::none) return false;
    run(part, note, view);
    return true;
}

void VoiceCards::run(Part part, const ContentBean& note, QWidget* view) {
    switch (part) {
    case Part::play:
        if (m_callbacks.onPlay) m_callbacks.onPlay(note, VoiceContainerWidegt::durationOf(note));
        break;
    case Part::origin: OriginTextDialog::show(view, note); break;
    case Part::retry:
        if (m_callbacks.onConvert) m_callbacks.onConvert(note);
        break;
    case Part::polish:
    case Part::repolish: polish(note); break;
    case Part::toggleText:
        // Showing and folding are kept in the card alone and are not stored with the note. Both
        // change the card's height, so the row is asked to rebuild.
        setShowText(note, !isShowText(note));
        refresh(keyOf(note));
        break;
    case Part::fold:
        card(note).expanded = !card(note).expanded;
        refresh(keyOf(note));
        break;
    case Part::none: break;
    }
}

void VoiceCards::refresh(const QString& key) {
    if (auto* page = ServiceRegistry::find<ContentController>()) Q_EMIT page->rebuildRequested({key});
}

// ---- polish -------------------------------------------------------------------------------------

std::optional<ContentBean> VoiceCards::current(const QString& key) const {
    if (const ContentController* page = ServiceRegistry::find<ContentController>()) {
        for (const ContentBean& n : page->noteList.value())
            if (keyOf(n) == key) return n;
        // With a page registered its list decides: a note it no longer lists is gone, even if a
        // card still holds a copy.
        return std::nullopt;
    }
    const auto it = m_cards.constFind(key);
    if (it == m_cards.constEnd()) return std::nullopt;
    return it->note;
}

// The polish state alone, or with the polished text: only those columns are
// written, since the listed copy may lag behind the row (its sync state
// above all). The polished text is a change of the note: it is stored with
// its pending state, by the request that sends it when there is a list.
void VoiceCards::store(ContentBean note, bool polishedText) {
    const QString key = keyOf(note);
    ContentListController* list = ServiceRegistry::find<ContentListController>();
    // The copy in memory changes first, in the list or else in the card, so current() can give the
    // new state before the database is written.
    if (list)
        list->updateConetent(note);
    else if (auto it = m_cards.find(key); it != m_cards.end())
        it->note = note;
    QStringList names{QStringLiteral("polishState")};
    if (polishedText) names << QStringLiteral("content") << QStringLiteral("searchStr") << QStringLiteral("attr");
    const QVariantMap columns = NoteSyncState::rowColumns(note, names);
    if (polishedText && list) return list->uploadContentText(note, {}, true, columns);
    // A note without a unique id is stored under its plain id.
    const QString uniqueId = note.uniqueId.isEmpty() ? note.id : note.uniqueId;
    // Without a list, polished text is recorded as an edit of the note, while a bare state change
    // updates its one column directly.
    const bool stored = polishedText
                            ? NoteSyncState::record(uniqueId, UserInfoManager::getUserId(),
                                                    NoteSyncState::Event::edited, columns)
                                  .has_value()
                            : DBActionHelper::updateByFields(DbTables::noteList,
                                                             {{QStringLiteral("unique_id"), uniqueId},
                                                              {QStringLiteral("userId"), UserInfoManager::getUserId()}},
                                                             columns);
    // A failed write is logged and not undone, so the copy in memory keeps the new state.
    if (!stored) LogUtils::e(QStringLiteral("润色状态存储失败 =======> ") + key);
}

void VoiceCards::polish(const ContentBean& given, bool force) {
    const QString key = keyOf(given);
    // Works on the listed copy where there is one, as the caller's may be older.
    ContentBean note = current(key).value_or(given);
    const bool underway = note.polishState() == PolishStateEnum::polishUnderway;
    // Stops a second tap from sending twice. The resume passes force, because its note is still in
    // state 1 from the interrupted request.
    if (underway && !force) return;
    const QString fileId = note.attachment.isEmpty() ? QString() : note.attachment.first().id;
    if (fileId.isEmpty()) {
        ToastExt::toast(kNoFileId);
        return;
    }
    const bool wasHidden = !isShowText(note);
    if (wasHidden) setShowText(note, true);
    if (!underway) {
        note.polishStateCode = 1;
        store(note);
    } else if (wasHidden) {
        // On a resend state 1 is already stored and store() is skipped, so a transcript just made
        // visible needs its own rebuild.
        refresh(key);
    }
    PolishRequestModel request;
    // The request's uniqueId carries the recording's file id, not the note's unique id.
    request.uniqueId = fileId;
    request.result = VoiceContainerWidegt::quillPlainText(note);
    // Remembers the text this request is based on, before sending, so that onPolishReply() can
    // tell whether the note changed meanwhile.
    card(note).polished = ContentListController::storedContent(note);
    const quint64 token = card(note).token;
    m_sender(request.toJson(), fileId, this,
             [this, key, token](const SendResponseModel& reply) { onPolishReply(key, token, reply); });
}

void VoiceCards::onPolishReply(const QString& key, quint64 token, const SendResponseModel& reply) {
    // The card is gone: the stored state 1 makes the next card resume it.
    const auto it = m_cards.constFind(key);
    if (it == m_cards.constEnd() || it->token != token) return;
    std::optional<ContentBean> note = current(key);
    if (!note || VoiceContainerWidegt::isPolished(*note)) return;
    // The text changed while the polish was on the way (a transcript or an
    // edit, here or pushed from the other device): the polish of the older
    // text would take the later change back, so it counts as failed and the
    // card offers polishing the text it shows now.
    const bool outrun = ContentListController::storedContent(*note) != it->polished;
    // A reply without a code counts as 0 and fails, and so does a 200 with empty content. Both end
    // in state 3, as does a polish outrun by a later edit.
    if (reply.code.value_or(0) == 200 && !reply.content.isEmpty() && !outrun) {
        ContentItem item;
        item.insert = reply.content;
        // The polished text replaces the whole content as one item, and attr is replaced as well,
        // so earlier items and attributes are not carried over.
        note->content = {item};
        note->attr = QJsonObject{{QStringLiteral("isPolishSuccess"), true}};
        note->polishStateCode = 2;
        // Stored before it is sent: a refusal marks the stored note failed.
        store(*note, true);
        return;
    }
    note->polishStateCode = 3;
    store(*note);
}

// Checks the note again when the timer fires: within the two seconds it may have left the list,
// been polished or changed state.
void VoiceCards::initPolishState(const QString& key) {
    const std::optional<ContentBean> note = current(key);
    if (!note || VoiceContainerWidegt::isPolished(*note)) return;
    if (note->polishState() == PolishStateEnum::polishUnderway) polish(*note, true);
}
