#pragma once

#include "widget/tooltip/simple_popover_widget.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ComposerStrip;
class ContentBottomState;
class MyQuillEditor;
class MyQuillToolbar;
class SendButton;
class SvgIcon;

// The composer: the input bar under the note list. Top to bottom: a strip
// that drags the bar's height (240 to 400 px, kept across starts), the tool
// row (emoji, pictures, file, recorder, link extraction), the editor, the
// pictures waiting to be sent, and the row of the tag and quote buttons, the
// formatting toolbar and the send button. The page keeps it alive while it
// is hidden, so its draft stays.
class ContentBottom : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragHeight = 4;
    static constexpr int kToolIcon = 24;
    static constexpr int kRowIcon = 21;
    static constexpr QPoint kTipOffset{-40, -26};  // the tip bubble from the link button

    explicit ContentBottom(QWidget* parent = nullptr);
    ~ContentBottom() override;

    ContentBottomState* state() const { return m_state; }
    MyQuillEditor* editor() const { return m_editor; }
    MyQuillToolbar* toolbar() const { return m_toolbar; }
    ComposerStrip* strip() const { return m_strip; }
    SendButton* sendButton() const { return m_send; }
    QWidget* dragStrip() const { return m_drag; }
    // The tool row's and the bottom row's buttons by tooltip.
    QWidget* button(const QString& tooltip) const;
    SimplePopoverWidget* extractTip() const { return m_tip; }
    // Something of the page stands where the tip would show (the recorder
    // panel above the bar): the tip hides until it is gone.
    void setTipCovered(bool covered);

    // One tool button of a composer's rows: a dark icon `size` px square
    // with a click cursor and a tooltip, which never takes the focus.
    static SvgIcon* toolButton(const QString& icon, const QString& tooltip, std::function<void()> onTap, int size,
                               QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildToolRow();
    QWidget* buildBottomRow();
    QWidget* itemBuid(const QString& icon, const QString& tooltip, std::function<void()> onTap, int size = kToolIcon);
    void followController();
    void showEmojiPanel(QWidget* anchor);
    void pickFile();
    void placeTip();
    QWidget* tipHost();

    ContentBottomState* m_state;
    QWidget* m_drag = nullptr;
    MyQuillEditor* m_editor = nullptr;
    MyQuillToolbar* m_toolbar = nullptr;
    ComposerStrip* m_strip = nullptr;
    SendButton* m_send = nullptr;
    QPointer<QWidget> m_linkButton;
    QPointer<SimplePopoverWidget> m_tip;
    bool m_tipCovered = false;
    QList<QWidget*> m_buttons;
};
