#include "widget/emoji/emoji_helper.h"

#include "beans/emoji_model.h"
#include "utils/log_utils.h"
#include "widget/emoji/emoji_stack_widget.h"
#include "widget/tool_layer.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

constexpr qreal kCornerRadius = 8;

QRegion roundedRegion(QSize size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), kCornerRadius, kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// A thin edge over the panel, in place of a shadow: a window that is not
// composited cannot draw outside itself.
class LayerEdge : public QWidget {
public:
    explicit LayerEdge(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
};

}  // namespace

// The window that holds the open panel, a tool layer of the anchor's window
// that tells the helper when the pointer is over it.
class EmojiLayer : public ToolLayer {
public:
    EmojiLayer(QWidget* window, EmojiStackWidget* panel) : ToolLayer(window) {
        panel->setParent(this);
        panel->move(0, 0);
        setFixedSize(panel->size());
        setMask(roundedRegion(size()));
        auto* edge = new LayerEdge(this);
        edge->setGeometry(rect());
        edge->raise();
    }
    // Gone with its window, the panel can no longer have the pointer over it.
    ~EmojiLayer() override { EmojiHelper::instance().layerGone(this); }

protected:
    void enterEvent(QEnterEvent*) override { EmojiHelper::instance().setPointerInside(true); }
    void leaveEvent(QEvent*) override { EmojiHelper::instance().setPointerInside(false); }
};

EmojiHelper& EmojiHelper::instance() {
    static EmojiHelper helper;
    return helper;
}

void EmojiHelper::showEmojiToast(QWidget* anchor, EmojiStackWidget* panel, bool isCalculated) {
    if (isOpen()) {
        delete panel;
        hideHoverEmojiToast();
        return;
    }
    if (!anchor || !panel) {
        LogUtils::e(QStringLiteral("表情面板没有按钮或面板"));
        delete panel;
        return;
    }
    QWidget* window = anchor->window();
    const QPoint corner = panelCorner(anchor->mapTo(window, QPoint(0, 0)), isCalculated);
    auto* layer = new EmojiLayer(window, panel);
    layer->move(window->mapToGlobal(corner));
    m_layer = layer;
    m_anchor = anchor;
    layer->show();
}

void EmojiHelper::showEmojiToast(QWidget* anchor, SelectAction onSelect, bool isCalculated) {
    if (isOpen()) {
        hideHoverEmojiToast();
        return;
    }
    auto* panel = new EmojiStackWidget(EmojiModel::tableList(), std::move(onSelect),
                                       [] { EmojiHelper::instance().hideHoverEmojiToast(); });
    showEmojiToast(anchor, panel, isCalculated);
}

void EmojiHelper::layerGone(QWidget* layer) {
    if (m_layer != layer) return;  // an older panel, already closed
    m_layer.clear();
    m_anchor.clear();
    m_pointerInside = false;
}

void EmojiHelper::hideEmojiToast(QWidget* pressed) {
    if (m_pointerInside) return;
    if (pressed && m_anchor && (pressed == m_anchor || m_anchor->isAncestorOf(pressed))) return;
    hideHoverEmojiToast();
}

void EmojiHelper::hideHoverEmojiToast() {
    QWidget* layer = m_layer;
    if (!layer) return;
    m_layer.clear();
    m_anchor.clear();
    // A panel closed under the pointer (after a pick) gets no leave event;
    // a stale flag would keep the next panel from closing on a click outside.
    m_pointerInside = false;
    layer->hide();
    // The close may come from inside the panel's own click handler.
    layer->deleteLater();
}
