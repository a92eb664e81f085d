#pragma once

#include "beans/content_bean.h"

#include <QJsonObject>

// A note as a push describes it. Only the note's wire keys are read: the
// owner is the signed-in user, the note counts as uploaded and in step, and
// local state (file paths on this machine, upload state, pending changes,
// transcription and extraction state) never comes from server data.
namespace PushedNote {

// The content reduced to the keys a pushed note may carry.
QJsonObject wireOnly(const QJsonObject& content);

ContentBean read(const QJsonObject& content, const QString& userId);

// Keeps this machine's copies of files the note already had: the local
// paths of attachments with the same file id.
void keepLocalFiles(ContentBean& pushed, const ContentBean& stored);

}  // namespace PushedNote
