#pragma once

#include "beans/content_bean.h"
#include "support/manual_clock.h"
#include "pages/content_type_page/share/share_page.h"
#include "support/test_env.h"
#include "point/point_action_type.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace test {

// A share dialog's panel for one note, on a manual clock, with the folder
// picker, the overwrite question, toasts and usage events recorded.
class ShareTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static ContentBean textNote(const QString& text);
    static ContentBean imageNote(const QString& picturePath);
    // Opens the panel for the note (replacing one open before).
    SharePage* open(const ContentBean& note);
    // Opens the real dialog over a 1280 x 800 window, in the window's theme,
    // as the card's menu does.
    SharePage* openDialog(const ContentBean& note);
    std::optional<QByteArray> capture();
    static QImage decode(const QByteArray& png);
    // A solid picture file in the temporary folder.
    QString writePicture(const QString& name, QColor colour, QSize size);
    // The files in the folder the picker answers with.
    QStringList savedFiles() const;
    // How often the usage event was sent (by its code).
    int countPoints(PointActionType type) const { return int(points.count(QString::number(PointActionTypes::code(type)))); }

    ScopedManualClock clock;
    std::unique_ptr<QTemporaryDir> folder;
    QString pickedFolder;  // what the picker answers; empty: cancelled
    int pickerCalls = 0;
    std::optional<bool> existAnswer;  // the overwrite question's answer
    QStringList existQuestions;
    QStringList toasts;
    QStringList points;
    std::unique_ptr<QWidget> window;
    SharePage* page = nullptr;
};

}  // namespace test
