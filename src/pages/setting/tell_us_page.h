#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class AppRouter;
class QPlainTextEdit;
class QPushButton;

// The feedback page: a free text sent to the service with "提交". On success
// the page goes back to the settings page; on any failure the text stays and
// the user is told "提交失败，请稍后重试".
class TellUsPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFailedText = QStringLiteral("提交失败，请稍后重试");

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
