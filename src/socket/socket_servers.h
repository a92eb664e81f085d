#pragma once

#include <QString>
#include <functional>

class SocketManagerUtil;

// Starts, restarts and closes the process's WebSocket channel for the rest
// of the system.
class SocketServers {
public:
    // Determines the device id, starts the channel with the run
    // environment's address and the stored token, and makes every change of
    // the connectivity watch announce "netRecover".
    static void initScoket();
    // Reconnects after the network came back: the process's channel unless
    // another one is given.
    static void connectScoket();
    static void connectScoket(SocketManagerUtil& channel);
    static void closeSocket();
    // The device id: the stored "WEBSCOKET_ID", else the platform's hardware
    // address, else a new ULID followed by the user's namespace; stored and
    // kept as the process's device id.
    static QString getDeviceId();

    // Seams for the platform and the user record.
    static void setHardwareAddressSource(std::function<QString()> source);
    static void setNameSpaceSource(std::function<QString()> source);
};
