// A note's attachment column, differential: where the gallery's direct
// reader takes the text, it must give exactly what the note's own decoder
// (ContentBean::fromJson, Media::fromJson on each map) gives.
#include "support/fuzz_env.h"

#include "beans/content_bean.h"
#include "beans/media.h"
#include "media/gallery_attachments.h"

#include <QJsonDocument>
#include <cstdio>

namespace {

QByteArray describe(const QList<Media>& list) {
    QJsonArray out;
    for (const Media& m : list) out.append(m.toJson());
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const std::optional<QList<Media>> direct = GalleryAttachments::readPlain(text);
    const QList<Media> decoded = ContentBean::fromJson(QVariantMap{{QStringLiteral("attachment"), text}}).attachment;
    // Written out once: a column of a thousand small maps makes describing
    // most of an input's time.
    const QByteArray b = describe(decoded);
    if (direct) {
        const QByteArray a = describe(*direct);
        if (a != b) std::fprintf(stderr, "direct:  %s\ndecoder: %s\n", a.constData(), b.constData());
        fuzz::require(a == b, "the gallery's reader agrees with the note's decoder");
    }
    fuzz::require(describe(GalleryAttachments::read(QVariant(text))) == b, "the gallery's attachments are the note's");
    return 0;
}
