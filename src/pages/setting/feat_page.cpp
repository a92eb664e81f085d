/*
 * Builds the settings page for the text size and for the keys that send a message or break a line,
 * and carries each choice to the application's shared state and to storage. A click on a key box
 * does not tick it: the choice goes through FeatRules, the result is set on AppService, and the
 * page's listeners there bring the ticks up to date. The slider's step is stored and then
 * published through textScaleNotifier. The page registers a FeatLogic for its lifetime and drops
 * its listeners when it is destroyed.
 */
#include "pages/setting/feat_page.h"

#include "app/app_service.h"
#include "pages/setting/feat_rules.h"
#include "pages/setting/set_base.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "widget/custom_slider.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kGreyIcon{0xC9, 0xCD, 0xD4};
// Shared by the slider and the row of words below it: the words are placed from their own widget's
// width, so the two have to be equally wide.
constexpr int kSliderWidth = 340;

// Slot of a key in m_send and m_line. Whatever is not enter lands in slot 1, so a further key type
// would need a slot of its own here.
int keyIndex(KeyboardSetType key) { return key == KeyboardSetType::enter ? 0 : 1; }

// The font is set only inside the callback given to ViewTheme::followTextScale(), which captures
// the unscaled size, so the label can be given its font again for another text scale.
QLabel* text(const QString& s, double px, QFont::Weight weight = QFont::Normal, QColor color = ViewTheme::kDark) {
    auto* label = new QLabel(s);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    ViewTheme::followTextScale(label, [label, px, weight] { label->setFont(ViewTheme::font(px, weight)); });
    return label;
}

// The round check icon; a left click reports itself.
class CheckIcon : public QWidget {
public:
    // The icon keeps a pointer to its owner's flag, not a copy. The flag must outlive the icon,
    // and whoever changes it must call update(). onClick must not be empty, as it is called
    // without a check.
    CheckIcon(const bool* ticked, std::function<void()> onClick) : m_ticked(ticked), m_onClick(std::move(onClick)) {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(*m_ticked ? ViewTheme::kGreen : kGreyIcon);
        p.drawEllipse(QRectF(1, 1, 16, 16));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The white tick is drawn in both states; only the disc behind it changes colour.
        p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(8, 12), QPointF(13, 6)}));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the icon, so a press can be taken back by dragging off
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onClick();
    }

private:
    const bool* m_ticked;
    std::function<void()> m_onClick;
};

// The words under the slider, centred under the slider's points and drawn
// at scale 1 whatever text size is chosen.
class SliderWords : public QWidget {
public:
    explicit SliderWords(int stepCount) : m_count(stepCount) { setFixedHeight(22); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QStringList words{QStringLiteral("最小"), QStringLiteral("标准")};
        QPainter p(this);
        p.setFont(ViewTheme::font(12, QFont::Normal, true));
        p.setPen(ViewTheme::kGrey);
        for (int i = 0; i < m_count; ++i) {
            // The first two points have fixed words, the last one gets its own, and those between
            // stay blank: with five steps the words stand at 0, 1 and 4. The fixed words win, so
            // with just two steps the second reads "标准", not "最大".
            const QString word = i < words.size() ? words[i] : (i == m_count - 1 ? QStringLiteral("最大") : QString());
            if (word.isEmpty()) continue;
            // knobLeft() is given this widget's own width and the slider's step count; half a cell
            // more is the middle of the point. The word is centred in a box reaching 30 pixels to
            // either side of it.
            const double centre = CustomSlider::knobLeft(i, width(), m_count) + CustomSlider::kCellWidth / 2.0;
            p.drawText(QRectF(centre - 30, 0, 60, height()), Qt::AlignCenter, word);
        }
    }

private:
    int m_count;
};

}  // namespace

