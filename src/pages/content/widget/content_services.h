#pragma once

// The composer's controller: the notes page calls setTagIntoInput,
// isOnlyTag and clearInput on it.
#include "pages/content/widget/content_bottom_controller.h"
#include "voice/asr_util.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class QObject;

// The notes page plays voice notes through its own AudioPlayerManager.
#include "voice/audio_player_manager.h"

// The seams the note card's operations call on services of other
// subsystems. Each is found in the ServiceRegistry; with none registered
// the operation does nothing.

class ContentBean;
class QWidget;

// Opens the related-notes dialog for the note, or shows the note in the
// related-notes page when one is open already.
#include "pages/content/widget/relate_helper.h"

// The card's "分享" opens the share dialog through ShareHelper.
#include "pages/content/widget/share_helper.h"

// Opens the follow-up record dialog of the note: for a new record, or to
// edit one of its records (which a dialog without editing ignores).
class AppendRecordDialog {
public:
    virtual ~AppendRecordDialog() = default;
    virtual void showAppendRecordDialog(QWidget* context, const ContentBean& note) = 0;
    virtual void showAppendRecordEditDialog(QWidget* context, const ContentBean& note, const ContentBean& record) {}
};
