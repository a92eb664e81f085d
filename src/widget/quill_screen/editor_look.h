#pragma once

#include "utils/delta/delta_codec.h"

#include <QColor>

// How the editors draw a Delta's attributes: 14 px text that follows the
// text scale, tags in blue, the usual marks (bold, italic, underline,
// strike, colour, background, link), headers, indents and the four kinds
// of list lines with no extra spacing.
class EditorLook : public DeltaLook {
public:
    static inline const QColor kText = QColor::fromRgba(0xFF242424);
    static inline const QColor kTag = QColor::fromRgba(0xFF37A0FF);
    static inline const QColor kLink = QColor::fromRgba(0xFF2196F3);
    static inline const QColor kQuote = QColor::fromRgba(0xFF08B860);
    static constexpr double kFontPx = 14.0;

    QTextCharFormat charFormat(const QJsonObject& inlineAttributes, const QJsonObject& lineAttributes) const override;
    QTextBlockFormat blockFormat(const QJsonObject& lineAttributes) const override;
    std::optional<QTextListFormat> listFormat(const QJsonObject& lineAttributes) const override;

    // The one look all editors share.
    static const EditorLook& instance();
};
