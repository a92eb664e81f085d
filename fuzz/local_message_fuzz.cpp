// Messages between processes of the program on this machine. The first
// byte says which; the rest is what arrives:
//   0  a second start's message to the first (single instance)
//   1  lines from the main window to this sub-window (the messenger): calls
//      reach the preview window's gallery transfer, controls the window
//   2  lines from sub-window 2 to the main window: its calls are announced
//   3  a sub-window's start arguments after "multi_window", split at NUL
#include "support/fuzz_env.h"

#include "media/preview_gallery.h"
#include "platform/multi_window_manager.h"
#include "platform/single_instance.h"
#include "platform/ui/sub_window_host.h"
#include "utils/event_bus.h"

#include <QJsonDocument>
#include <QWidget>

namespace {

struct SubWindow {
    QWidget window;
    SubWindowHost host{&window};
    PreviewTransfer::Assembler transfer;
    QObject owner;
};

SubWindow* g_sub = nullptr;

// What the preview window does with a call of the main window.
void previewCall(const QVariant& argument) {
    const QVariantMap call = argument.toMap();
    if (call.value(QStringLiteral("fromWindowId")).toInt() != 0) return;
    const QVariantMap method = call.value(QStringLiteral("call")).toMap();
    if (method.value(QStringLiteral("method")).toString() != QLatin1String("onSend")) return;
    const QJsonDocument doc = QJsonDocument::fromJson(method.value(QStringLiteral("arguments")).toString().toUtf8());
    if (!doc.isObject()) return;
    if (const auto gallery = g_sub->transfer.take(doc.object())) {
        const QList<Media>& pictures = gallery->pictures;
        if (!pictures.isEmpty()) qBound(0, gallery->currentIndex, int(pictures.size()) - 1);
    }
}

void lines(MultiWindowManager& manager, int fromWindowId, const QByteArray& bytes) {
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty()) manager.receive(fromWindowId, line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::widgets);
    g_sub = new SubWindow();
    eventBus().on(QStringLiteral("multiWindowManager"), &g_sub->owner, previewCall);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            WindowsSingleInstance::decodeMessage(rest);
            break;
        case 1: {
            MultiWindowManager& manager = MultiWindowManager::getInstance();
            manager.setSubWindowId(MultiWindowManager::kMiniInputWindowId);
            const auto connection = QObject::connect(&manager, &MultiWindowManager::controlReceived, &g_sub->owner,
                                                     [](const QString& command, const QJsonObject& arguments) {
                                                         g_sub->host.apply(command, arguments);
                                                     });
            lines(manager, 0, rest);
            QObject::disconnect(connection);
            MultiWindowManager::resetInstance();
            break;
        }
        case 2:
            lines(MultiWindowManager::getInstance(), MultiWindowManager::kMiniInputWindowId, rest);
            MultiWindowManager::resetInstance();
            break;
        case 3: {
            QStringList arguments;
            for (const QByteArray& part : rest.split('\0')) arguments << QString::fromUtf8(part);
            QString error;
            SubWindowArguments::parse(arguments, &error);
            break;
        }
    }
    fuzz::drainEvents();
    return 0;
}
