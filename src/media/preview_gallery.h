#pragma once

#include "beans/media.h"
#include "utils/async.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The pictures the preview window pages through: those of every picture
// note (image and textAndImage) of the signed-in user with one status, not
// only those of the clicked note.
namespace PreviewGallery {

// Oldest note first, each note's pictures in their stored order; pictures
// removed in an unsent edit (action 2) are left out. A picture whose url is
// a link gets a fresh signed link of its path ("" when none can be made).
// A failed query gives an empty gallery.
void build(int status, QObject* context, Completion<QList<Media>> done);

// The position of the last picture with the id; `previous` when none has it.
int indexOf(const QList<Media>& gallery, const QString& mediaId, int previous);

QJsonArray toJson(const QList<Media>& gallery);
// The pictures of a received gallery; an element that is not an object is skipped.
QList<Media> fromJson(const QJsonArray& pictures);

}  // namespace PreviewGallery

// The gallery on its way to the preview window, over the sub-window
// messenger (never on the command line, where it would be capped in length
// and readable by other users of the machine). A large gallery is cut into
// parts that each stay far below the messenger's message limit.
namespace PreviewTransfer {

inline constexpr int kPartBytes = 512 * 1024;
inline constexpr int kMaxParts = 4096;

// The messages as the JSON texts that go to the window, in order:
// {"action": "sendPhotoViewImageData", "currentIndex": i, "part": k,
// "parts": n, "args2": [pictures of part k]}. A gallery always gives at
// least one message. A picture too large for a part on its own is left out
// (logged).
QList<QByteArray> split(const QJsonArray& pictures, int currentIndex, int partBytes = kPartBytes);
// The same messages for a built gallery, as split(PreviewGallery::toJson(gallery))
// gives them, written without the JSON objects in between.
QList<QByteArray> split(const QList<Media>& gallery, int currentIndex, int partBytes = kPartBytes);

struct Gallery {
    QList<Media> pictures;
    int currentIndex = 0;
};

// Puts the parts together again on the receiving side; a message that does
// not belong to the transfer under way starts it afresh or is dropped.
class Assembler {
public:
    // The whole gallery once its last part arrived, otherwise nullopt. The
    // text form is what the window receives: a message as split() writes it
    // is read straight into pictures (GalleryAttachments), as the main
    // window reads its attachment column; any other text goes the JSON way,
    // with the same result.
    std::optional<Gallery> take(QStringView message);
    std::optional<Gallery> take(const QJsonObject& message);

private:
    // Whether a part with these numbers continues (or starts) the transfer.
    bool accept(int part, int parts, int currentIndex);
    std::optional<Gallery> append(QList<Media> pictures);

    int m_parts = 0;
    int m_next = 0;
    Gallery m_gallery;
};

}  // namespace PreviewTransfer
