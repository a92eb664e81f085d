#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

// libmpv, loaded when the first player is made instead of linked: it brings
// some two hundred libraries of its own, and loading them was most of what
// the client did before its window's first frame. Only the functions the
// player calls are resolved.
struct MpvApi {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_request_log_messages) request_log_messages;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_command) command;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_set_property_async) set_property_async;
    decltype(&::mpv_get_property) get_property;
    decltype(&::mpv_get_property_string) get_property_string;
    decltype(&::mpv_free) free;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_render_context_create) render_context_create;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
    decltype(&::mpv_render_context_update) render_context_update;
    decltype(&::mpv_render_context_render) render_context_render;
    decltype(&::mpv_render_context_free) render_context_free;
};

namespace MpvLibrary {

// The functions, loaded on the first call (UI thread); nullptr when libmpv
// or one of them cannot be had (logged once): no player can be made then.
const MpvApi* api();

}  // namespace MpvLibrary
