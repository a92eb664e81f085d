#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class DevServer;

// The AI polish of a voice transcript on the development server. "polish"
// {"unique_id", "result", "category"} answers 200 with the polished text as
// the reply's content: the text trimmed, with "（润色）" added. A request
// without "unique_id" is refused (400).
//
// Control route: POST /__control/polish {fail_code, empty} (each when
// given): a fail_code other than 0 refuses every polish with that code;
// empty true answers 200 with an empty content.
class DevPolish : public QObject {
    Q_OBJECT
public:
    static inline const QString kMark = QStringLiteral("（润色）");

    explicit DevPolish(DevServer& server, QObject* parent = nullptr);

    static QString polished(const QString& text);
    // The answer to one request's frame, as the channel gets it.
    QJsonObject onPolish(const QJsonObject& frame) const;
    void setFailCode(int code) { m_failCode = code; }
    void setEmpty(bool empty) { m_empty = empty; }
    int requests() const { return m_requests; }

private:
    int m_failCode = 0;
    bool m_empty = false;
    mutable int m_requests = 0;
};
