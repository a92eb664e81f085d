/*
 * Answers three questions about a file extension from fixed tables: whether it is an archive,
 * which icon it has and whether it opens directly. Each lookup lower-cases its input and keeps no
 * state between calls.
 */
#include "widget/svg_path.h"

#include <QHash>
#include <QStringList>

namespace {
const QStringList& archives() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList list{QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("7z"),
                                  QStringLiteral("tar"), QStringLiteral("gz"),  QStringLiteral("bz2"),
                                  QStringLiteral("xz")};
    return list;
}

const QHash<QString, QString>& icons() {
    static const QHash<QString, QString> table{
        {QStringLiteral("ppt"), QStringLiteral("assets/svg/ic_ppt.svg")},
        {QStringLiteral("wps"), QStringLiteral("assets/svg/ic_wps.svg")},
        {QStringLiteral("word"), QStringLiteral("assets/svg/ic_word.svg")},
        {QStringLiteral("exe"), QStringLiteral("assets/svg/ic_exe.svg")},
        {QStringLiteral("excel"), QStringLiteral("assets/svg/ic_excel.svg")},
        {QStringLiteral("application"), QStringLiteral("assets/svg/ic_application.svg")},
        {QStringLiteral("apk"), QStringLiteral("assets/svg/ic_application.svg")},
        {QStringLiteral("dmg"), QStringLiteral("assets/svg/ic_application.svg")},
        {QStringLiteral("ipa"), QStringLiteral("assets/svg/ic_application.svg")},
        {QStringLiteral("aab"), QStringLiteral("assets/svg/ic_application.svg")},
        {QStringLiteral("a3d"), QStringLiteral("assets/svg/ic_3d.svg")},
        {QStringLiteral("txt"), QStringLiteral("assets/svg/ic_txt.svg")},
        {QStringLiteral("pdf"), QStringLiteral("assets/svg/ic_pdf.svg")},
    };
    return table;
}
}  // namespace

// The whole string must match: "ZIP" is found, ".zip" with its dot is not.
bool SvgPath::isArchive(const QString& extension) { return archives().contains(extension.toLower()); }

QString SvgPath::getSvgPath(const QString& extension) {
    const QString key = extension.toLower();
    // Archives are settled before the table is read, so an entry there for "zip" would have no
    // effect. An extension in neither, such as "mp3", gets the fallback icon.
    if (isArchive(key)) return QStringLiteral("assets/svg/ic_yasuobao.svg");
    return icons().value(key, QStringLiteral("assets/svg/ic_unkonwnFile.svg"));
}

bool SvgPath::opensDirectly(const QString& extension) {
    // Independent of the icon table: "word" has an icon but is not listed here, so a new kind may
    // need an entry in both.
    static const QStringList direct{QStringLiteral("ppt"), QStringLiteral("wps"), QStringLiteral("excel"),
                                    QStringLiteral("txt"), QStringLiteral("pdf")};
    return direct.contains(extension.toLower());
}
