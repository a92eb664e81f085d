#pragma once

#include "beans/media.h"

#include <QByteArray>
#include <QStringView>

// The pictures of the preview gallery written as compact JSON text straight
// from Media: building a QJsonObject per picture only to write it out again
// was most of the cost of cutting a large gallery for the window. The text
// is byte for byte what QJsonDocument writes for Media::toJson, so the
// window reads exactly what it read before.
namespace GalleryJson {

// Appends the picture's JSON object.
void appendPicture(QByteArray& out, const Media& picture);

// Appends a JSON string, escaped as QJsonDocument escapes it: quote,
// backslash and control characters escaped, other text as UTF-8, a lone
// surrogate as \u escape.
void appendString(QByteArray& out, QStringView text);

}  // namespace GalleryJson
