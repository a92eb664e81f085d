#pragma once

// The registrations of the notes page's controllers. They end with the page,
// at sign-out and on token expiry; each controller that joins the registry
// adds its removal to removeAll().
class PageControllers {
public:
    PageControllers() = delete;
    // Deletes every registered page controller; idempotent, never throws.
    static void removeAll();
};
