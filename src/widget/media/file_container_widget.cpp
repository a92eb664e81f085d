/*
 * Shows a note's first attachment as a file card and opens the file, downloading it first when
 * there is no local copy. FileCard holds the state, paints it and emits changed() as a download
 * moves on; FileContainerWidget wraps one card, repaints on that signal and passes taps to
 * openFileLocation(). From there control goes through downFile() and setProgress() to
 * finishDownload(), with downloadState at 2 while running, 1 when done and -1 when failed. Upload
 * progress arrives over the event bus in the same setProgress(), so uploads and downloads share
 * one bar.
 */
#include "widget/media/file_container_widget.h"

#include "http/dio_manager.h"
#include "oss/signed_url.h"
#include "platform/file_opener.h"
#include "platform/utils_file.h"
#include "point/send_point_manager.h"
#include "utils/app_paths.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/path_helper.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/image_widget.h"
#include "widget/svg_path.h"
#include "widget/view_theme.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
const QColor kFill(0xF7, 0xF8, 0xFA);
const QColor kPressed(0xEE, 0xEF, 0xF2);
const QColor kBorder(0xE9, 0xEB, 0xEF);
const QColor kTrack(0xE5, 0xE6, 0xEB);
constexpr int kNamePx = 14;
constexpr int kStatusPx = 12;
constexpr int kBarHeight = 3;
constexpr int kGap = 6;

QFont nameFont() { return ViewTheme::font(kNamePx, QFont::Bold); }
QFont statusFont() { return ViewTheme::font(kStatusPx); }

// A folder name of the local copy's own: the file id when it is a plain
// name already, else a digest of it (or of the object path when there is
// no id), so that no outside text chooses a place in the folder.
QString copyFolder(const Media& media) {
    const QString key = !media.id.isEmpty() ? media.id : media.path;
    // No id and no object path means no folder, which localPath() passes on as an empty path.
    if (key.isEmpty()) return QString();
    // A leading dot also leads to the digest, so "." and ".." cannot become the folder.
    if (AppPaths::safeBaseName(key) == key && !key.startsWith(QLatin1Char('.'))) return key;
    // The digest is cut to 24 hex digits, which makes a folder name of 27 characters with the
    // prefix.
    return QStringLiteral("id-") +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
}

// The name as it shows: at most two lines, the second cut short with "…".
QStringList nameLines(const QString& name, int width) {
    QTextLayout layout(name, nameFont());
    QTextOption option;
    // Breaking anywhere lets a long name without spaces still fill the first line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    // The width decides where the line breaks, so its text length can be read only after this.
    first.setLineWidth(width);
    QStringList lines{name.mid(first.textStart(), first.textLength())};
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    if (rest < name.size())
        lines << QFontMetrics(nameFont()).elidedText(name.mid(rest), Qt::ElideRight, width);
    return lines;
}

int lineHeight(const QFont& font) { return QFontMetrics(font).height(); }
}  // namespace

FileCard::FileCard(const ContentBean& note, DownloadCallback downloadCallback, QObject* parent)
    : QObject(parent), m_note(note), m_downloadCallback(std::move(downloadCallback)) {
    read();
    listen();
}

QString FileCard::progressEvent(const ContentBean& note) { return note.uniqueId + QStringLiteral("_upload_progress_id"); }

void FileCard::listen() {
    const QString name = progressEvent(m_note);
    // One note's progress at a time: the old note's is no longer heard.
    if (!m_listening.isEmpty()) eventBus().offOwner(m_listening, this);
    // Dropped under the new name as well, so that listening again for the same note does not add a
    // second handler.
    eventBus().offOwner(name, this);
    m_listening = name;
    eventBus().on(name, this, [this](const QVariant& value) {
        bool ok = false;
        const double progress = value.toDouble(&ok);
        // A value that is not a number leaves the bar as it is.
        if (ok) setProgress(progress);
    });
}

