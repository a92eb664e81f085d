/*
 * Loads libmpv at run time and fills a table of function pointers from it. api() triggers load()
 * on its first call and keeps the outcome, so a failed load is not tried again. Callers get a
 * complete table or null, never a partly filled one.
 */
#include "platform/mpv_library.h"

#include "utils/log_utils.h"

#include <QLibrary>
#include <optional>

namespace {

// F is deduced from the table member passed in, so the address is cast to that member's type.
// Nothing checks the signature, so name and member must belong together.
template <typename F>
bool resolve(QLibrary& library, const char* name, F& out) {
    out = reinterpret_cast<F>(library.resolve(name));
    if (!out) LogUtils::e(QStringLiteral("mpv =======> libmpv lacks ") + QString::fromLatin1(name));
    return out != nullptr;
}

std::optional<MpvApi> load() {
    // The major version of the API the headers describe.
    static QLibrary library(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
    if (!library.load()) {
        LogUtils::e(QStringLiteral("mpv =======> libmpv could not be loaded: ") + library.errorString());
        return std::nullopt;
    }
    MpvApi api{};
    // The chain stops at the first missing function, so the log names that one alone. A function
    // added to the table needs its own entry here, or its pointer stays null.
    const bool all = resolve(library, "mpv_create", api.create) && resolve(library, "mpv_initialize", api.initialize) &&
                     resolve(library, "mpv_terminate_destroy", api.terminate_destroy) &&
                     resolve(library, "mpv_set_option_string", api.set_option_string) &&
                     resolve(library, "mpv_error_string", api.error_string) &&
                     resolve(library, "mpv_request_log_messages", api.request_log_messages) &&
                     resolve(library, "mpv_observe_property", api.observe_property) &&
                     resolve(library, "mpv_set_wakeup_callback", api.set_wakeup_callback) &&
                     resolve(library, "mpv_command", api.command) &&
                     resolve(library, "mpv_command_async", api.command_async) &&
                     resolve(library, "mpv_set_property_async", api.set_property_async) &&
                     resolve(library, "mpv_get_property", api.get_property) &&
                     resolve(library, "mpv_get_property_string", api.get_property_string) &&
                     resolve(library, "mpv_free", api.free) && resolve(library, "mpv_wait_event", api.wait_event) &&
                     resolve(library, "mpv_render_context_create", api.render_context_create) &&
                     resolve(library, "mpv_render_context_set_update_callback", api.render_context_set_update_callback) &&
                     resolve(library, "mpv_render_context_update", api.render_context_update) &&
                     resolve(library, "mpv_render_context_render", api.render_context_render) &&
                     resolve(library, "mpv_render_context_free", api.render_context_free);
    if (!all) return std::nullopt;
    return api;
}

}  // namespace

namespace MpvLibrary {

const MpvApi* api() {
    // The language runs this initialisation once even when threads race for it, and the returned
    // pointer stays valid until the statics are destroyed at exit.
    static const std::optional<MpvApi> loaded = load();
    return loaded ? &*loaded : nullptr;
}

}  // namespace MpvLibrary
