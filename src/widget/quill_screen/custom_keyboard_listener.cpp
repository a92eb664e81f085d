#include "widget/quill_screen/custom_keyboard_listener.h"

#include "utils/log_utils.h"
#include "widget/quill_screen/clipboard_pictures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <exception>

CustomKeyboardListener::CustomKeyboardListener(QWidget* child, std::function<void(const QString&)> callback,
                                               QWidget* parent)
    : QWidget(parent), m_child(child), m_callback(std::move(callback)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) layout->addWidget(m_child);
    // Key events go to the focused view inside the column; the application
    // filter sees them there without taking them.
    qApp->installEventFilter(this);
}

bool CustomKeyboardListener::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only the first delivery, to the focused view: a key that view ignores
    // travels on to its parents and must not paste twice.
    if (!widget || widget != QApplication::focusWidget() || (widget != this && !isAncestorOf(widget))) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_V || !key->modifiers().testFlag(Qt::ControlModifier)) return false;
    try {
        for (const QString& path : ClipboardPictures::take())
            if (m_callback) m_callback(path);
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("粘贴图片失败 =======> ") + QString::fromUtf8(e.what()));
    }
    return false;
}
