#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

// Where connection kinds come from ("wifi", "ethernet", "mobile", "other",
// or "none" when offline). The platform's is the default; tests inject theirs.
class ConnectivitySource {
public:
    virtual ~ConnectivitySource() = default;
    // Throws std::runtime_error when the platform cannot tell.
    virtual QStringList check() = 0;
    virtual void listen(std::function<void(const QStringList&)> onChange) = 0;
};

// The process-wide network flag: whether the last report held a
// connection, and a change callback for the WebSocket layer.
class ConnectivityManager {
public:
    static ConnectivityManager& getInstance();

    // Replaces the platform's source (tests); resets the state.
    void setSource(std::unique_ptr<ConnectivitySource> source);
    // The initial check, then every change for the life of the process.
    void initListen();
    void update(const QStringList& kinds);
    void setChangeCallback(std::function<void(bool)> callback) { m_onChange = std::move(callback); }

    bool isConnect() const { return m_isConnect; }
    const QStringList& lastReport() const { return m_last; }

private:
    ConnectivityManager();
    std::unique_ptr<ConnectivitySource> m_source;
    QStringList m_last{QStringLiteral("none")};
    std::function<void(bool)> m_onChange;
    bool m_isConnect = false;
};
