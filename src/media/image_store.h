#pragma once

#include "beans/media.h"
#include "utils/async.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

// The decoded pictures of this process, by cache key, with their load
// state. Painted views ask for a key on every paint: a key is fetched once,
// however many views ask, and a failed one stays failed until retry(), so a
// broken picture is not fetched again at every repaint. Pictures are kept
// within a memory budget; an evicted one is simply loaded again when asked.
class ImageStore : public QObject {
    Q_OBJECT
public:
    enum class State { absent, loading, loaded, failed };
    static constexpr qint64 kBudgetBytes = 96LL * 1024 * 1024;

    // Gives the source to load from ("" when there is none): at once or later.
    using SourceResolver = std::function<void(QObject* context, Completion<QString> done)>;

    static ImageStore& instance();

    State state(const QString& key) const;
    QImage image(const QString& key) const;

    // Starts loading the key unless it is loaded, loading or failed.
    void request(const QString& key, SourceResolver resolve, int decodeWidth, int retries = 0);
    // Forgets a failure so that the next request loads again.
    void retry(const QString& key);
    // Forgets everything (tests, sign-out).
    void clear();

    // The key of a note attachment's thumbnail: its id, "_" and the width.
    static QString thumbnailKey(const QString& mediaId, int cacheWidth);
    // The source of a thumbnail: the file at the media's path when one exists,
    // else the signed link of its path with the processing parameter.
    static SourceResolver thumbnailSource(const Media& media, const QString& ossProcess);
    // Asks for an attachment's thumbnail (cache key thumbnailKey, decoded at cacheWidth).
    void requestThumbnail(const Media& media, int cacheWidth, const QString& ossProcess);

Q_SIGNALS:
    // A load of the key ended (ok: it is now loaded).
    void finished(const QString& key, bool ok);

private:
    ImageStore() = default;
    void finish(const QString& key, quint64 generation, const QImage& image);

    QCache<QString, QImage> m_images{int(kBudgetBytes / 1024)};
    QHash<QString, State> m_states;  // loading and failed keys
    quint64 m_generation = 0;
};
