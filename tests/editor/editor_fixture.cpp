/*
 * Parses Delta JSON for the editor tests and sets up the window, layout and editor that the window
 * tests share.
 */
#include "editor_fixture.h"

#include "point/send_point_manager.h"
#include "widget/quill_screen/my_quill_editor.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace test {

QJsonArray delta(const char* json) {
    bool ok = false;
    const QJsonArray ops = Delta::fromJsonText(QString::fromUtf8(json), &ok);
    EXPECT_TRUE(ok) << json;
    return ops;
}

void EditorWindowTest::SetUp() {
    DataRootTest::SetUp();
    SendPointManager::setHttpGet([this](const QString& path) { sent.append(path); });
    window = std::make_unique<QWidget>();
    column = new QVBoxLayout(window.get());
    editor = new MyQuillEditor(&controller, true);
    column->addWidget(editor);
}

void EditorWindowTest::showWindow() {
    window->resize(600, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    editor->setFocus();
}

void EditorWindowTest::TearDown() {
    // The callback holds this fixture's address, so it is removed before the fixture goes. The
    // window goes next and takes the editor with it while the controller, a member, still exists.
    SendPointManager::setHttpGet(nullptr);
    window.reset();
    DataRootTest::TearDown();
}

}  // namespace test
