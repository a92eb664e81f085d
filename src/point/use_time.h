#pragma once

#include <QtGlobal>

// How long the user was active in the main window. A span starts on focus
// or input and is reported (as the usage event useTime, in whole seconds)
// when the window loses focus, closes or goes idle.
class UseTime {
public:
    // Starts a span unless one is running.
    static void setGetFocusTime();
    // Ends the running span: a span of 3 s or more is reported; a shorter
    // one counts as nothing. Without a running span nothing happens.
    static void reportUseTime();

    // The start of the running span in whole seconds, 0 when none runs.
    static qint64 focusStartTime;
};
