#pragma once

#include "constants/note_enums.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

// One text rule: what a match of the expression becomes in a note's content.
struct RuleBean {
    QRegularExpression regExp;
    ElementType type;
};

// The text rules that split a note's text into text, tag and link items.
// The expressions are built once. They keep the semantics they were written
// for: \d, \w and \b are ASCII, while \s (and \S) also cover the Unicode
// spaces, the full-width space among them, so a full-width space ends a tag.
class Cons {
public:
    // The tag rule, then the two link rules.
    static const QList<RuleBean>& patterns();
    static const QRegularExpression& tagPattern();
    static const QRegularExpression& urlPattern1();
    static const QRegularExpression& urlPattern2();
    // A known top-level domain somewhere in a text.
    static const QRegularExpression& domainTLDCheck();
    // A link that names its scheme or starts with "www.".
    static const QRegularExpression& linkPrefix();

    // A link rule from its pattern text, built as urlPattern1 and
    // urlPattern2 are: the \s rewrite, case-insensitive, multi-line.
    static QRegularExpression buildLinkRule(const QString& source);

    // The pattern texts before the \s rewrite.
    static QString tagSource();
    static QString urlPattern1Source();
    static QString urlPattern2Source();
    static QString domainTLDCheckSource();
};
