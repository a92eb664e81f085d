/*
 * Holds the picture and video extension lists, each built on first call and shared afterwards.
 * Entries carry no dot, and contains() is case-sensitive by default, so "JPG" matches only after
 * lowering.
 */
#include "constants/file_extensions.h"

const QStringList& imageExtensions() {
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("gif"), QStringLiteral("webp")};
    return list;
}

const QStringList& videoExtensions() {
    static const QStringList list{QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("mkv"),
                                  QStringLiteral("mov"), QStringLiteral("wmv"), QStringLiteral("flv")};
    return list;
}
