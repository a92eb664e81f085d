#pragma once

class DevServer;

// The note pull of the development server: GET "/v1/pull/block" with
// "page", "page_size" and "pull_align_time" answers a protobuf PkBlockList
// of the user's notes updated at or after that time, oldest first.
namespace DevPull {
void install(DevServer& server);
}
