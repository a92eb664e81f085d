/*
 * Ties an editor document to its stored draft. The constructor restores or removes the draft first
 * and connects the change signal after that, so restoring does not schedule a write by itself.
 * Later changes start a zero-interval timer that ends in store(), and flush() takes the same path
 * early.
 */
#include "widget/quill_screen/cache_document.h"

#include "utils/app_storage_util.h"
#include "utils/log_utils.h"
#include "widget/quill_screen/editor_look.h"

namespace {
quint64 newestGeneration = 0;
}  // namespace

CacheDocument::CacheDocument(bool isDelta, QObject* parent) : DeltaDocument(parent), m_generation(++newestGeneration) {
    if (isDelta)
        restore();
    else
        AppStorageUtil::remove(kKey);
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &CacheDocument::store);
    connect(this, &QTextDocument::contentsChanged, &m_pending, qOverload<>(&QTimer::start));
}

// Must happen here, while the timer and the base document's text still exist.
CacheDocument::~CacheDocument() { flush(); }

void CacheDocument::flush() {
    if (m_pending.isActive()) store();
}

void CacheDocument::restore() {
    const QJsonValue stored = AppStorageUtil::get(kKey, QJsonArray());
    const QJsonArray ops = stored.toArray();
    if (!stored.isArray() || ops.isEmpty()) return;
    if (!Delta::isValid(ops)) {
        LogUtils::e(QStringLiteral("草稿读取失败 =======> not a Delta"));
        return;
    }
    DeltaCodec::write(*this, ops, EditorLook::instance());
}

void CacheDocument::store() {
    m_pending.stop();
    // With documents 1 and 2 alive, newestGeneration is 2, so a late timer or the destructor of
    // document 1 stops here.
    if (m_generation != newestGeneration) return;
    const QJsonArray delta = DeltaCodec::read(*this);
    // A draft the store holds already is not written again (each start's
    // editor set-up announces a change of the restored text).
    if (delta.isEmpty() || AppStorageUtil::get(kKey) == QJsonValue(delta)) return;
    if (!AppStorageUtil::put(kKey, delta)) LogUtils::e(QStringLiteral("草稿保存失败"));
}
