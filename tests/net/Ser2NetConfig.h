#pragma once
// The ser2net 4.x configuration of the network tests: one Telnet RFC 2217
// connection and one raw TCP connection on the loopback interface, each in
// front of its own pseudo-terminal.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace nettest {

struct Ser2NetConnection {
    bool rfc2217 = false;  // Telnet with the COM-PORT-OPTION, else raw TCP
    std::uint16_t port = 0;
    QString device;
};

QByteArray Ser2NetConfiguration(const std::vector<Ser2NetConnection>& connections);

// `count` distinct TCP ports on 127.0.0.1 that were free a moment ago.
std::vector<std::uint16_t> FreeLoopbackPorts(int count);

// True once a socket listens on 127.0.0.1:port (read from /proc/net/tcp,
// so checking opens no connection and no device behind it).
bool IsListening(std::uint16_t port);

}  // namespace nettest
