#pragma once

#include "beans/content_bean.h"

#include <QObject>
#include <QString>

// The left pane's state: the note the dialog shows on the left, read from
// the signed-in user's notes. `updated` asks the pane to rebuild.
class RelateContentLeftController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString uniqueId;
    ContentBean note;

    // Shows the stored note of that unique id; a note not stored (or not the
    // user's) leaves what is shown.
    void fetchRelateContentLeft(const QString& uniqueId);
    void refreshListUI(const ContentBean& note);

Q_SIGNALS:
    void updated();
};
