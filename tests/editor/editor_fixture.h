#pragma once

#include "support/test_env.h"
#include "utils/delta/delta.h"
#include "widget/quill_screen/custom_quill_controller.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <ostream>

class MyQuillEditor;
class QVBoxLayout;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QJsonArray& ops, std::ostream* os) { *os << Delta::toJsonText(ops).toStdString(); }

namespace test {

// A Delta from its JSON text; the test fails on a text that is none.
QJsonArray delta(const char* json);

// An editor in a window of its own, the usage points it sends collected.
// SetUp lays the window out; a test adds what it needs to the column, then
// shows it with showWindow.
class EditorWindowTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Shows the window at 600 x 400 and gives the editor the keyboard.
    void showWindow();

    CustomQuillController controller;
    std::unique_ptr<QWidget> window;
    QVBoxLayout* column = nullptr;
    MyQuillEditor* editor = nullptr;
    QStringList sent;  // the paths of the usage points
};

}  // namespace test
