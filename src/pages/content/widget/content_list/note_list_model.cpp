#include "pages/content/widget/content_list/note_list_model.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/voice/voice_container_widegt.h"
#include "utils/async.h"


NoteListModel::NoteListModel(ContentController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    if (!controller) return;
    rebuildKeys();
    connect(controller, &ContentController::notesReset, this, &NoteListModel::resetFrom);
    connect(controller, &ContentController::notesInsertedNewest, this, &NoteListModel::insertNewest);
    connect(controller, &ContentController::notesAppendedOldest, this, &NoteListModel::appendOldest);
    connect(controller, &ContentController::noteChanged, this, &NoteListModel::changed);
    connect(controller, &ContentController::notesRemoved, this, &NoteListModel::removed);
    // The page's controller can be deleted under the view (sign-out, token
    // expiry): the list then shows nothing rather than a freed list.
    connect(controller, &QObject::destroyed, this, [this] {
        beginResetModel();
        clearRows();
        endResetModel();
    });
}

const QList<ContentBean>& NoteListModel::listed() const {
    static const QList<ContentBean> none;
    return m_controller ? m_controller->noteList.value() : none;
}

int NoteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_keys.size()); }

// The note at the row's place in the controller's list; between a change of
// that list and its notice the place may hold another note, which is then
// looked for by key.
const ContentBean* NoteListModel::noteAt(int row) const {
    if (row < 0 || row >= m_keys.size()) return nullptr;
    const QList<ContentBean>& list = listed();
    const int at = listIndex(row);
    const QString& key = m_keys.at(at);
    if (at < list.size() && ContentController::rowKey(list.at(at)) == key) return &list.at(at);
    for (const ContentBean& note : list)
        if (ContentController::rowKey(note) == key) return &note;
    return nullptr;
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_keys.size()) return {};
    if (role == KeyRole) return m_keys.at(listIndex(index.row()));
    const ContentBean* note = noteAt(index.row());
    if (!note) return {};
    switch (role) {
    case Qt::DisplayRole: return getCopyValue(note->content);
    case EditingRole: return isEditorRow(*note);
    case RevisionRole: return QVariant::fromValue(revisionOf(*note));
    default: return {};
    }
}

bool NoteListModel::isEditorRow(const ContentBean& note) {
    // A voice note is edited under its bar (its transcript), never in the recycle bin.
    if (VoiceContainerWidegt::isVoice(note)) return VoiceContainerWidegt::showsEditor(note);
    return note.isEditing;
}

namespace {
size_t optionalHash(size_t seed, const auto& value) {
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}
template <typename E>
size_t optionalEnumHash(size_t seed, const std::optional<E>& value) {
    return value ? qHashMulti(seed, true, int(*value)) : qHash(false, seed);
}

// Every field of the formatting, as the stored form writes it.
size_t attributesHash(size_t seed, const Attributes& a) {
    seed = optionalHash(seed, a.header);
    seed = optionalHash(seed, a.bold);
    seed = optionalHash(seed, a.underline);
    seed = optionalHash(seed, a.size);
    seed = optionalHash(seed, a.indent);
    seed = optionalEnumHash(seed, a.type);
    return qHashMulti(seed, a.font, a.color, a.background, a.link, a.list);
}
}  // namespace

// Everything that moves the card's height: the text, the type, the tiles
// (attachments, extraction state, follow-up records) and the place. Hashed
// from the fields themselves, cheap enough to ask at every paint: no
// revision is kept per row.
quint64 NoteListModel::revisionOf(const ContentBean& note) {
    size_t content = 0;
    for (const ContentItem& item : note.content) content = attributesHash(qHashMulti(content, item.insert), item.attributes);
    const size_t attr = note.attr.isEmpty() ? 0 : qHash(note.attr);
    size_t media = 0;
    for (const Media& m : note.attachment) media = qHashMulti(media, m.path, m.url);
    // A record edited or moved to the recycle bin changes the list's height.
    size_t records = 0;
    for (const ContentBean& r : note.appendRecords)
        records = qHashMulti(records, r.uniqueId, r.updateTime.value_or(0), r.status.value_or(1));
    return qHashMulti(0, note.updateTime.value_or(0), note.type, note.content.size(), content, attr, media,
                      int(note.isParse.value_or(IsParse::unParse)), note.isShowParseFail.value_or(1),
                      note.appendRecords.size(), records,
                      // a voice card's transcript state and polish controls
                      int(note.isTranslationText.value_or(TransTexting::unTransText)),
                      note.polishStateCode.value_or(0));
}

void NoteListModel::clearRows() {
    m_keys.clear();
    m_slotOf.clear();
    m_slotsDirty = true;
    m_pendingChanges.clear();
}

