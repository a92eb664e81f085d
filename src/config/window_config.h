#pragma once

// Window-level configuration of the main window.
class WindowConfig {
public:
    // Sets isLoginPage from the stored token: true when "authToken" is empty.
    static void isLoginFuc();
};
