#pragma once

#include <QString>
#include <array>
#include <optional>

// Names of an enumeration's values in declaration order. Each enumeration
// that is stored, sent or shown by name specialises this with its own name
// and value names; the helpers below then give its text form
// ("IsParse.parse"), its index and the value of an index.
template <typename E>
struct EnumInfo;

template <typename E>
constexpr int enumIndex(E value) {
    return static_cast<int>(value);
}

template <typename E>
QString enumValueName(E value) {
    const auto& names = EnumInfo<E>::values;
    const auto i = static_cast<std::size_t>(enumIndex(value));
    return i < names.size() ? QString::fromUtf8(names[i]) : QString();
}

// The enum's name, a point and the value's name.
template <typename E>
QString enumText(E value) {
    return QString::fromUtf8(EnumInfo<E>::name) + QLatin1Char('.') + enumValueName(value);
}

// The value at an index, or nothing when the index is outside the declaration.
template <typename E>
std::optional<E> enumFromIndex(qint64 index) {
    if (index < 0 || index >= static_cast<qint64>(EnumInfo<E>::values.size())) return std::nullopt;
    return static_cast<E>(index);
}

// The value whose name equals the text (without the enum's prefix).
template <typename E>
std::optional<E> enumFromName(const QString& name) {
    const auto& names = EnumInfo<E>::values;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

#define PARVOK_ENUM_INFO(Enum, ...)                                              \
    template <>                                                                  \
    struct EnumInfo<Enum> {                                                      \
        static constexpr const char* name = #Enum;                               \
        static constexpr auto values = std::to_array<const char*>({__VA_ARGS__}); \
    }
