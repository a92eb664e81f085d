#pragma once

#include <QString>

// What the media player may open. A source comes from a synced note (its
// url or path), so it is checked where it enters the player: only an http
// or https link with a host, by its parsed scheme, or an existing local
// file. Anything else (another scheme, a player-internal protocol, a
// missing file) is refused, so a synced link can never make the player run
// a program or read a device.
namespace MediaSource {

enum class Kind { refused, link, localFile };

struct Checked {
    Kind kind = Kind::refused;
    // What to hand to the player: the link as parsed, or the file's clean
    // absolute path. Empty when refused.
    QString source;
};

Checked check(const QString& source);

}  // namespace MediaSource
