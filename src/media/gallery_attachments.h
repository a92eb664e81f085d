#pragma once

#include "beans/media.h"

#include <QList>
#include <QStringView>
#include <QVariant>
#include <optional>

// A picture note's attachment column, read for the preview gallery. Opening
// the preview reads the column of every picture note, and going through the
// note's own decoder (JSON document, then maps of variants, then Media) was
// most of that wait. The form this client stores, a JSON list of flat
// objects, is therefore read straight from the text; anything else (nested
// values, \u escapes, fractions, bad JSON) still goes through the note's
// decoder, whose result the direct reading matches field for field.
namespace GalleryAttachments {

// The attachments of a row's "attachment" value, as ContentBean reads them.
QList<Media> read(const QVariant& column);

// The attachments of a text in the plain stored form; nullopt for any
// other text, which needs the full decoder.
std::optional<QList<Media>> readPlain(QStringView text);

}  // namespace GalleryAttachments
