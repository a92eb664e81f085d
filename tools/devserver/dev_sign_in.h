#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class DevStore;

// Sign-in by phone number and SMS code on the development server. A code
// request makes a fresh 4-digit code and "sends" it by writing it to the
// server's own log; a sign-in accepts each code once, within 5 minutes of
// the installed clock, and a phone's code is void after 5 wrong tries (4
// digits would otherwise fall to guessing). The tries belong to the phone,
// not to one code: a phone that spent its 5 wrong tries gets no new code
// until a code's lifetime has passed since its first wrong try, so asking
// for fresh codes gives no more guesses. Codes live in memory only, never in
// the store's file.
class DevSignIn {
public:
    static constexpr qint64 kCodeLifetimeMs = 5 * 60 * 1000;
    static constexpr int kMaxWrongTries = 5;

    explicit DevSignIn(DevStore& store);

    // Where a sent code goes; by default one line on stderr,
    // "SMS code for <phone>: <code>".
    using CodeSink = std::function<void(const QString& phone, const QString& code)>;
    void setCodeSink(CodeSink sink) { m_sink = std::move(sink); }

    static bool isMobileNumber(const QString& phone);

    // A fresh code for the phone, replacing any earlier one; nothing for a
    // phone that is not a mobile number or that spent its wrong tries.
    std::optional<QString> issueCode(const QString& phone);
    // Whether the phone spent its wrong tries and must wait for a new code.
    bool isLockedOut(const QString& phone) const;
    // A code handed out ahead of time (a seeded account); used once, and
    // within the same lifetime, like any.
    void presetCode(const QString& phone, const QString& code);
    // The last code made for the phone, used or not (the control surface).
    std::optional<QString> lastCode(const QString& phone) const;

    // The user record of the phone's account with a fresh token, or the
    // reason for refusing. The first sign-in of a phone makes its account.
    struct Result {
        std::optional<QJsonObject> user;
        QString error;
    };
    Result signIn(const QString& phone, const QString& code);

private:
    std::optional<QString> accountOf(const QString& phone);

    DevStore& m_store;
    CodeSink m_sink;
    struct Pending {
        QString code;
        qint64 issuedMs = 0;
        int wrongTries = 0;
    };
    struct Strikes {
        int wrongTries = 0;
        qint64 firstMs = 0;  // the first wrong try of the window
    };
    QHash<QString, Pending> m_pending;  // phone -> code not yet used
    QHash<QString, Strikes> m_strikes;  // phone -> wrong tries across its codes
    QHash<QString, QString> m_last;     // phone -> last code made
};
