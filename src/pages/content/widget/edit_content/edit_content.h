#pragma once

#include "beans/content_bean.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ContentController;
class ContentListController;
class EditContentController;
class EditContentStrip;
class MyQuillEditor;
class MyQuillToolbar;
class QPushButton;
class SocketManagerUtil;

// A note in edit mode, in place of its card: the rich-text editor with the
// note's text, the strip of its pictures or video, and one bar with the tag,
// quote, emoji and add-pictures buttons, the formatting toolbar, "取消" and
// "保存". All the logic is its EditContentController's, which the view
// creates and registers under its edit key (else the note's unique id) and
// removes again when it goes. Pictures pasted while the composer does not
// have the focus arrive on the bus under the note's id.
class EditContent : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOffline = QStringLiteral("网络异常，请重试");
    static inline const QString kSave = QStringLiteral("保存");
    static inline const QString kCancel = QStringLiteral("取消");
    static constexpr int kEditorMinHeight = 150;
    // Beyond this the editor scrolls, so that a long note's row still fits the list.
    static constexpr int kEditorMaxHeight = 360;
    static constexpr int kAppendHeight = 208;
    static constexpr int kAppendHeightWithStrip = 268;
    static constexpr int kIcon = 20;
    static constexpr int kToolbarButton = 28;

    // A picture was pasted into an in-place editor: the next save through
    // the save button saves even without a change. Process-wide; cleared
    // only by such a save.
    static inline bool hasPastedImage = false;

    struct Settings {
        QString editKey;       // the registry tag; the note's unique id when empty
        bool isFramed = true;  // the white box with the green border and the shadow
        QMargins inner{5, 5, 5, 5};
        QMargins outer;
        bool isCalculated = true;  // the emoji panel opens above and to the left
        bool isAppend = false;     // inside the follow-up dialog
        std::function<void(const ContentBean&)> onSaved;
        // The notes page's controllers and the channel; the registered ones
        // and the process's own when not given.
        ContentController* page = nullptr;
        ContentListController* listVm = nullptr;
        SocketManagerUtil* channel = nullptr;
    };
    // A row of the note list: keyed by the note's id, framed, spaced as a card.
    static Settings listRow(const ContentBean& note);
    // An existing follow-up record in the follow-up dialog.
    static Settings appendRecord();

    EditContent(const ContentBean& note, std::function<void()> onCancel, Settings settings, QWidget* parent = nullptr);
    // The follow-up dialog's editor when isAppend, else the list row's.
    EditContent(const ContentBean& note, std::function<void()> onCancel, bool isAppend, QWidget* parent = nullptr);
    ~EditContent() override;

    EditContentController* controller() const;
    MyQuillEditor* editor() const { return m_editor; }
    MyQuillToolbar* toolbar() const { return m_toolbar; }
    EditContentStrip* strip() const { return m_strip; }
    QWidget* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // A bar button by object name: "editTag", "editQuote", "editEmoji", "editAlbum".
    QWidget* button(const QString& name) const;
    QString registryTag() const { return m_tag; }
    bool isAppend() const { return m_settings.isAppend; }
    // In the follow-up dialog: 268 with the strip, 208 without; else none
    // (the natural height).
    std::optional<int> getHeight() const;

    // The save button: offline a warning; with a change (or a pasted
    // picture) the save; with nothing changed the edit just ends.
    void save();
    // The cancel button: the edit ends unsaved.
    void cancel();
    // The tag and quote buttons: a blank and the marker at a collapsed caret,
    // as if typed; the tag button then offers every tag.
    void insertTagMarker();
    void insertQuoteMarker();
    // An emoji picked in the panel, typed at the caret.
    void insertEmoji(const QString& emoji);
    // A pasted picture for this note.
    void copyImg(const QString& path);

Q_SIGNALS:
    // In the follow-up dialog: a save has begun, the dialog closes now.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void initState(const ContentBean& note);
    void build();
    QWidget* buildBar();
    QWidget* itemBuild(const QString& icon, const QString& name, std::function<void()> onTap);
    void insertMarker(QChar marker);
    void moveCursorToEnd();
    void fitEditor();
    void followStrip();
    void showEmojiPanel(QWidget* anchor);
    QRect boxRect() const;

    Settings m_settings;
    std::function<void()> m_onCancel;
    QString m_tag;
    QString m_busName;
    QPointer<EditContentController> m_vm;
    MyQuillEditor* m_editor = nullptr;
    MyQuillToolbar* m_toolbar = nullptr;
    EditContentStrip* m_strip = nullptr;
    QWidget* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<QWidget*> m_buttons;
};
