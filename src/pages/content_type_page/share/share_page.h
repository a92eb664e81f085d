#pragma once

#include "beans/content_bean.h"

#include <QWidget>

class QScrollArea;
class ShareNoteInfo;
class SvgIcon;
class TextButton;

// The share dialog's panel: a title with a close icon, a hint, the note's
// picture area (375 wide, scrolling) and the buttons "下载图片" and
// "复制图片". A second click on a button within a second is dropped; the
// dialog stays open after either.
class SharePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kMinHeight = 300;
    static constexpr int kMaxHeight = 560;
    static constexpr int kAreaWidth = 375;
    static inline const QString kBanner = QStringLiteral(":/ic_share.png");

    explicit SharePage(ContentBean note, QWidget* parent = nullptr);

    // The part of the dialog that becomes the picture, named
    // "sheetKey_" + the note's unique id.
    QWidget* sheet() const { return m_sheet; }
    ShareNoteInfo* noteInfo() const { return m_info; }
    TextButton* saveButton() const { return m_save; }
    TextButton* copyButton() const { return m_copy; }
    SvgIcon* closeButton() const { return m_close; }

    // The application's banner, 375 layout pixels wide.
    static QPixmap banner();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* buildTitle();
    QWidget* buildSheet();
    QWidget* buildButtons();
    void save();
    void copy();

    ContentBean m_note;
    QWidget* m_sheet = nullptr;
    ShareNoteInfo* m_info = nullptr;
    QScrollArea* m_scroll = nullptr;
    TextButton* m_save = nullptr;
    TextButton* m_copy = nullptr;
    SvgIcon* m_close = nullptr;
};
