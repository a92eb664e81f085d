#pragma once

#include "beans/content_bean.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>

class ContentController;

// The page's listed notes as a list model, in the order the column shows
// them: the list is reversed like a chat, so row 0 is the oldest listed
// note and the last row the newest. The model follows the controller's
// narrow change notices (new notes at the newest end, an older page at the
// oldest end, one note changed, notes removed, a reset) with the narrowest
// model signal each; changes within one event-loop turn reach the views as
// one dataChanged per run of neighbouring rows, at the end of the turn.
//
// The notes stay the controller's: the model keeps the rows' keys as of the
// last notice and reads each note from the controller's list. A copy of the
// list held here would make every change of the controller's list copy all
// of it, and free the old one inside the model's notice.
class NoteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,  // the row key (ContentController::rowKey)
        RevisionRole,                // changes whenever the shown body may change
        EditingRole,                 // the row is the in-place editor
    };

    explicit NoteListModel(ContentController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The note of a row; nullptr outside the rows.
    const ContentBean* noteAt(int row) const;
    // The row of a key, or -1.
    int rowOf(const QString& key) const;
    // Whether the row shows the in-place editor: an open edit of a note
    // that is not a voice or audio note (those edit inside their card).
    static bool isEditorRow(const ContentBean& note);
    // A number that changes whenever the note's card may change its height.
    static quint64 revisionOf(const ContentBean& note);

    // Sends the row changes of this turn now (tests and the view's own flush).
    void flushChanges();

Q_SIGNALS:
    // Rows whose note changed in place, once per turn, after dataChanged.
    void rowsChanged(const QList<int>& rows);

private:
    int listIndex(int row) const { return int(m_keys.size()) - 1 - row; }
    const QList<ContentBean>& listed() const;
    void resetFrom();
    void insertNewest(int count);
    void appendOldest(int count);
    void changed(const QString& key);
    void removed(const QStringList& keys);
    void clearRows();
    void rebuildKeys();
    void rebuildSlots() const;
    bool sizeMatches(qsizetype expected);

    QPointer<ContentController> m_controller;
    QList<QString> m_keys;  // the rows' keys in the controller's order (newest first) as of its last notice
    // key -> slot of its first row; a row's list index is its slot minus m_front,
    // so notes put first or last move no other row's slot
    mutable QHash<QString, qint64> m_slotOf;
    mutable qint64 m_front = 0;
    mutable bool m_slotsDirty = true;
    QSet<QString> m_pendingChanges;
    bool m_flushQueued = false;
};
