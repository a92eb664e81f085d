// The header of a recording or of a picture file: the first byte says which.
// A WAV file's header is read for its format and length; a picture lying
// on disk is measured from its header as the media views measure it.
#include "support/fuzz_env.h"

#include "media/image_loader.h"
#include "platform/wav_writer.h"

#include <QCoreApplication>
#include <QFile>

namespace {
QString g_picture;
QObject* g_context = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::gui);
    g_context = new QObject();
    g_picture = fuzz::dataRoot() + QStringLiteral("/picture");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1) {
        if (const std::optional<WavInfo> info = WavInfo::parse(bytes)) {
            fuzz::require(info->dataBytes >= 0 && info->dataBytes <= bytes.size(), "a WAV's data lies in the file");
            info->durationMs();
        }
        return 0;
    }
    QFile file(g_picture);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(bytes);
    file.close();
    bool answered = false;
    ImageLoader::measure(g_picture, g_context, [&answered](std::optional<QSize>) { answered = true; });
    // The header is read on a worker, whose answer comes back as an event;
    // on a busy machine that takes longer than a few turns of the loop. A
    // measurement that never answers is caught by libFuzzer's time-out.
    while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    fuzz::drainEvents();
    return 0;
}
