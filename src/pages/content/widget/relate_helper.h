#pragma once

#include "beans/content_bean.h"

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class RelatePageState;
class ShowBasePage;

// Opens the related-notes dialog of a note, or, while one is open, shows
// the note in it. At most one dialog is open; its state is kept here while
// it is. The card operation "related" reaches it through the
// ServiceRegistry (install() registers it); tests may register another.
// Declared here, beside the other seams of the notes page, so the card
// operations below the dialog can reach it; it is defined with the dialog
// (content_type_page/related_page/relate_helper.cpp).
class RelateHelper {
public:
    virtual ~RelateHelper() = default;

    // Registers the dialog's opener unless one is registered.
    static void install();

    virtual void showRelateNote(const ContentBean& note, QWidget* context);

    // The open dialog's state and frame, or nullptr.
    static RelatePageState* currentState();
    static ShowBasePage* currentFrame();

    // How a pane shows one note.
    struct ItemOptions {
        QString side;  // "left" or "right": part of the editor's key
        int index = 1;
        bool isCalculated = false;
        std::function<void()> onCancel;
        std::function<void(const ContentBean&)> onSaved;
        // The card asked to edit its note: the pane marks it and rebuilds.
        std::function<void()> onEdit;
    };
    // The note's in-place editor while it is edited (voice and audio notes
    // edit inside their card), else its card.
    static QWidget* buildItemContent(const ContentBean& note, const ItemOptions& options, QWidget* parent);
    // Whether an in-place edit of the note may start now; says why not.
    static bool mayEdit(const ContentBean& note);
    // The registry key of the note's editor in a pane.
    static QString editKey(const ContentBean& note, const QString& side);
};