CustomCheckBoxWidget::CustomCheckBoxWidget(const QString& label, bool ticked, std::function<void(bool)> onChanged,
                                           QWidget* parent)
    : QWidget(parent), m_ticked(ticked) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Reports the opposite of the current state but leaves m_ticked as it is. The box changes when
    // its owner answers with setTicked(), so a refused choice leaves no wrong tick behind.
    m_icon = new CheckIcon(&m_ticked, [this, onChanged] {
        if (onChanged) onChanged(!m_ticked);
    });
    m_label = text(label, 14);
    row->addWidget(m_icon);
    row->addWidget(m_label);
}

void CustomCheckBoxWidget::setTicked(bool ticked) {
    m_ticked = ticked;
    // The icon reads m_ticked through its pointer while painting and cannot notice a change by
    // itself, hence the explicit repaint.
    m_icon->update();
}

QString CustomCheckBoxWidget::label() const { return m_label->text(); }

InfoContain::InfoContain(const QString& title, QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* dot = new QLabel;
    dot->setFixedSize(6, 6);
    // A radius of half the 6 pixel side turns the square label into a round dot.
    dot->setStyleSheet(QStringLiteral("background:#08B860;border-radius:3px;"));
    head->addWidget(dot);
    head->addWidget(text(title, 15, QFont::Bold));
    head->addStretch(1);
    column->addLayout(head);
    // Adding the child to the layout makes this widget its parent, so the child is deleted
    // together with it.
    column->addWidget(child);
}

FeatPage::FeatPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FeatPage"));
    ServiceRegistry::put(std::make_unique<FeatLogic>());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(8);
    column->addWidget(new TitleWidget(QStringLiteral("功能设置")));
    column->addWidget(buildTextSize());
    column->addWidget(buildKeys());
    column->addWidget(buildHotKey());
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // The boxes follow the service, also when the composer's menu changes it.
    AppService::to()->keyBoardSendDataType.listen(this, [this](const KeyboardSetType&) { showKeys(); });
    AppService::to()->keyBoardLineType.listen(this, [this](const KeyboardSetType&) { showKeys(); });
    // The boxes were created unticked, so the current keys are shown once here. This has to come
    // after buildKeys(), which fills the arrays that showKeys() dereferences.
    showKeys();
}

FeatPage::~FeatPage() {
    // The service may already have been unregistered when the page is destroyed, so it is fetched
    // only while registered. While it lives, the listeners must go, because their lambdas hold
    // this page's pointer.
    if (ServiceRegistry::isRegistered<AppService>()) {
        AppService::to()->keyBoardSendDataType.unlisten(this);
        AppService::to()->keyBoardLineType.unlisten(this);
    }
    ServiceRegistry::remove<FeatLogic>();
}

QWidget* FeatPage::buildTextSize() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(8);
    column->addWidget(text(QStringLiteral("文本大小"), 15, QFont::Bold));
    column->addWidget(text(QStringLiteral("这些文字的大小将随着你调整滑块而更改。\n在此处所做的更改将适用于设备上的大部分文字。"),
                           13, QFont::Normal, ViewTheme::kGrey));
    // The same list sets the slider's points and the number of words, so that each word stands
    // under its own point.
    const QList<double> steps = FeatRules::textScaleSteps();
    m_slider = new CustomSlider(textScaleNotifier.value(), [this](double step) { setTextScale(step); }, steps,
                                &FeatRules::textScaleLabel);
    m_slider->setFixedWidth(kSliderWidth);
    m_words = new SliderWords(int(steps.size()));
    m_words->setFixedWidth(kSliderWidth);
    column->addWidget(m_slider);
    column->addWidget(m_words);
    return box;
}

