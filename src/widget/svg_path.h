#pragma once

#include <QString>

// The kind icon of a file by its extension, and which kinds open directly.
// Extensions are compared lower-cased and whole: "word" and "excel" are
// keys of their own, so doc, docx, xls and xlsx files get the icon of other
// files, and pptx, xls, xlsx, doc and docx are shown in the file manager.
class SvgPath {
public:
    SvgPath() = delete;

    static QString getSvgPath(const QString& extension);
    static bool isArchive(const QString& extension);
    // Whether a file of this kind is opened with the system's program for
    // it (otherwise it is shown selected in the file manager).
    static bool opensDirectly(const QString& extension);
};