void NoteListModel::rebuildKeys() {
    const QList<ContentBean>& list = listed();
    m_keys.clear();
    m_keys.reserve(list.size());
    for (const ContentBean& note : list) m_keys.append(ContentController::rowKey(note));
    m_slotsDirty = true;
}

void NoteListModel::rebuildSlots() const {
    m_slotOf.clear();
    m_slotOf.reserve(m_keys.size());
    m_front = 0;
    // From the oldest up, so that a key listed twice names its first row.
    for (qsizetype i = m_keys.size() - 1; i >= 0; --i) m_slotOf.insert(m_keys.at(i), i);
    m_slotsDirty = false;
}

int NoteListModel::rowOf(const QString& key) const {
    if (m_slotsDirty) rebuildSlots();
    const auto it = m_slotOf.constFind(key);
    if (it == m_slotOf.constEnd()) return -1;
    const qint64 at = it.value() - m_front;
    if (at < 0 || at >= m_keys.size()) return -1;
    return int(m_keys.size() - 1 - at);
}

// A notice that does not fit what the model holds (a change made without
// one) is met with a reset, never with rows that disagree with the list.
bool NoteListModel::sizeMatches(qsizetype expected) {
    if (m_controller && listed().size() == expected) return true;
    resetFrom();
    return false;
}

void NoteListModel::resetFrom() {
    beginResetModel();
    clearRows();
    rebuildKeys();
    endResetModel();
}

void NoteListModel::insertNewest(int count) {
    if (count <= 0 || !sizeMatches(m_keys.size() + count)) return;
    const int rows = int(m_keys.size());
    beginInsertRows({}, rows, rows + count - 1);
    const QList<ContentBean>& list = listed();
    for (int i = count - 1; i >= 0; --i) {
        const QString key = ContentController::rowKey(list.at(i));
        m_keys.prepend(key);
        if (!m_slotsDirty) m_slotOf.insert(key, --m_front);
    }
    endInsertRows();
}

void NoteListModel::appendOldest(int count) {
    if (count <= 0 || !sizeMatches(m_keys.size() + count)) return;
    beginInsertRows({}, 0, count - 1);
    const QList<ContentBean>& list = listed();
    // The older notes go after the listed ones: no listed slot moves.
    for (qsizetype i = m_keys.size(); i < list.size(); ++i) {
        const QString key = ContentController::rowKey(list.at(i));
        if (!m_slotsDirty && !m_slotOf.contains(key)) m_slotOf.insert(key, m_front + i);
        m_keys.append(key);
    }
    endInsertRows();
}

void NoteListModel::changed(const QString& key) {
    if (!sizeMatches(m_keys.size())) return;
    // A replaced note may come with another key: the keys are read again.
    const int row = rowOf(key);
    const int at = row < 0 ? -1 : listIndex(row);
    if (at < 0 || at >= listed().size() || ContentController::rowKey(listed().at(at)) != key) rebuildKeys();
    m_pendingChanges.insert(key);
    if (m_flushQueued) return;
    m_flushQueued = true;
    postToLoop(this, [this] { flushChanges(); });
}

void NoteListModel::flushChanges() {
    m_flushQueued = false;
    if (m_pendingChanges.isEmpty()) return;
    QList<int> rows;
    for (const QString& key : std::as_const(m_pendingChanges))
        if (const int row = rowOf(key); row >= 0) rows.append(row);
    m_pendingChanges.clear();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) return;
    // One notice per run of neighbouring rows.
    for (qsizetype start = 0; start < rows.size();) {
        qsizetype end = start;
        while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1) ++end;
        Q_EMIT dataChanged(index(rows.at(start)), index(rows.at(end)));
        start = end + 1;
    }
    Q_EMIT rowsChanged(rows);
}

void NoteListModel::removed(const QStringList& keys) {
    QSet<QString> gone(keys.begin(), keys.end());
    QList<int> rows;  // model rows, ascending
    for (int row = 0; row < m_keys.size(); ++row)
        if (gone.contains(m_keys.at(listIndex(row)))) rows.append(row);
    if (!sizeMatches(m_keys.size() - rows.size())) return;
    // Contiguous runs, from the bottom up, so the rows above keep their numbers.
    for (int end = int(rows.size()) - 1; end >= 0;) {
        int start = end;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1) --start;
        const int first = rows.at(start), last = rows.at(end);
        beginRemoveRows({}, first, last);
        m_keys.remove(listIndex(last), last - first + 1);
        m_slotsDirty = true;
        endRemoveRows();
        end = start - 1;
    }
    for (const QString& key : keys) m_pendingChanges.remove(key);
}
