#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class RelateContentLeftController;

// The left pane: the source note as its card, or its in-place editor while
// it is edited. Rebuilds on every update of the left controller.
class RelateContentLeft : public QWidget {
    Q_OBJECT
public:
    // Takes the left controller from the registry.
    explicit RelateContentLeft(const QString& sourceUniqueId, QWidget* parent = nullptr);
    ~RelateContentLeft() override;

    QWidget* item() const { return m_item; }

private:
    void rebuild();

    QPointer<RelateContentLeftController> m_controller;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_item;
};
