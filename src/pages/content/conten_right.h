#pragma once

#include <QPointer>
#include <QWidget>

class ContentBottom;
class ContentController;
class ContentList;
class ContentRightTop;
class CustomKeyboardListener;
class NoNetWorkWidget;
class SoundRecordWidget;

// The centre column of the notes page, on a light grey ground: room for the
// floating top bar, the offline banner, the note list, the voice recorder's
// place and the composer (shown for all notes and for a tag only).
// It registers the list's controller when created, and routes every image
// pasted with Ctrl+V: to the composer while its editor has the focus, else
// to the notes open in the in-place editor.
class ContentRight : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopBarSpace = 40;
    static constexpr int kRecorderHeight = 80;

    explicit ContentRight(QWidget* parent = nullptr);

    ContentList* list() const { return m_list; }
    ContentRightTop* topBar() const { return m_top; }
    NoNetWorkWidget* offlineBanner() const { return m_offline; }
    QWidget* recorderSlot() const { return m_recorder; }
    // The recorder's panel while it is shown, else null.
    SoundRecordWidget* recorderPanel() const;
    ContentBottom* composerSlot() const { return m_composer; }
    CustomKeyboardListener* keyboardListener() const { return m_keys; }

    // Where a pasted image's new file goes; an empty path does nothing.
    void pasteImage(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildColumn();
    void followController();
    void showRecorder(bool shown);

    QPointer<ContentController> m_controller;
    CustomKeyboardListener* m_keys = nullptr;
    ContentRightTop* m_top = nullptr;
    NoNetWorkWidget* m_offline = nullptr;
    ContentList* m_list = nullptr;
    QWidget* m_recorder = nullptr;
    QPointer<SoundRecordWidget> m_recorderPanel;
    ContentBottom* m_composer = nullptr;
};
