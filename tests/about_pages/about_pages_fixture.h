#pragma once

#include "dev_feedback.h"
#include "settings_fixture.h"

#include <QWidget>
#include <memory>

namespace test {

// The settings fixture with the feedback add-on, an empty change log and no
// update on offer; pages are opened as the settings page opens them.
class AboutPagesTest : public SettingsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pushes the location and builds its page into the window, shown.
    QWidget* open(const QString& location);

    std::unique_ptr<DevFeedback> feedback;
};

}  // namespace test
