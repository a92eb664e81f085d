#pragma once

#include "utils/delta/delta.h"

#include <QJsonArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QJsonArray& ops, std::ostream* os) { *os << Delta::toJsonText(ops).toStdString(); }

namespace test {

// A Delta from its JSON text; the test fails on a text that is none.
QJsonArray delta(const char* json);

}  // namespace test
