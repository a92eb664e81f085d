/*
 * Hosts the in-place editor of a voice note: an EditContent child under a player bar that the row
 * paints itself. The layout margins keep the child clear of the bar and the frame. paintEvent()
 * and mouseReleaseEvent() both take the bar from barRect(), so what is drawn and what is clicked
 * agree. The bar follows the note's current entry through listed(), while the editor works on a
 * copy made at construction.
 */
#include "pages/content/widget/voice/voice_container_widegt_editor.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/edit_content/edit_content.h"
#include "pages/content/widget/voice/origin_text_dialog.h"
#include "pages/content/widget/voice/voice_container_widegt.h"
#include "utils/service_registry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kPad = VoiceContainerWidegt::kFramePx + 8;
const QColor kFrame(0x08, 0xB8, 0x60);
}  // namespace

VoiceEditorRow::VoiceEditorRow(const ContentBean& note, VoiceCards::Callbacks callbacks, ContentController* page,
                               ContentListController* listVm, QWidget* parent)
    : QWidget(parent), m_note(note), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("voiceEditorRow"));
    auto* column = new QVBoxLayout(this);
    // The sides are 15 px outside the frame and 12 inside; the top is 12 + 36 + 7 = 55, which
    // leaves room for the painted bar. barRect() and paintEvent() repeat these numbers and must
    // change with them.
    column->setContentsMargins(kPad + 15, kPad + VoiceContainerWidegt::kBarHeight + VoiceContainerWidegt::kTextGap,
                               kPad + 15, kPad + 8);
    EditContent::Settings settings = EditContent::listRow(note);
    settings.editKey = VoiceContainerWidegt::editKey(note);
    settings.isFramed = false;
    settings.inner = QMargins();
    settings.outer = QMargins();
    settings.page = page;
    settings.listVm = listVm;
    const ContentBean listed = note;
    const VoiceCards::Callbacks cb = m_callbacks;
    settings.onSaved = [listed, cb](const ContentBean& edited) {
        // The flag belongs to the class, not to this row, and is cleared first so that the
        // callback finds editing ended. The lambda holds copies and not the row, so it doesn't
        // need the row to stay alive.
        ContentController::isInPlaceEditing = false;
        if (cb.onEditSave) cb.onEditSave(listed, edited);
    };
    // The editor's own copy: nothing it changes reaches the listed note before the save.
    const ContentBean copy = ContentBean::fromJson(note.toJson());
    m_editor = new EditContent(
        copy,
        [listed, cb] {
            ContentController::isInPlaceEditing = false;
            if (cb.onEditCancel) cb.onEditCancel(listed);
        },
        settings, this);
    column->addWidget(m_editor);
    // The bar follows the playback (its label, its icon).
    if (page) connect(page, &ContentController::rebuildRequested, this, [this] { update(); });
}

// The note as listed now: its playing flag and polish change while the editor is open.
ContentBean VoiceEditorRow::listed() const {
    // Looked up again by row key on each call; without a controller, or once the note has left the
    // list, the note the row was opened with is used.
    if (auto* page = ServiceRegistry::find<ContentController>())
        for (const ContentBean& n : page->noteList.value())
            if (ContentController::rowKey(n) == ContentController::rowKey(m_note)) return n;
    return m_note;
}

QRect VoiceEditorRow::barRect() const {
    const ContentBean shown = listed();
    // Cut to the row less 27 px on both sides: a 320 px bar in a 300 px row becomes 246.
    return QRect(kPad + 15, kPad, qMin(VoiceContainerWidegt::barWidth(shown), width() - 2 * (kPad + 15)),
                 VoiceContainerWidegt::kBarHeight);
}

void VoiceEditorRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(15.5, 0.5, -15.5, -8.5);
    p.setBrush(Qt::white);
    p.setPen(QPen(kFrame, 1));
    p.drawRoundedRect(frame, 8, 8);
    const ContentBean shown = listed();
    QString label = QStringLiteral("00:00:00");
    if (auto* page = ServiceRegistry::find<ContentController>()) label = page->playTime.value();
    const QRect bar = barRect();
    VoiceContainerWidegt::paintBar(p, shown, bar,
                                   VoiceContainerWidegt::isPolished(shown) ? VoiceContainerWidegt::originRect(bar) : QRect(),
                                   label);
}

void VoiceEditorRow::mouseReleaseEvent(QMouseEvent* event) {
    const QRect bar = barRect();
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !bar.contains(pos)) return QWidget::mouseReleaseEvent(event);
    const ContentBean note = listed();
    // Checked before playing because this area lies inside the bar.
    if (VoiceContainerWidegt::isPolished(note) && VoiceContainerWidegt::originRect(bar).contains(pos)) {
        OriginTextDialog::show(this, note);
    } else if (m_callbacks.onPlay) {
        m_callbacks.onPlay(note, VoiceContainerWidegt::durationOf(note));
    }
    update();
}
