#pragma once
// A private port map with simulated devices, for the probe exchanges and
// searches; Qt Core only, so suites without a window use it too.
#include "serial/SerialLink.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tools/devsim/Device.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace probetest {

// The identity request as it goes out on the line.
inline const QByteArray kIdentityFrame = QByteArray::fromHex("C304000101C302");
inline const QByteArray kRendoCommand = QByteArrayLiteral("r00E71,01\r");

class ProbeBench : public testing::Test {
protected:
    devsim::Device& Attach(const QString& comName, std::unique_ptr<devsim::Personality> personality)
    {
        devices_.push_back(std::make_unique<devsim::Device>(env.PortsDir(), comName, std::move(personality)));
        return *devices_.back();
    }

    // Removes every device from the port map.
    void DetachAll() { devices_.clear(); }

    // Received() once `expected` bytes came (or after a bounded wait).
    static QByteArray ReceivedOnce(const devsim::Device& device, const QByteArray& expected)
    {
        device.WaitReceived(static_cast<int>(expected.size()), 2000);
        return device.Received();
    }

    testsupport::IsolatedEnvironment env;

private:
    std::vector<std::unique_ptr<devsim::Device>> devices_;
};

// The rates a device's line was set to, in the order first set.
inline std::vector<int> RatesTried(const devsim::Device& device)
{
    std::vector<int> rates = device.RatesSeen();
    std::erase(rates, devsim::kIdleBaud);
    return rates;
}

// A row of a table of cases; the name titles the case and its printout.
struct NamedCase {
    const char* name;
};

template <typename Case>
    requires std::is_base_of_v<NamedCase, Case>
void PrintTo(const Case& row, std::ostream* os)
{
    *os << row.name;
}

// Names a parameterised case after its `name` field.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const { return info.param.name; }
};

// A probe or form whose link cannot be created, as when memory runs out. The
// message is longer than 20 bytes: taken for a reply it would pass for an
// identity.
inline constexpr const char* kNoLinkMessage = "no memory left for another serial link";

template <typename Probe>
class WithoutLinks : public Probe {
public:
    using Probe::Probe;

protected:
    std::unique_ptr<serial::SerialLink> NewLink() override { throw std::runtime_error(kNoLinkMessage); }
};

}  // namespace probetest
