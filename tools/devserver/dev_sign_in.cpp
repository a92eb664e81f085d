/*
 * Turns a phone number and a short code into a signed-in user record. A code enters m_pending
 * through presetCode(), directly or from issueCode(); signIn() checks it there, finds or creates
 * the account in the DevStore and stores a fresh token. Wrong tries are counted both on the
 * pending code and per phone in m_strikes, which issueCode() consults before making another code.
 * Lifetimes are measured on the installed Clock.
 */
#include "dev_sign_in.h"

#include "dev_store.h"
#include "utils/clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>

namespace {
// bytes must be a multiple of 4, because the buffer starts uninitialized and is filled in whole
// 32-bit words. The result has two digits per byte: 8 bytes give 16.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

void printCode(const QString& phone, const QString& code) {
    std::fprintf(stderr, "SMS code for %s: %s\n", qPrintable(phone), qPrintable(code));
    std::fflush(stderr);
}
}  // namespace

DevSignIn::DevSignIn(DevStore& store) : m_store(store), m_sink(printCode) {}

bool DevSignIn::isMobileNumber(const QString& phone) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("1[3-9][0-9]{9}")));
    return pattern.match(phone).hasMatch();
}

bool DevSignIn::isLockedOut(const QString& phone) const {
    const auto it = m_strikes.constFind(phone);
    // Old strikes are not erased here; they stop counting once the lifetime has passed since
    // firstMs.
    return it != m_strikes.constEnd() && it->wrongTries >= kMaxWrongTries &&
           Clock::instance().nowMs() - it->firstMs < kCodeLifetimeMs;
}

std::optional<QString> DevSignIn::issueCode(const QString& phone) {
    if (!isMobileNumber(phone) || isLockedOut(phone)) return std::nullopt;
    // bounded(10000) yields 0 to 9999 and the padding keeps four digits, so 42 becomes "0042".
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10, QLatin1Char('0'));
    presetCode(phone, code);
    if (m_sink) m_sink(phone, code);
    return code;
}

void DevSignIn::presetCode(const QString& phone, const QString& code) {
    // The new code starts with no wrong tries of its own, but m_strikes is left alone, so tries on
    // earlier codes still count.
    m_pending.insert(phone, {code, Clock::instance().nowMs(), 0});
    m_last.insert(phone, code);
}

std::optional<QString> DevSignIn::lastCode(const QString& phone) const {
    const auto it = m_last.constFind(phone);
    if (it == m_last.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> DevSignIn::accountOf(const QString& phone) {
    if (auto existing = m_store.userIdByPhone(phone)) return existing;
    const QString userId = QStringLiteral("u-") + randomHex(8);
    const DevStore::User user{userId, phone, QStringLiteral("ns") + randomHex(4),
                              QStringLiteral("用户") + phone.right(4), QString(), Clock::instance().nowSeconds()};
    if (!m_store.putUser(user)) return std::nullopt;
    return userId;
}

DevSignIn::Result DevSignIn::signIn(const QString& phone, const QString& code) {
    if (!isMobileNumber(phone)) return {std::nullopt, QStringLiteral("手机号格式不正确")};
    if (code.isEmpty()) return {std::nullopt, QStringLiteral("请输入验证码")};
    const auto pending = m_pending.find(phone);
    if (pending == m_pending.end()) return {std::nullopt, QStringLiteral("验证码错误或已失效")};
    if (Clock::instance().nowMs() - pending->issuedMs >= kCodeLifetimeMs) {
        m_pending.erase(pending);
        return {std::nullopt, QStringLiteral("验证码已过期，请重新获取")};
    }
    if (pending->code != code) {
        const qint64 now = Clock::instance().nowMs();
        Strikes& strikes = m_strikes[phone];
        // A new entry, or one whose window has run out, starts again at this try. Example: 3 wrong
        // tries on one code and 2 on the next within the window make 5 strikes, so the second code
        // is void after only 2 tries.
        if (strikes.wrongTries == 0 || now - strikes.firstMs >= kCodeLifetimeMs) strikes = {0, now};
        ++strikes.wrongTries;
        if (++pending->wrongTries < kMaxWrongTries && strikes.wrongTries < kMaxWrongTries)
            return {std::nullopt, QStringLiteral("验证码错误或已失效")};
        m_pending.erase(pending);
        return {std::nullopt, QStringLiteral("验证码错误次数过多，请稍后重新获取")};
    }
    const auto userId = accountOf(phone);
    if (!userId) return {std::nullopt, QStringLiteral("登录失败，请稍后再试")};
    const auto user = m_store.user(*userId);
    const QString token = randomHex(16);
    // The pending code is still in place here, so after a failed store write the same code can be
    // tried again.
    if (!user || !m_store.putToken(token, *userId)) return {std::nullopt, QStringLiteral("登录失败，请稍后再试")};
    // Used once: a second sign-in with the same code is refused.
    m_pending.remove(phone);
    m_strikes.remove(phone);
    return {QJsonObject{{"user_id", user->userId},
                        {"token", token},
                        {"register_time", QString::number(user->registerTime)},
                        {"user_name", user->userName},
                        {"avatar", user->avatar},
                        {"namespace", user->nameSpace},
                        {"lastUpdataTime", 0},
                        {"tagLastUpdataTime", 0},
                        {"is_fill_portrait", 1},
                        {"is_show_portrait", false}},
            QString()};
}
