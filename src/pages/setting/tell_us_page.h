#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class AppRouter;
class QPlainTextEdit;
class QPushButton;

// The feedback page: a free text sent to the service with "提交". On success
// the page goes back to the settings page; on failure the text stays.
class TellUsPage : public QWidget {
    Q_OBJECT
public:
    explicit TellUsPage(AppRouter* router, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return m_field; }
    QPushButton* submitButton() const { return m_submit; }
    void submit();

    // The request body of one feedback text, as typed (blanks are content too).
    static QJsonObject feedbackBody(const QString& text);

private:
    QPointer<AppRouter> m_router;
    QPlainTextEdit* m_field;
    QPushButton* m_submit;
};