void FileCard::read() {
    if (!m_note.attachment.isEmpty()) {
        m_state.fileName = m_note.attachment.first().name;
        m_state.extension = Utils::getFileExtension(m_state.fileName);
        m_state.icon = SvgPath::getSvgPath(m_state.extension);
        m_state.downloadState = int(m_note.isDownloadSuccess.value_or(0));
    } else {
        m_state.fileName.clear();
    }
    const UploadStatusType upload = m_note.isUploadSuccess.value_or(UploadStatusType::notUpload);
    // The later lines win: a failed download replaces an upload text, and a note with none of
    // these states shows no text.
    m_state.status.clear();
    if (upload == UploadStatusType::uploading) m_state.status = QStringLiteral("上传中...");
    if (upload == UploadStatusType::uploadFail) m_state.status = QStringLiteral("上传失败");
    if (m_note.isDownloadSuccess.value_or(0) == -1) m_state.status = QStringLiteral("下载失败");
}

void FileCard::setNote(const ContentBean& note) {
    // An empty Media stands for a note without attachments, so gaining or losing one can be
    // compared like any other change.
    const auto first = [](const ContentBean& n) { return n.attachment.isEmpty() ? Media() : n.attachment.first(); };
    const Media before = first(m_note), after = first(note);
    const bool otherNote = note.uniqueId != m_note.uniqueId;
    const bool changed = otherNote || before.id != after.id || before.name != after.name ||
                         before.path != after.path || note.isUploadSuccess != m_note.isUploadSuccess ||
                         note.isDownloadSuccess != m_note.isDownloadSuccess;
    m_note = note;
    // The event name is built from the unique id, so the subscription has to move only when that
    // changes.
    if (otherNote) listen();
    // A running download keeps its own state until it ends.
    if (changed && m_state.downloadState != 2) read();
}

// The text goes with the bar: once the progress reaches 1.0 no status is drawn, whatever
// m_state.status holds.
bool FileCard::isStatusShown() const {
    const UploadStatusType upload = m_note.isUploadSuccess.value_or(UploadStatusType::notUpload);
    return m_state.progressShown && (upload == UploadStatusType::uploading || upload == UploadStatusType::uploadFail ||
                                     m_state.downloadState == 2 || m_note.isDownloadSuccess.value_or(0) == -1 ||
                                     m_state.downloadState == -1);
}

// A failed download may leave its bar standing; the card stays clickable
// then, so the user can try again.
bool FileCard::isBusy() const {
    // An upload at 0.4 shows its bar, so the card is busy and a click does nothing. A download
    // that failed at 0.4 has state -1 and can be clicked.
    return m_state.downloadState == 2 || (m_state.progressShown && m_state.downloadState != -1);
}

void FileCard::setProgress(double value) {
    m_state.progress = value;
    // Exactly 1.0 takes the bar away; any other value, 0 included, shows it.
    m_state.progressShown = value != 1.0;
    Q_EMIT changed();
}

QString FileCard::localPath(const Media& media) {
    const QString home = PathHelper::instance().getHomePath();
    const QString folder = copyFolder(media);
    if (home.isEmpty() || folder.isEmpty()) return QString();
    const QString files = AppPaths::safeJoin(home, QStringLiteral("file"));
    // The copy lies under the home folder as file, then the attachment's own folder, then its
    // name, so two attachments with the same name do not overwrite each other.
    return AppPaths::safeJoin(AppPaths::safeJoin(files, folder), media.name);
}

QString FileCard::localPath() const { return m_note.attachment.isEmpty() ? QString() : localPath(m_note.attachment.first()); }

