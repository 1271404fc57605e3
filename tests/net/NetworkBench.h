#pragma once
// One simulated device behind ser2net's RFC 2217 port, and the port-map
// entries that reach it: a COM name linked to the network name, or (for a
// comparison) straight to the pty. The device's own link lives in a
// directory of its own, so a search over the port map sees only the entries
// a test makes.
#include "tests/net/Ser2NetServer.h"
#include "tests/support/PortMap.h"
#include "tools/devsim/Device.h"

#include <QTemporaryDir>
#include <memory>

namespace nettest {

class NetworkBench {
public:
    explicit NetworkBench(std::unique_ptr<devsim::Personality> personality)
        : device_(devices_.path(), QStringLiteral("COM1"), std::move(personality)),
          port_(FreeLoopbackPorts(1).at(0)),
          server_({{true, port_, device_.SlavePath()}})
    {
    }

    devsim::Device& Device() { return device_; }
    Ser2NetServer& Server() { return server_; }
    QString Error() const { return server_.Error(); }
    QString NetworkName() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port_); }

    // Makes `comName` in `portsDir` a link to the network name, or to the
    // pty itself; an entry of that name that was there goes.
    bool MapOverNetwork(const QString& portsDir, const QString& comName) const
    {
        return testsupport::MapPort(portsDir, comName, NetworkName());
    }
    bool MapLocally(const QString& portsDir, const QString& comName) const
    {
        return testsupport::MapPort(portsDir, comName, device_.SlavePath());
    }

private:

    QTemporaryDir devices_;
    devsim::Device device_;
    std::uint16_t port_;
    Ser2NetServer server_;
};

}  // namespace nettest
