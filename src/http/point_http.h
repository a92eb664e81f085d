#pragma once

// Sends the usage events through the HTTP client: installs the transport of
// SendPointManager (a quiet GET whose reply and failure are ignored).
namespace PointHttp {
void install();
}  // namespace PointHttp