void FileCard::openFileLocation(Completion<> done) {
    // Lets each way out below call it without asking whether a completion was given.
    auto finish = [done] {
        if (done) done();
    };
    // A click during a transfer starts no second one, but the completion still runs.
    if (isHidden() || isBusy()) return finish();
    const QString path = localPath();
    const QString extension = m_state.extension;
    // Runs once it is known whether the file is there. After a failed download it shows no
    // message, since finishDownload() has already told the user.
    auto show = [path, extension, finish](bool there) {
        SendPointManager::instance().sendPointActionType(PointActionType::filePreview);
        if (there) {
            // The file is here but nothing on this machine takes it: the user
            // is told, rather than left with a click that does nothing.
            if (SvgPath::opensDirectly(extension) ? !FileOpener::open(path) : !FileOpener::reveal(path))
                ToastUtil::showWarning(kNoProgramText);
        }
        finish();
    };
    // The file on disk decides, not the note's download flag, so a copy that was removed is
    // fetched again.
    if (!path.isEmpty() && QFileInfo(path).isFile()) return show(true);
    downFile([show](bool whole) { show(whole); });
}

void FileCard::downFile(Completion<bool> done) {
    // Set before any waiting starts: from here isBusy() turns further clicks away and setNote()
    // leaves the state alone.
    m_state.downloadState = 2;
    m_state.status = QStringLiteral("下载中...");
    Q_EMIT changed();
    // Both paths are taken now, so a note set during the download does not change where this one
    // is written.
    const QString path = localPath();
    const QString objectPath = m_note.attachment.isEmpty() ? QString() : m_note.attachment.first().path;
    // The ways out below all end here. The card is settled first, so the completion already sees
    // the final state.
    auto end = [this, done](bool whole, const QString& failure, bool writeFailed) {
        finishDownload(whole, failure, writeFailed);
        if (done) done(whole);
    };
    if (path.isEmpty() || !AppPaths::ensureDir(QFileInfo(path).absolutePath())) {
        LogUtils::e(QStringLiteral("文件下载失败 -------->  no local path for ") + m_state.fileName);
        // Posted, so the result comes after this call has returned and not from inside it.
        return postToLoop(this, [end] { end(false, QString(), true); });
    }
    SignedUrl::getOssUrl(objectPath, this, [this, path, end](const QString& link) {
        // Without a link there is no message to pass on, and the user gets the general one.
        if (link.isEmpty()) return end(false, QString(), false);
        // Shared by two callbacks: the failure callback fills it and the completion reads it.
        auto why = std::make_shared<DioManager::DownloadFailure>();
        DioManager::getInstance().downloadFile(
            link, path, [this](double p) { setProgress(p); }, this,
            [end, why](std::optional<bool> whole) { end(whole == true, why->message, why->writeFailed); },
            [why](const DioManager::DownloadFailure& failure) { *why = failure; });
    });
}

void FileCard::finishDownload(bool whole, const QString& failure, bool writeFailed) {
    if (whole) {
        m_state.downloadState = 1;
        m_state.status = QStringLiteral("下载成功...");
    } else {
        // A file that could not be written is a failed download too: the
        // card says so, and the next click tries again.
        m_state.downloadState = -1;
        m_state.status = QStringLiteral("下载失败...");
        if (writeFailed || failure.isEmpty())
            ToastUtil::showWarning(QStringLiteral("下载失败，请重试"));
        else
            ToastUtil::showError(failure);
    }
    Q_EMIT changed();
    if (m_downloadCallback) {
        // The outcome is reported on a copy; m_note keeps its old download flag here.
        ContentBean reported = m_note;
        reported.isDownloadSuccess = m_state.downloadState;
        m_downloadCallback(reported, m_state.downloadState);
    }
}

QSize FileCard::size(int width) {
    // Room for two name lines, the bar and the status is kept even when they are not shown, so the
    // card does not change height during a transfer.
    const int nameHeight = 2 * lineHeight(nameFont());
    const int height = kPadding + qMax(kIconSize, nameHeight) + kGap + kBarHeight + 4 + lineHeight(statusFont()) + 8;
    return {qMax(1, qMin(width, kMaxWidth)), height};
}

