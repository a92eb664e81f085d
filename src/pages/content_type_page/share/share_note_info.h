#pragma once

#include "beans/content_bean.h"

#include <QList>
#include <QWidget>

class BuildText;
class VideoTile;

// The note's body as the shared picture shows it, left-aligned on white:
// its text, pictures, video tile, file card, place or voice bar by type,
// and nothing for a type it does not know. Nothing in it changes the note.
class ShareNoteInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;

    // `type` is the note's type ("" when it has none).
    ShareNoteInfo(const QString& type, ContentBean note, QWidget* parent = nullptr);

    const ContentBean& note() const { return m_note; }
    BuildText* textView() const { return m_text; }
    // The body's views, in order (the text included).
    QList<QWidget*> bodyViews() const { return m_bodyViews; }

    // Whether a picture in the body is still on its way. Pictures not yet
    // asked for are asked for here, so a capture never waits on nothing.
    bool isLoading() const;

Q_SIGNALS:
    // A picture of the body finished loading (or failed).
    void loadStateChanged();

private:
    void buildBody(const QString& type);
    void addText();
    void addImages();
    void addVideo(bool afterText);
    void add(QWidget* view);
    bool hidesAttachment() const;
    int innerWidth() const;

    ContentBean m_note;
    BuildText* m_text = nullptr;
    bool m_hasGrid = false;
    QList<VideoTile*> m_videos;
    QList<QWidget*> m_bodyViews;
};
