#include "utils/ulid.h"

#include "utils/clock.h"

#include <QRandomGenerator>
#include <array>
#include <cstring>

namespace {
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

struct State {
    qint64 lastMs = -1;
    std::array<quint8, 10> random{};
};
State& state() {
    static State s;
    return s;
}

// Adds one to the 80-bit random part; false on overflow.
bool increment(std::array<quint8, 10>& r) {
    for (int i = 9; i >= 0; --i) {
        if (++r[size_t(i)] != 0) return true;
    }
    return false;
}

QString encode(qint64 ms, const std::array<quint8, 10>& r) {
    QString out(26, QLatin1Char('0'));
    quint64 t = quint64(ms);
    for (int i = 9; i >= 0; --i) {
        out[i] = QLatin1Char(kAlphabet[t & 31]);
        t >>= 5;
    }
    // 80 bits of randomness as 16 characters of 5 bits.
    int bitPos = 0;
    for (int c = 0; c < 16; ++c) {
        int value = 0;
        for (int b = 0; b < 5; ++b, ++bitPos) {
            const int byte = bitPos / 8;
            const int bit = 7 - (bitPos % 8);
            value = (value << 1) | ((r[size_t(byte)] >> bit) & 1);
        }
        out[10 + c] = QLatin1Char(kAlphabet[value]);
    }
    return out;
}
}  // namespace

QString Ulid::generate() { return generateAt(Clock::instance().nowMs()); }

QString Ulid::generateAt(qint64 ms) {
    State& s = state();
    if (ms <= s.lastMs) {
        // Same (or an earlier) millisecond: keep the stamp and count up, so
        // the order of creation is the order of the text.
        if (!increment(s.random)) {
            ++s.lastMs;
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(s.random.data()), 2);
        }
        return encode(s.lastMs, s.random);
    }
    s.lastMs = ms;
    std::array<quint32, 3> words{};
    QRandomGenerator::system()->fillRange(words.data(), int(words.size()));
    std::memcpy(s.random.data(), words.data(), s.random.size());
    return encode(ms, s.random);
}

bool Ulid::isValid(const QString& text) {
    if (text.size() != 26) return false;
    if (text[0] > QLatin1Char('7')) return false;
    for (const QChar c : text) {
        if (!std::strchr(kAlphabet, c.toLatin1()) || c.unicode() > 127 || c == QChar()) return false;
    }
    return true;
}
