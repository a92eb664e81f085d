/*
 * Answers by hand which buttons, menu rows and dispatched keys a note should give. expectedActions
 * bundles the predicates and expectedMenu into one CardActions, which the tests pass to the card
 * code. The predicates build on each other: a change to contentNotEmpty or transcribed also moves
 * the edit, copy, relation and transcription answers for voice notes.
 */
#pragma once

// What the card operations answer for a note, written out from the rules
// the card relies on, so the card's tests do not depend on how (or
// whether) the operations are built. Included by the note-card tests of
// notes_views and notes_page.

#include "beans/content_bean.h"
#include "constants/nte_operate_event.h"
#include "pages/content/widget/card/card_actions.h"

#include <QStringList>
#include <optional>

namespace test {

struct Dispatched {
    QString noteId;
    QString key;
    // Empty when the key was dispatched without a copy type.
    std::optional<CopyType> copyType;
    bool operator==(const Dispatched&) const = default;
};

inline bool isVoice(const ContentBean& n) {
    return n.type == QLatin1String("voice") || n.type == QLatin1String("audio");
}
// Only the first item counts: a note that opens with a bare "\n" is empty here even if text
// follows.
inline bool contentNotEmpty(const ContentBean& n) {
    return !n.content.isEmpty() && !n.content.first().insert.isNull() && n.content.first().insert != QLatin1String("\n");
}
inline bool transcribed(const ContentBean& n) {
    return contentNotEmpty(n) && n.isTranslationText == TransTexting::transTextSuccess;
}
// Voice is decided before the parse state, so a transcribed voice note stays editable whatever
// isParse says.
inline bool expectEdit(const ContentBean& n) {
    if (isVoice(n)) return transcribed(n);
    if (n.isParse == IsParse::parse) return false;
    return QStringList{"text", "image", "textAndImage", "video", "textAndVideo"}.contains(n.type);
}
inline bool expectCopy(const ContentBean& n) {
    if (isVoice(n)) return transcribed(n);
    return QStringList{"text", "image", "textAndImage", "textAndVideo"}.contains(n.type);
}

inline QList<OperateItem> expectedMenu(const ContentBean& n, bool edit, bool copy, bool collect, bool related, bool todo,
                                       bool share) {
    using E = NteOperateEvent;
    const auto d = &NteOperateEventExtension::description;
    if (n.isParse == IsParse::parse) return {d(E::copy)};
    QList<OperateItem> rows;
    if (related) rows << d(E::related);
    if (edit) rows << d(E::edit);
    if (copy) rows << d(E::copy);
    rows << d(E::append);
    if (share) rows << d(E::share);
    if (isVoice(n) && !copy) rows << d(E::tranText);
    rows << d(todo ? E::cancelTodo : E::todo);
    rows << d(collect ? E::cancleFavor : E::favor);
    if (QStringList{"voice", "audio", "file", "textAndAudio", "textAndVideo", "video"}.contains(n.type))
        rows << d(E::downloadOther);
    rows << d(E::delete_);
    return rows;
}

// The card's actions as the operations define them, recording every key
// that would reach the dispatcher.
inline CardActions expectedActions(QList<Dispatched>* dispatched) {
    CardActions a;
    a.isEdit = &expectEdit;
    a.isCopy = &expectCopy;
    a.isRelated = [](const ContentBean& n) { return contentNotEmpty(n) && n.type != QLatin1String("file"); };
    a.isTransTextFail = [](const ContentBean& n) { return isVoice(n) && !transcribed(n); };
    // A note with an empty type counts as text, a plain image does not.
    a.isText = [](const ContentBean& n) {
        if (isVoice(n)) return expectEdit(n);
        return n.type.isEmpty() || QStringList{"text", "textAndImage", "textAndVideo"}.contains(n.type);
    };
    a.operateList = &expectedMenu;
    // Holds the pointer, so the list must outlive the returned actions; with a null list the keys
    // are dropped.
    a.dispatch = [dispatched](const ContentBean& n, const QString& key, QWidget*, std::optional<CopyType> copyType) {
        if (dispatched) dispatched->append({n.id, key, copyType});
    };
    return a;
}

inline QStringList labelsOf(const QList<OperateItem>& rows) {
    QStringList out;
    for (const OperateItem& r : rows) out << r.label;
    return out;
}

}  // namespace test
