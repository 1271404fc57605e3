/*
 * Prepares a ser2net run and checks on it: picks free ports, writes the YAML text for them and
 * tells from the kernel's socket table when a port is open.
 */
#include "tests/net/Ser2NetConfig.h"

#include <QFile>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

QByteArray Ser2NetConfiguration(const std::vector<Ser2NetConnection>& connections)
{
    QByteArray yaml = "%YAML 1.1\n---\n";
    int n = 0;
    for (const Ser2NetConnection& c : connections) {
        // No "local": ser2net drives the modem lines, which the preloaded
        // stand-in answers for the pty.
        yaml += "connection: &con" + QByteArray::number(++n) + "\n";
        yaml += "  accepter: " + QByteArray(c.rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") + "127.0.0.1," +
                QByteArray::number(c.port) + "\n";
        yaml += "  connector: serialdev," + c.device.toUtf8() + ",9600n81\n";
        yaml += "  options:\n    kickolduser: true\n";
    }
    return yaml;
}

std::vector<std::uint16_t> FreeLoopbackPorts(int count)
{
    std::vector<int> sockets;
    std::vector<std::uint16_t> ports;
    // Port zero lets the kernel choose. On a failure the loop ends, so the result can be shorter
    // than `count`.
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            if (fd >= 0)
                close(fd);
            break;
        }
        sockets.push_back(fd);
        ports.push_back(ntohs(addr.sin_port));
    }
    // Closed only after the last pick; a socket closed earlier could have its port handed out
    // again.
    for (const int fd : sockets)
        close(fd);
    return ports;
}

bool IsListening(std::uint16_t port)
{
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // "  0: 0100007F:1F90 00000000:0000 0A ...": local address, remote, state.
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        // Collapsing the padding puts the local address at index 1 and the state at index 3.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // 0A is the listen state. Port 8080 is looked up as 0100007F:1F90; a listener on all
        // addresses does not match.
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

}  // namespace nettest
