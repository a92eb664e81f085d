#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "widget/quill_screen/typed_character_handler.h"

#include <QObject>
#include <QPointer>

class ContentBottomController;
class CustomQuillController;
class MyQuillEditor;

// What the composer's bar decides, apart from how it looks: its editor's
// controller over the stored draft, the #tag and @note trackers fed by every
// typed character, the send, the tag and quote buttons, the emoji pick, the
// bar's height and the extraction tip. The view builds the editor over
// controller() and hands it to attachEditor(); everything that makes a note
// goes to the composer's controller.
class ContentBottomState : public QObject {
    Q_OBJECT
public:
    static inline const QString kHeightKey = QStringLiteral("bottom_text_filed_height");
    static inline const QString kTipKey = QStringLiteral("showExtractVideoTip");
    static constexpr double kMinHeight = 240;
    static constexpr double kMaxHeight = 400;

    // Where a twin of the composer (the follow-up dialog's editor) differs.
    struct Options {
        bool keepsDraft = true;  // the stored draft comes back and is kept; else a plain document
        TypedCharacterHandler::Rules rules{};
        bool pastesWithTags = true;  // outside text pasted with tag marks; else in plain, as typed
        bool reportsEmoji = true;    // a picked emoji reports its usage event
    };

    // Without a controller, the registered one is used.
    explicit ContentBottomState(ContentBottomController* bottom = nullptr, QObject* parent = nullptr);
    ContentBottomState(ContentBottomController* bottom, QObject* parent, Options options);
    ~ContentBottomState() override;

    ContentBottomController* bottom() const { return m_bottom; }
    CustomQuillController* controller() const { return m_controller; }
    MyQuillEditor* editor() const { return m_editor; }
    TypedCharacterHandler* typing() const { return m_typing; }
    TagTracker* tagHelper() const { return m_typing ? m_typing->tagHelper() : nullptr; }
    NoteTracker* noteHelper() const { return m_typing ? m_typing->noteHelper() : nullptr; }

    // Builds the two trackers over the view's editor.
    void attachEditor(MyQuillEditor* editor);

    // Hands the document to the composer's controller, which makes the note
    // (or refuses an empty one); the editor is reset then. A note that could
    // not be stored leaves the editor as it was, and sent() is not emitted.
    void sendData();
    // An Enter that sends: takes the first tag candidate instead while the
    // tag pop-up offers some.
    void handleEnterPressed();

    // The tag ("#") and quote ("@") buttons: a blank and the marker at a
    // collapsed caret, as if typed; with a range selected only the focus.
    void insertMarker(QChar marker);
    // An emoji picked in the panel, typed at the caret.
    void insertEmoji(const QString& emoji);

    double height() const { return m_height; }
    // A drag of the height strip by `dy` pixels (up is negative): returns the
    // clamped new height.
    double dragHeight(double dy);
    // Stores the height, at the end of a drag.
    void storeHeight() const;
    static double clampHeight(double height);

    bool showExtractTip() const { return m_showTip; }
    // The link button: asks for the extraction dialog; the tip is gone for good.
    void useLinkButton();

    // Takes a strip entry away; a chosen video's choice ends with it.
    void removeStripEntry(int index);

Q_SIGNALS:
    // The document went to the controller (made into a note or refused as
    // empty); not after a note that could not be stored.
    void sent();
    void heightChanged(double height);
    void extractTipChanged(bool shown);

private:
    void initPage();
    void focusEditor();
    // A blank document and an empty strip: a reset loses nothing.
    bool nothingToSend() const;
    QList<TagList> userTags() const;

    QPointer<ContentBottomController> m_bottom;
    QPointer<CustomQuillController> m_controller;
    QPointer<MyQuillEditor> m_editor;
    QPointer<TypedCharacterHandler> m_typing;
    Options m_options;
    double m_height = kMinHeight;
    bool m_showTip = true;
};
