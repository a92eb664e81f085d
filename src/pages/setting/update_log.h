#pragma once

#include <QJsonValue>
#include <QList>
#include <optional>
#include <QString>
#include <QWidget>

class QVBoxLayout;

// One version of the change log.
struct UpdataLogInfo {
    QString version;
    QString changeLog;
};

// A titled box: a small green dot and the title, the text under it.
class InfoPanel : public QWidget {
    Q_OBJECT
public:
    InfoPanel(const QString& title, const QString& text, int width, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString text() const { return m_text; }

private:
    QString m_title;
    QString m_text;
};

// The change log of all versions. The list is kept for the process and
// fetched again only when it is empty or an update is on offer.
class UpdateLog : public QWidget {
    Q_OBJECT
public:
    explicit UpdateLog(QWidget* parent = nullptr);

    // The process-wide change log, empty at start.
    static QList<UpdataLogInfo>& infoList();
    // The panel text of one change log: one "○" line per sentence.
    static QString changeLogText(const QString& changeLog);
    // Reads the reply of the version list; nullopt when it is not a list.
    static std::optional<QList<UpdataLogInfo>> parseList(const QJsonValue& data);

    QList<InfoPanel*> panels() const;

Q_SIGNALS:
    // A fetch of the list ended, whatever its result.
    void fetched();

private:
    void getSysVersionInfo();
    void rebuild();

    QWidget* m_column;
    QVBoxLayout* m_rows;
};
