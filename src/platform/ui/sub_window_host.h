#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

// The arguments of a sub-window process: "multi_window", its window id and
// a JSON text. A malformed id is refused; a malformed JSON text becomes an
// empty map (logged).
struct SubWindowArguments {
    int windowId = 0;
    QJsonObject arguments;

    // Parses the arguments after "multi_window"; nullopt with `error` set
    // when the window id is not a positive whole number.
    static std::optional<SubWindowArguments> parse(const QStringList& argumentsAfterRole, QString* error);
};

// Applies the main window's window operations ("setFrame", "center",
// "setTitle", "show", "close") to the top-level view of a sub-window.
class SubWindowHost : public QObject {
    Q_OBJECT
public:
    SubWindowHost(QWidget* window, QObject* parent = nullptr);

    void apply(const QString& command, const QJsonObject& arguments);

private:
    QPointer<QWidget> m_window;
};