// Besides building the row it stores both boxes in m_send or m_line, as isSend tells; sendBox(),
// lineBox() and showKeys() rely on that.
QWidget* FeatPage::keyRow(const QString& title, bool isSend) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(24);
    line->addWidget(text(title, 14));
    for (KeyboardSetType key : {KeyboardSetType::enter, KeyboardSetType::enterAndShift}) {
        const QString label = key == KeyboardSetType::enter ? QStringLiteral("Enter") : QStringLiteral("Shift + Enter");
        // The reported state is ignored: a click means "use this key", so clicking a ticked box
        // does not clear it but asks FeatRules about the same key again.
        auto* box = new CustomCheckBoxWidget(label, false, [this, isSend, key](bool) {
            isSend ? chooseSend(key) : chooseLine(key);
        });
        (isSend ? m_send : m_line)[keyIndex(key)] = box;
        line->addWidget(box);
    }
    line->addStretch(1);
    return row;
}

QWidget* FeatPage::buildKeys() {
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(keyRow(QStringLiteral("发送快捷键:"), true));
    column->addWidget(keyRow(QStringLiteral("换行快捷键:"), false));
    return new InfoContain(QStringLiteral("发送、换行快捷键"), rows);
}

QWidget* FeatPage::buildHotKey() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(24);
    line->addWidget(text(QStringLiteral("显示/隐藏Parvok:"), 14));
    line->addWidget(text(QStringLiteral("ctrl+alt+O"), 14, QFont::Normal, ViewTheme::kGrey));
    line->addStretch(1);
    return new InfoContain(QStringLiteral("应用快捷键"), row);
}

CustomCheckBoxWidget* FeatPage::sendBox(KeyboardSetType key) const { return m_send[keyIndex(key)]; }
CustomCheckBoxWidget* FeatPage::lineBox(KeyboardSetType key) const { return m_line[keyIndex(key)]; }

void FeatPage::setTextScale(double step) {
    // Stored first, so that a listener that reads the store sees the new step.
    AppStorageUtil::put(QStringLiteral("textScale"), step);
    textScaleNotifier.set(step);
}

// The rule receives the current pair and the clicked key and returns a whole new pair, since
// choosing one key can affect the other. An empty result changes and stores nothing. Both new
// values are known before the first set(), so a listener that runs between the two sees the new
// send key beside the old line key.
void FeatPage::chooseSend(KeyboardSetType key) {
    AppService* service = AppService::to();
    const auto next =
        FeatRules::chooseSend({service->keyBoardSendDataType.value(), service->keyBoardLineType.value()}, key);
    if (!next) return;
    service->keyBoardSendDataType.set(next->send);
    service->keyBoardLineType.set(next->line);
    updateAppStorage();
}

// The counterpart of chooseSend() for the line break key; it too sets both values, as the send key
// may have to change with it.
void FeatPage::chooseLine(KeyboardSetType key) {
    AppService* service = AppService::to();
    const auto next =
        FeatRules::chooseLine({service->keyBoardSendDataType.value(), service->keyBoardLineType.value()}, key);
    if (!next) return;
    service->keyBoardSendDataType.set(next->send);
    service->keyBoardLineType.set(next->line);
    updateAppStorage();
}

// Reads the pair back from the service, so it must be called after both values have been set. The
// keys are stored by name, not by number.
void FeatPage::updateAppStorage() {
    AppService* service = AppService::to();
    AppStorageUtil::put(QStringLiteral("keyBoardLineType"), keyboardSetTypeName(service->keyBoardLineType.value()));
    AppStorageUtil::put(QStringLiteral("keyBoardSendDataType"),
                        keyboardSetTypeName(service->keyBoardSendDataType.value()));
}

void FeatPage::showKeys() {
    AppService* service = AppService::to();
    for (KeyboardSetType key : {KeyboardSetType::enter, KeyboardSetType::enterAndShift}) {
        // A box is ticked exactly when its key equals the service's value, so at most one box in
        // each row is ticked, whatever was shown before.
        m_send[keyIndex(key)]->setTicked(service->keyBoardSendDataType.value() == key);
        m_line[keyIndex(key)]->setTicked(service->keyBoardLineType.value() == key);
    }
}
