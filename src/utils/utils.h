#pragma once

#include "utils/async.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QObject;

// Shared text, number and file helpers. A namespace, so that each area can
// add its own helpers in its own file (utils_*.h) under the same name.
namespace Utils {
// A path is a web address only when it starts with "http://" or "https://"
// (a local path may well contain "http" somewhere).
bool isWebAddress(const QString& path);

// --- Text and numbers -------------------------------------------------

// Shortens a text for an AI request: up to 500 UTF-16 units unchanged,
// up to 800 the first 500, up to 2000 three 166-unit slices taken at 0, L/3
// and 2L/3, beyond that the first 600.
QString processString(const QString& text);
QString removeWhitespaceAndNewlines(const QString& text);
// The part of newText after the longest prefix it shares with oldText.
QString findDifferentPart(const QString& oldText, const QString& newText);
// A mainland mobile number: 1, then 3-9, then nine digits.
bool isPhoneNumber(const QString& text);
// "#RRGGBB" and "RRGGBB" are opaque, "#AARRGGBB" keeps its alpha; text that
// does not parse gives the opaque #37A0FF.
QColor hexToColor(const QString& text);
// Whether newest is a higher version than current, by the first three
// numeric parts. A "+build" suffix is ignored. An empty newest, or a
// version that does not parse, answers false (the latter is logged).
bool checkForUpdate(const QString& current, const QString& newest);
// The width of a voice bubble as a fraction of the available width:
// 0.24 for 3 s or less, rising logarithmically to 0.6 at 40 s.
double getVoiceWidth(double seconds);
// Whether a scroll position is within 100 px of its end.
bool isNearBottom(double pixels, double maxScrollExtent);
// Rows keyed by their value in column; rows without a value are skipped and
// a later row replaces an earlier one with the same value.
QMap<QString, QVariantMap> converMap(const QList<QVariantMap>& rows, const QString& column);
// A new id (ULID in canonical text).
QString randomId();

}  // namespace Utils
