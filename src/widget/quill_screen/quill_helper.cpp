/*
 * Turns typed or pasted text into tags and note quotes through a series of replace, format and
 * cursor calls on a QuillController. Nothing is kept between calls: caret and text are read from
 * the controller each time. Within a method the offsets of a later step count what the earlier
 * steps inserted or removed, so the steps can't be reordered on their own.
 */
#include "widget/quill_screen/quill_helper.h"

#include "utils/delta/delta.h"
#include "widget/quill_screen/mention_embed.h"
#include "widget/quill_screen/quill_controller.h"

#include <QRegularExpression>

namespace {
const QString kType = QStringLiteral("type");
const QString kTag = QStringLiteral("tag");
}  // namespace

void QuillHelper::insertMention(QuillController& controller, const QString& uniqueId, int start, const QString& token) {
    const int caret = controller.selection().extent;
    // The first blank goes in while the token still stands, so the caret offset needs no shift.
    // With start 2, token "@ab" and the caret at 5, the blank lands at 5; the embed then takes one
    // position at 2, the blank slides to 3, and the second blank goes in at 4, leaving the caret
    // at 5.
    controller.replaceText(caret, 0, QStringLiteral(" "), QuillSelection{caret + 1, caret + 1});
    controller.replaceText(start, int(token.size()), QJsonArray{Delta::embedOp(MentionEmbed::of(uniqueId))},
                           QuillSelection{start + 1, start + 1});
    const int afterBlank = controller.selection().extent + 1;
    controller.moveCursor(afterBlank);
    controller.replaceText(afterBlank, 0, QStringLiteral(" "), QuillSelection{afterBlank + 1, afterBlank + 1});
}

void QuillHelper::insertTag(QuillController& controller, const QString& name, int start, int length) {
    controller.replaceText(start, length, QString(), QuillSelection{start, start});
    controller.replaceText(start, 0, QStringLiteral("#") + name + QLatin1Char(' '),
                           QuillSelection{start, start});
    // The 2 counts the "#" and the blank. For "work" at 3, "#work " fills 3 to 8, the caret goes
    // to 9 and the mark covers the five characters from 3, leaving the blank plain.
    const int behind = start + int(name.size()) + 2;
    controller.moveCursor(behind);
    controller.formatText(start, int(name.size()) + 1, kType, kTag);
}

void QuillHelper::pasteText(const QString& text, QuillController& controller) {
    const QuillSelection s = controller.selection();
    const int behind = s.start() + int(text.size());
    controller.replaceText(s.start(), s.end() - s.start(), text, QuillSelection{behind, behind});
}

void QuillHelper::pasteTextWithTags(const QString& text, QuillController& controller) {
    // There is no condition on the character before "#", so the tail of "a#b" is marked too;
    // "#a#b" is one word.
    static const QRegularExpression tagWord(QStringLiteral("#\\S+"));
    auto matches = tagWord.globalMatch(text);
    if (!matches.hasNext()) return pasteText(text, controller);
    // From here p is where the next piece goes in the document, while previousEnd counts within
    // the pasted text. Pasting "a #b c" at 10 puts "a " at 10, "#b" at 12 and " c" at 14.
    int p = controller.selection().start();
    qsizetype previousEnd = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString before = text.mid(previousEnd, match.capturedStart() - previousEnd);
        if (!before.isEmpty()) {
            controller.replaceText(p, 0, before, QuillSelection{p + int(before.size()), p + int(before.size())});
            p += int(before.size());
        }
        const QString word = match.captured();
        controller.replaceText(p, 0, word, QuillSelection{p + int(word.size()), p + int(word.size())});
        controller.formatText(p, int(word.size()), kType, kTag);
        p += int(word.size());
        controller.moveCursor(p);
        previousEnd = match.capturedEnd();
    }
    const QString rest = text.mid(previousEnd);
    if (!rest.isEmpty()) {
        controller.replaceText(p, 0, rest, QuillSelection{p + int(rest.size()), p + int(rest.size())});
    }
}

void QuillHelper::clearTag(QuillController& controller) {
    const int o = controller.selection().base;
    const QString s = controller.plainText();
    if (o < 0 || o >= s.size()) return;
    if (o + 1 < s.size() && (s.at(o) == QLatin1Char('#') || s.at(o) == QLatin1Char('\n'))) return;
    // The mark is left alone when no blank follows. In "#work x" with the caret at 2, the blank is
    // at 5 and only 2 to 4 lose the mark.
    const qsizetype blank = s.indexOf(QLatin1Char(' '), o);
    if (blank < 0) return;
    controller.formatText(o, int(blank) - o, kType, QJsonValue());
}

void QuillHelper::handleTagEditing(QuillController& controller) {
    const int o = controller.selection().base;
    // At 0 the search below would start from -1, which Qt takes as the last character of the text.
    if (o <= 0) return;
    const QString s = controller.plainText();
    const qsizetype hash = s.lastIndexOf(QLatin1Char('#'), o - 1);
    if (hash < 0) return;
    // A "#" inside a word, as in "a#b", starts no tag.
    if (hash > 0 && !s.at(hash - 1).isSpace()) return;
    qsizetype end = s.indexOf(QLatin1Char(' '), hash);
    if (end < 0) end = s.size();
    // A blank between the "#" and the caret means the caret has left the word: in "#ab cd" the
    // word ends at 3, so a caret at 3 still counts and one at 5 doesn't.
    if (end >= o) applyTagAttribute(int(hash), int(end), controller);
}

void QuillHelper::applyTagAttribute(int start, int end, QuillController& controller) {
    controller.formatText(start, end - start, kType, QJsonValue());
    controller.formatText(start, end - start, kType, kTag);
}
