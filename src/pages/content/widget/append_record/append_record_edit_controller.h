#pragma once

#include "pages/content/widget/content_bottom_controller.h"

// The controller of the follow-up dialog's new-record editor: the composer's
// controller for one parent note. A sent record carries the parent's unique
// id, joins the parent's follow-up records instead of the list, says
// "追记添加成功" and is uploaded as a composed note with "parent_id". Its
// editor starts empty and keeps no draft; it answers no sub-window.
//
// The dialog registers one by type while it is open and deletes it when it
// closes, which is right after a send: each record is therefore stored and
// sent by a sender of its own (the same controller, unregistered), which
// lives until the record's send has ended and then goes. The registered one
// also goes with the page controllers (PageControllers::removeAll, run at
// sign-out and on token expiry); its dialog closes then.
class AppendRecordEditController : public ContentBottomController {
    Q_OBJECT
public:
    static inline const QString kAdded = QStringLiteral("追记添加成功");

    // Without a page or channel given, the registered ContentController
    // (looked up once, now) and the process's channel are used.
    explicit AppendRecordEditController(ContentBean parentNote, ContentController* page = nullptr,
                                        SocketManagerUtil* channel = nullptr, QObject* parent = nullptr);
    // Says `ending` first, while everything of the controller still stands.
    ~AppendRecordEditController() override;

    // Registers a new controller for the parent by type (replacing one left
    // there) and starts it; the dialog's editor removes it as it closes.
    static AppendRecordEditController* registerInstance(const ContentBean& parentNote);

    const ContentBean& parentNote() const { return m_parent; }

    bool recordMessage(Completion<> finished = {}) override;
    // A fresh plain document: the dialog keeps no draft.
    void clearInput() override;

Q_SIGNALS:
    // The controller is being deleted; what still uses it lets it go now.
    void ending();

protected:
    void placeComposed(ContentBean& note) override;
    void composedStored(const ContentBean& note, bool stored) override;
    void composedAccepted(const ContentBean& note) override;
    PointActionType pickEvent() const override { return PointActionType::imageSelect; }
    bool answersSubWindows() const override { return false; }

private:
    ContentBean m_parent;
};
