#pragma once

#include <QStringList>

// What counts as a picture or a video, by lower-case extension.
const QStringList& imageExtensions();
const QStringList& videoExtensions();
