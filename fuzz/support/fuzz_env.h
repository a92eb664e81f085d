#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// What every fuzz target needs once per process, before its first input.
namespace fuzz {

// Which Qt application the target's code needs: none of the window system,
// the GUI part (documents, pictures, fonts) or widgets.
enum class App { core, gui, widgets };

// Creates the application (offscreen platform), points the data root and
// the settings file at a private temporary folder, opens the key-value
// store there and sends Qt's messages nowhere (the lines are still made,
// so the log masking runs on every input as it does in the program).
void start(App app);

QString dataRoot();

// Signs in user "u1" (the stored id and the cached user).
void signIn();
// Signs in and opens the database (in memory).
void openDatabase();
// Empties the tables the pushes and pulls write and puts back the same few
// rows (note "n1" of u1, tagged "old", with picture "f1"), so every input
// starts from them and a crash replays from its input alone. Does nothing
// when no row changed since it last put them back. The clock forgets the
// service's time an earlier input taught it.
void resetDatabase();

// Runs posted events, deferred deletions and due zero-time timers until
// nothing is left (bounded), as the event loop would after a frame.
void drainEvents();

// Traps when the condition does not hold: a differential or round-trip
// property broken, which libFuzzer reports as a crash with its input.
void require(bool condition, const char* what);

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace fuzz
