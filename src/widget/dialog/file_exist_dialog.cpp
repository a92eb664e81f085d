/*
 * Asks whether an existing file should be replaced and reports the answer as a bool. show() finds
 * the overlay, wraps the callback and opens the card. Both buttons lead to answer(), which closes
 * the route and then passes on true for replace or false for cancel. The callback waits in m_done
 * until then and is used at most once.
 */
#include "widget/dialog/file_exist_dialog.h"

#include "widget/common/text_button.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QString FileExistDialog::headline(const QString& fileName) {
    return fileName + QStringLiteral(" 文件已存在 你要替换它吗？");
}

// OverlayRoute gets false here, the value CommonDialog passes for its one-button form, which a
// barrier tap does not close; the user has to pick a button.
FileExistDialog::FileExistDialog(OverlayHost* host, const QString& fileName, Completion<bool> done)
    : OverlayRoute(host, kDialogBarrier, false), m_done(std::move(done)) {
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("fileExistCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("#fileExistCard { background: white; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(14);
    column->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_warning.svg"), QColor(), 60, 60), 0,
                      Qt::AlignHCenter);
    // A file name is shown as plain text, never as markup.
    m_headline = new QLabel(headline(fileName), m_card);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setStyleSheet(QStringLiteral("color: #081131;"));
    column->addWidget(m_headline);
    m_explanation = new QLabel(QStringLiteral("已有相同名称的文件。若要替换，将覆盖当前文件"), m_card);
    m_explanation->setWordWrap(true);
    m_explanation->setAlignment(Qt::AlignCenter);
    m_explanation->setStyleSheet(QStringLiteral("color: #86909C;"));
    column->addWidget(m_explanation);

    auto* row = new QHBoxLayout;
    const QColor light(0xF2, 0xF3, 0xF5);
    m_cancel = new TextButton(QStringLiteral("取消"), 18, ViewTheme::kDark, light, 4, [this] { answer(false); });
    m_replace = new TextButton(QStringLiteral("替换"), 18, ViewTheme::kRed, light, 4, [this] { answer(true); });
    m_cancel->setPadding({28, 8, 28, 8});
    m_replace->setPadding({28, 8, 28, 8});
    // Equal stretches before, between and after the buttons spread them evenly over the card.
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_replace);
    row->addStretch(1);
    column->addSpacing(6);
    column->addLayout(row);

    // Larger fonts change how the texts wrap, so the card is measured again after they are set.
    ViewTheme::followTextScale(this, [this] {
        m_headline->setFont(ViewTheme::font(18, QFont::Bold));
        m_explanation->setFont(ViewTheme::font(15));
        layoutContent();
    });
}

FileExistDialog* FileExistDialog::show(QWidget* context, const QString& fileName, Completion<bool> done) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) return nullptr;
    // Only a callback that is set gets wrapped; an empty one stays empty, which answer() tests
    // for.
    auto* dialog = new FileExistDialog(host, fileName, done ? guarded<bool>(context, std::move(done)) : Completion<bool>{});
    dialog->open();
    return dialog;
}

QString FileExistDialog::headlineText() const { return m_headline->text(); }

void FileExistDialog::answer(bool replace) {
    // The callback is moved to a local before pop(), since closing may destroy the dialog; from
    // then on no member is touched.
    auto done = std::move(m_done);
    // A moved-from std::function has no specified content, so it is cleared explicitly and a
    // second call finds nothing to run.
    m_done = nullptr;
    pop();
    if (done) done(replace);
}

void FileExistDialog::layoutContent() {
    // The minimum of 200 applies before the cap: on a 220 px route, 220 - 32 = 188 is raised to
    // 200, and kCardWidth still limits the result.
    const int width = qMin(kCardWidth, qMax(200, this->width() - 32));
    m_card->setFixedWidth(width);
    // A long file name wraps and makes the card taller; the height has no cap.
    const int height = m_card->layout()->totalHeightForWidth(width);
    m_card->setFixedHeight(height);
    m_card->move((this->width() - width) / 2, (this->height() - height) / 2);
}
