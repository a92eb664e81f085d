#pragma once

#include "beans/portrait_category_model.h"
#include "utils/async.h"
#include "widget/common/hover_tap_widget.h"
#include "widget/overlay_host.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>

class QLabel;
class QVBoxLayout;
class TextButton;
class TextFieldItem;
class UserPortraitLogic;

// One answer drawn as a chip (the picture when it has one, then the name), or
// as a picture of 102 x 102 with its name below and a round mark (the picture
// row of a picture question). Chosen: green; hovered: outlined green.
class PortraitChip : public HoverTapWidget {
    Q_OBJECT
public:
    enum class Look { chip, picture };
    PortraitChip(PortraitItem item, Look look, std::function<void()> onTap, QWidget* parent = nullptr);

    const PortraitItem& item() const { return m_item; }
    Look look() const { return m_look; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintChip(QPainter& p);
    void paintPicture(QPainter& p);

    PortraitItem m_item;
    Look m_look;
    QImage m_picture;
    bool m_selected = false;
};

// A button of the dialog's bottom row: outlined green while hovered.
class PortraitButton : public HoverTapWidget {
    Q_OBJECT
public:
    PortraitButton(const QString& text, bool filled, std::function<void()> onTap, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_filled;
};

// The profile questionnaire's dialog: "我再想想" at the top right, the title
// (the first question of the last page), the subtitle, the page's questions
// and the row of "上一步" and "下一步"/"完成". A click outside does not close
// it; it ends through "完成" with every page complete, or "我再想想".
class UserPortraitView : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 700;
    static constexpr int kMaxWidth = 880;
    static constexpr int kMinHeight = 520;
    static constexpr int kMaxHeight = 608;
    // A main window this narrow or narrower is widened to kWidenedWidth.
    static constexpr int kNarrowWidth = 900;
    static constexpr int kWidenedWidth = 920;
    static const QString kSubtitle;

    // Opens the questionnaire over the window of `context` once per run:
    // nullptr, and `done(false)` at once, when it was shown already since the
    // start or the last sign-out. `done` gets true after "完成", false after
    // "我再想想".
    static UserPortraitView* show(QWidget* context, const PortraitCategoryModel& root, Completion<bool> done = {});
    static bool wasShown();
    // The sign-out allows the questionnaire again.
    static void allowAgain();

    UserPortraitLogic* logic() const { return m_logic; }
    QWidget* panel() const { return m_panel; }
    QString title() const;
    TextButton* declineLink() const { return m_decline; }
    PortraitButton* backButton() const { return m_back; }
    PortraitButton* stepButton() const { return m_step; }
    // The answers shown on the page, in order.
    QList<PortraitChip*> chips() const;
    PortraitChip* chip(qint64 answerId) const;
    TextFieldItem* textField(qint64 categoryId) const { return m_textFields.value(categoryId); }
    // The page's questions that carry their own title (all but the first).
    QStringList shownQuestionTitles() const;

    void tapStep();
    void tapBack();
    void tapDecline();

protected:
    void layoutContent() override;

private:
    UserPortraitView(OverlayHost* host, const PortraitCategoryModel& root, Completion<bool> done);
    void widenWindow();
    QWidget* buildTop();
    QWidget* buildButtons();
    void rebuildPage();
    QWidget* buildAnswerGrid(const PortraitCategoryModel& category, QWidget* parent);
    QWidget* buildPictureRow(const PortraitCategoryModel& category, QWidget* parent);
    PortraitChip* makeChip(const PortraitCategoryModel& category, const PortraitItem& item, PortraitChip::Look look,
                           QWidget* parent);
    void refresh();
    void finish(bool completed);

    UserPortraitLogic* m_logic;
    Completion<bool> m_done;
    QWidget* m_panel;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    TextButton* m_decline = nullptr;
    PortraitButton* m_back = nullptr;
    PortraitButton* m_step = nullptr;
    QHash<qint64, QList<PortraitChip*>> m_chips;  // by question id
    QHash<qint64, TextFieldItem*> m_textFields;   // by question id
    QList<QLabel*> m_questionTitles;
    int m_shownPages = 0;
};