void FileCard::paint(QPainter& p, const QRect& card, bool pressed) const {
    if (isHidden()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half pixel puts the middle of the 1 px border on pixel centres, so its straight sides
    // stay sharp.
    box.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(box, pressed ? kPressed : kFill);
    p.setPen(QPen(kBorder, 1));
    p.drawPath(box);

    const QRect icon(card.left() + kPadding, card.top() + kPadding, kIconSize, kIconSize);
    p.drawPixmap(icon, ImageWidget::svgPixmap(m_state.icon, icon.size(), QColor(), p.device()->devicePixelRatioF()));

    // right() is the icon's last pixel column, so 1 leads past it and 10 is the gap to the name.
    const int nameLeft = icon.right() + 1 + 10;
    const int nameWidth = qMax(1, card.right() - kPadding - nameLeft);
    const QStringList lines = nameLines(m_state.fileName, nameWidth);
    const int line = lineHeight(nameFont());
    // Centres the name beside the icon: one line sits in the middle, and lines taller together
    // than the icon start at its top.
    const int nameTop = card.top() + kPadding + qMax(0, (kIconSize - int(lines.size()) * line) / 2);
    p.setFont(nameFont());
    p.setPen(ViewTheme::kDark);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(nameLeft, nameTop + i * line, nameWidth, line), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);

    // Follows the same sums as size(), including two name lines for a short name; the two must
    // change together, or the status would leave the card.
    const int barTop = card.top() + kPadding + qMax(kIconSize, 2 * line) + kGap;
    if (m_state.progressShown) {
        const QRectF bar(card.left() + kPadding, barTop, card.width() - 2 * kPadding, kBarHeight);
        p.fillRect(bar, kTrack);
        // The stored progress is not limited, so it is here: 0.25 of a 200 px bar fills 50 px, and
        // 1.7 fills no more than the whole.
        p.fillRect(QRectF(bar.topLeft(), QSizeF(bar.width() * qBound(0.0, m_state.progress, 1.0), bar.height())),
                   ViewTheme::kGreen);
    }
    if (isStatusShown()) {
        p.setFont(statusFont());
        p.setPen(ViewTheme::kGreen);
        p.drawText(QRect(card.left() + kPadding, barTop + kBarHeight + 4, card.width() - 2 * kPadding,
                         lineHeight(statusFont())),
                   Qt::AlignLeft | Qt::AlignVCenter, m_state.status);
    }
    p.restore();
}

// --- FileContainerWidget ------------------------------------------------------------------

FileContainerWidget::FileContainerWidget(const ContentBean& note, FileCard::DownloadCallback downloadCallback,
                                         QWidget* parent)
    : QWidget(parent), m_card(new FileCard(note, std::move(downloadCallback), this)) {
    setObjectName(QStringLiteral("fileContainer"));
    setCursor(Qt::PointingHandCursor);
    // A repaint is enough, since progress and status do not alter the card's height.
    connect(m_card, &FileCard::changed, this, [this] { update(); });
    follow();
}

void FileContainerWidget::setNote(const ContentBean& note) {
    m_card->setNote(note);
    follow();
    update();
}

void FileContainerWidget::follow() {
    setVisible(!m_card->isHidden());
    // The height does not depend on the width given to size(), so the largest width serves for
    // any. A hidden card takes no height.
    setFixedHeight(m_card->isHidden() ? 0 : FileCard::size(FileCard::kMaxWidth).height());
}

QSize FileContainerWidget::sizeHint() const {
    return m_card->isHidden() ? QSize() : FileCard::size(FileCard::kMaxWidth);
}

// In a widget wider than kMaxWidth the card stays at the left, and the space beside it is not part
// of the click area.
QRect FileContainerWidget::cardRect() const { return QRect(QPoint(), FileCard::size(width())); }

void FileContainerWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_card->paint(p, cardRect(), m_click.isPressed());
}

// Presses on the card are its own, so a detail frame around it stays open.
void FileContainerWidget::mousePressEvent(QMouseEvent* event) {
    m_click.press(event, cardRect());
    update();
}

void FileContainerWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Released before the repaint, so the card is no longer drawn as pressed when the file opens.
    const bool tapped = m_click.release(event, cardRect());
    update();
    if (tapped) m_card->openFileLocation();
}
