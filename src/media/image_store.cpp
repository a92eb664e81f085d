/*
 * Keeps decoded pictures in a cost-limited cache by key and tracks the loads under way and those
 * that failed. A request resolves its key to a source, hands that to ImageLoader and ends in
 * finish, which stores the picture or the failure and emits finished.
 */
#include "media/image_store.h"

#include "media/image_loader.h"
#include "media/media_source.h"
#include "oss/signed_url.h"

#include <QFileInfo>

namespace {
// Failures are remembered only up to this many keys; older ones are tried again.
constexpr int kMaxRememberedStates = 10000;
}  // namespace

ImageStore& ImageStore::instance() {
    // Never deleted, so no destructor runs at exit.
    static ImageStore* store = new ImageStore();
    return *store;
}

ImageStore::State ImageStore::state(const QString& key) const {
    // Loaded is read from the cache alone: an evicted picture is absent again and can be requested
    // anew.
    if (m_images.contains(key)) return State::loaded;
    return m_states.value(key, State::absent);
}

QImage ImageStore::image(const QString& key) const {
    const QImage* image = m_images.object(key);
    return image ? *image : QImage();
}

void ImageStore::request(const QString& key, SourceResolver resolve, int decodeWidth, int retries) {
    // A failed key is turned away too, until retry() forgets the failure.
    if (key.isEmpty() || state(key) != State::absent) return;
    // Loads under way stay listed, otherwise the same key could be loaded twice.
    if (m_states.size() >= kMaxRememberedStates) m_states.removeIf([](auto it) { return it.value() == State::failed; });
    m_states.insert(key, State::loading);
    const quint64 generation = m_generation;
    resolve(this, [this, key, decodeWidth, retries, generation](const QString& source) {
        // clear() raised the generation meanwhile, so this answer is dropped before anything is
        // loaded; finish checks again after the load.
        if (generation != m_generation) return;
        ImageLoader::load(
            source, decodeWidth, this, [this, key, generation](const QImage& image) { finish(key, generation, image); },
            retries);
    });
}

void ImageStore::finish(const QString& key, quint64 generation, const QImage& image) {
    if (generation != m_generation) return;
    if (image.isNull()) {
        m_states.insert(key, State::failed);
        Q_EMIT finished(key, false);
        return;
    }
    // The cost is in KiB, at least 1: 2,000,000 bytes count as 1953. The picture is stored before
    // the signal, so receivers can already ask for it.
    m_states.remove(key);
    // The loader already decoded a large picture smaller (within a quarter of
    // the budget), so no picture is scaled here, on the event loop.
    m_images.insert(key, new QImage(image), int(qMax<qint64>(1, image.sizeInBytes() / 1024)));
    Q_EMIT finished(key, true);
}

void ImageStore::retry(const QString& key) {
    // Starts no load itself; a new request has to follow.
    if (m_states.value(key) == State::failed) m_states.remove(key);
}

void ImageStore::clear() {
    ++m_generation;
    m_images.clear();
    m_states.clear();
}

QString ImageStore::thumbnailKey(const QString& mediaId, int cacheWidth) {
    return mediaId + QLatin1Char('_') + QString::number(cacheWidth);
}

// The path is copied into the resolver, which therefore does not depend on the Media staying
// alive. An existing local file is preferred to a signed link.
ImageStore::SourceResolver ImageStore::thumbnailSource(const Media& media, const QString& ossProcess) {
    const QString path = media.path;
    return [path, ossProcess](QObject* context, Completion<QString> done) {
        if (!path.isEmpty() && QFileInfo(path).isFile()) return done(path);
        SignedUrl::getOssUrl(path, context, [done, ossProcess](const QString& link) {
            done(link.isEmpty() ? QString() : MediaSource::withProcess(link, ossProcess));
        });
    };
}

// The width also limits decoding, since a local original is not resized by the link's process.
void ImageStore::requestThumbnail(const Media& media, int cacheWidth, const QString& ossProcess) {
    const QString process = ossProcess.isEmpty() ? MediaSource::resizeProcess(cacheWidth) : ossProcess;
    request(thumbnailKey(media.id, cacheWidth), thumbnailSource(media, process), cacheWidth);
}
