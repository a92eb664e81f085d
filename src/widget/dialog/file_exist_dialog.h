#pragma once

#include "utils/async.h"
#include "widget/overlay_host.h"

class QLabel;
class TextButton;

// The question asked before a saved file replaces an existing one. It closes
// only through its buttons: "取消" answers false, "替换" answers true.
class FileExistDialog : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 400;

    FileExistDialog(OverlayHost* host, const QString& fileName, Completion<bool> done);

    // Asks over the window of `context`; the answer is dropped when
    // `context` is gone first. nullptr when it has no overlay.
    static FileExistDialog* show(QWidget* context, const QString& fileName, Completion<bool> done);

    static QString headline(const QString& fileName);
    QString headlineText() const;
    TextButton* cancelButton() const { return m_cancel; }
    TextButton* replaceButton() const { return m_replace; }
    QWidget* card() const { return m_card; }

protected:
    void layoutContent() override;

private:
    void answer(bool replace);

    Completion<bool> m_done;
    QWidget* m_card;
    QLabel* m_headline;
    QLabel* m_explanation;
    TextButton* m_cancel;
    TextButton* m_replace;
};
