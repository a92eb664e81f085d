// Qt's stock dialogs speak the interface's language once Qt's own catalogs
// are installed at start.
#include "platform/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(QtTranslationsTest, TheStockFileDialogSpeaksChineseOnceInstalled) {
    // The failing install has to come first: a translator added to the application stays there,
    // and "Look in:" would then no longer come back untranslated.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_FALSE(QtTranslations::install(*qApp, empty.path())) << "no catalog in an empty folder";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));

    ASSERT_TRUE(QtTranslations::install(*qApp)) << "Qt's zh_CN catalog is installed by scripts/install-deps.sh";
    // Installing a second time must report success too, not fail because the catalogs are already
    // in place.
    EXPECT_TRUE(QtTranslations::install(*qApp));

    QFileDialog dialog(nullptr, QString(), empty.path());
    // A native dialog is drawn by the platform and has no child widgets to search. Qt's own dialog
    // builds the labels and the button box that are read below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join(u'|').toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("File &name:"))) << labels.join(u'|').toStdString();
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* cancel = box->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    dialog.close();
}

}  // namespace
