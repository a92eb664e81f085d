#include "platform/audio_input.h"

#include "utils/log_utils.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

// Next to the program first (an installed client), then the build tree's
// folder of modules (the tests and benchmarks run from folders of their own).
CreateAudioInput loadEntry() {
    const QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(PARVOK_MODULE_DIR)};
    QStringList errors;
    static QLibrary library;
    for (const QString& folder : folders) {
        library.setFileName(folder + QStringLiteral("/parvok_audio_input"));
        if (!library.load()) {
            errors << library.errorString();
            continue;
        }
        if (auto entry = reinterpret_cast<CreateAudioInput>(library.resolve(PARVOK_AUDIO_INPUT_ENTRY))) return entry;
        errors << library.errorString();
        library.unload();
    }
    LogUtils::e(QStringLiteral("录音失败 =======> the audio module could not be loaded: ") +
                errors.join(QStringLiteral("; ")));
    return nullptr;
}

}  // namespace

namespace AudioInputModule {

std::unique_ptr<AudioInput> create() {
    static const CreateAudioInput entry = loadEntry();
    return std::unique_ptr<AudioInput>(entry ? entry() : nullptr);
}

}  // namespace AudioInputModule
