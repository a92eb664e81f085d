#pragma once

#include <QWidget>

// The AI pane at the right of the notes page, as the page places it: closed
// at first, open at its side-pane width while the last "AppRightMenuExpand"
// said true. The AI helper replaces the empty ground with its chat.
class ContentAiHelperWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaneWidth = 330;
    static inline const QString kEvent = QStringLiteral("AppRightMenuExpand");

    explicit ContentAiHelperWidget(QWidget* parent = nullptr);
    ~ContentAiHelperWidget() override;

    bool isExpanded() const { return m_expanded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded = false;
};
