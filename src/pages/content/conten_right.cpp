#include "pages/content/conten_right.h"

#include "config/global.h"
#include "pages/content/widget/content_bottom/content_bottom.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_right_top/content_right_top.h"
#include "pages/content/widget/sound_record/sound_record_widget.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "widget/common/status_views.h"
#include "widget/quill_screen/custom_keyboard_listener.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
const QColor kGround(0xF4, 0xF5, 0xF7);
constexpr qreal kCorner = 6;

bool showsComposer(ElementEvent view) { return view == ElementEvent::mainBtn || view == ElementEvent::tagListBtn; }

// A place kept for a view another part of the program fills in.
QWidget* slot(const QString& name, int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    return w;
}
}  // namespace

ContentRight::ContentRight(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentRight"));
    m_controller = ServiceRegistry::find<ContentController>();
    ContentListController::registerInstance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_keys = new CustomKeyboardListener(buildColumn(), [this](const QString& path) { pasteImage(path); }, this);
    layout->addWidget(m_keys);
    // The bar floats over the column, so the notes scroll under it.
    m_top = new ContentRightTop(this);
    m_top->raise();
    followController();
}

QWidget* ContentRight::buildColumn() {
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addSpacing(kTopBarSpace);
    m_offline = new NoNetWorkWidget(column);
    box->addWidget(m_offline);
    m_list = new ContentList(nullptr, nullptr, {}, column);
    box->addWidget(m_list, 1);
    m_recorder = slot(QStringLiteral("SoundRecordSlot"), kRecorderHeight, column);
    auto* recorderBox = new QVBoxLayout(m_recorder);
    recorderBox->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_recorder);
    m_composer = new ContentBottom(column);
    box->addWidget(m_composer);
    return column;
}

void ContentRight::followController() {
    const auto network = [this](const bool& online) { m_offline->setVisible(!online); };
    Global::isNetWorkConnect.listen(this, network);
    network(Global::isNetWorkConnect.value());
    if (!m_controller) {
        m_recorder->hide();
        return;
    }
    const auto recorder = [this](const bool& shown) { showRecorder(shown); };
    m_controller->showVoiceRecorder.listen(this, recorder);
    recorder(m_controller->showVoiceRecorder.value());
    // Hidden, never destroyed: the composer keeps its draft across views.
    const auto composer = [this](const ElementEvent& view) { m_composer->setVisible(showsComposer(view)); };
    m_controller->currentView.listen(this, composer);
    composer(m_controller->currentView.value());
}

SoundRecordWidget* ContentRight::recorderPanel() const { return m_recorderPanel; }

// The panel lives while the flag is set: each opening records anew, and
// hiding it disposes its controller. It goes on the next turn of the loop,
// since the flag is often cleared from inside one of its own calls.
void ContentRight::showRecorder(bool shown) {
    m_recorder->setVisible(shown);
    // The panel stands where the composer's link tip shows.
    m_composer->setTipCovered(shown);
    if (!shown) {
        if (m_recorderPanel) {
            m_recorderPanel->hide();
            m_recorderPanel->deleteLater();
        }
        m_recorderPanel = nullptr;
        return;
    }
    if (m_recorderPanel || !m_controller) return;
    const QPointer<ContentController> page = m_controller;
    SoundRecordCallbacks callbacks;
    callbacks.close = [page] {
        if (page) page->showVoiceRecorder.set(false);
    };
    callbacks.created = [page](const ContentBean& note) {
        if (page) page->createVoiceNode(note);
    };
    callbacks.changed = [page](const ContentBean& note) {
        if (page) page->updateVoiceNode(note);
    };
    m_recorderPanel = new SoundRecordWidget(callbacks, m_recorder);
    m_recorder->layout()->addWidget(m_recorderPanel);
}

void ContentRight::pasteImage(const QString& path) {
    if (path.isEmpty() || !m_controller) return;
    if (mainEditorFocused) {
        m_controller->addPastedPicture(path);
        return;
    }
    // A copy: an editor that takes the picture may change the list.
    const QList<ContentBean> notes = m_controller->noteList.value();
    for (const ContentBean& note : notes) {
        if (!note.isEditing) continue;
        // The in-place editor listens under the note's id (its unique id
        // before the server gave it one).
        const QString name = note.id.isEmpty() ? note.uniqueId : note.id;
        if (!name.isEmpty()) eventBus().emit(name, QVariant(path));
    }
}

void ContentRight::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_top->setGeometry(0, 0, width(), ContentRightTop::kHeight);
}

void ContentRight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    p.fillPath(ground, kGround);
}
