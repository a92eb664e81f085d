#pragma once

#include "beans/content_bean.h"
#include "utils/async.h"
#include "widget/common/area_click.h"

#include <QObject>
#include <QWidget>
#include <functional>

// What a file card shows.
struct FileCardState {
    QString fileName;
    QString extension;
    QString icon;
    // 0 nothing yet, 2 downloading, 1 downloaded, -1 the download failed.
    int downloadState = 0;
    double progress = 0;  // upload or download, 0..1
    bool progressShown = false;
    QString status;
};

// The file card of a note: its kind icon and name, and while the file is
// uploaded or downloaded a progress bar and a status line. A click opens
// the file: it is downloaded first when there is no local copy, then opened
// with the system's program for its kind or shown selected in the file
// manager. Only the note's first attachment counts.
//
// The local copy lives in the user's "file" folder, in a folder of its own
// per file id, under the attachment's safe base name: two notes with files
// of the same name never open each other's copy, and no name leaves the
// folder. After a failed download nothing is opened or shown.
//
// FileCard holds the state and draws it; the note cards of the list paint
// one per note, and FileContainerWidget is the same card as a view.
class FileCard : public QObject {
    Q_OBJECT
public:
    // Shown when the file is on disk but the system has no program (or file
    // manager) to hand it to.
    static inline const QString kNoProgramText = QStringLiteral("没有可以打开此文件的程序");
    // Told the note (its download state set) and the state after every
    // download attempt.
    using DownloadCallback = std::function<void(const ContentBean& note, int downloadState)>;

    static constexpr int kMaxWidth = 320;
    static constexpr int kIconSize = 36;
    static constexpr int kPadding = 12;

    explicit FileCard(const ContentBean& note, DownloadCallback downloadCallback = {}, QObject* parent = nullptr);

    // Reads the note again when it is another note or it changed (a running
    // download keeps its own state).
    void setNote(const ContentBean& note);
    const ContentBean& note() const { return m_note; }
    const FileCardState& state() const { return m_state; }
    void setDownloadCallback(DownloadCallback callback) { m_downloadCallback = std::move(callback); }

    // No card for a name that is empty once trimmed.
    bool isHidden() const { return m_state.fileName.trimmed().isEmpty(); }
    // The status line shows with the progress bar, for an upload or a
    // download under way or failed.
    bool isStatusShown() const;
    // A click does nothing during a download, or while an upload's bar shows.
    bool isBusy() const;

    // Where the attachment's local copy lives; "" when none can be named.
    static QString localPath(const Media& media);
    QString localPath() const;

    // The click. Completes once the file was opened or shown, or nothing
    // was done.
    void openFileLocation(Completion<> done = {});
    // Downloads the first attachment to its local path; completes with
    // whether the whole file is there, after the callback.
    void downFile(Completion<bool> done = {});

    static QSize size(int width);
    void paint(QPainter& painter, const QRect& card, bool pressed = false) const;

    // Upload progress is announced on the bus under the note's unique id.
    static QString progressEvent(const ContentBean& note);
    void listen();

Q_SIGNALS:
    void changed();

private:
    void read();
    void setProgress(double value);
    void finishDownload(bool whole, const QString& failure, bool writeFailed);

    ContentBean m_note;
    QString m_listening;  // the bus name listened on
    FileCardState m_state;
    DownloadCallback m_downloadCallback;
};

// The card as a view (the note-info view, the recycle bin, the share image).
class FileContainerWidget : public QWidget {
    Q_OBJECT
public:
    explicit FileContainerWidget(const ContentBean& note, FileCard::DownloadCallback downloadCallback = {},
                                 QWidget* parent = nullptr);

    void setNote(const ContentBean& note);
    FileCard* card() const { return m_card; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    QRect cardRect() const;

    FileCard* m_card;
    AreaClick m_click;
};
