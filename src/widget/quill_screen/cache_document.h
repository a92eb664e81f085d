#pragma once

#include "utils/delta/delta_codec.h"

#include <QTimer>

// The composer's document, kept as a draft in the key-value store under
// "sp_home_edit_cache" (its Delta as a list of op maps).
//
// With isDelta the stored draft is read back (one that is not a Delta is
// ignored and the document starts empty); without it the draft is removed.
// Then every change is stored; the changes of one event-loop turn are
// stored once, at its end, and a pending store is written at destruction.
// Only the newest document owns the draft: once a newer one exists (the
// fresh document after a send), an older one never writes it again, so a
// sent text does not come back as a draft.
class CacheDocument : public DeltaDocument {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("sp_home_edit_cache");

    explicit CacheDocument(bool isDelta = false, QObject* parent = nullptr);
    ~CacheDocument() override;

    // Writes a pending change now.
    void flush();

private:
    void restore();
    void store();

    QTimer m_pending;
    quint64 m_generation = 0;
};
