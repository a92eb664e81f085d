#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class EmptyView;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RelateContentRightController;
class SvgIcon;
class ContentBean;

// The right pane: the count of the shown related notes, the "隐藏同标签笔记"
// toggle and the related notes as their cards (or an editor while one is
// edited in place); the empty state while there are none. Rebuilds on
// "relateContentRightEvenType"; one entry rebuilds alone on its refresh.
class RelateContentRight : public QWidget {
    Q_OBJECT
public:
    // Takes the right controller from the registry and asks for the source
    // note's related notes.
    explicit RelateContentRight(const ContentBean& source, QWidget* parent = nullptr);
    ~RelateContentRight() override;

    QLabel* countLabel() const { return m_count; }
    SvgIcon* checkBox() const { return m_check; }
    QWidget* hideSameTagButton() const { return m_toggle; }
    EmptyView* emptyView() const { return m_empty; }
    // The entry of a related note (hidden or not drawn: not visible).
    QWidget* entry(const QString& uniqueId) const { return m_entries.value(uniqueId); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildEntry(const QString& uniqueId);
    void fillEntry(QWidget* holder, const ContentBean& note, int index);

    QPointer<RelateContentRightController> m_controller;
    QLabel* m_count;
    SvgIcon* m_check;
    QWidget* m_toggle;
    EmptyView* m_empty;
    QScrollArea* m_scroll;
    QHash<QString, QWidget*> m_entries;
};
