#pragma once
// The contract tests' hold on the far end of their ports (FarEndServer.h):
// the server named by ZORVALT_FAR_END (its loopback port), or, where the
// tests run natively, one started in this process.
#include "tests/contract/LineSocket.h"

#include <cstdint>
#include <string>

namespace contract {

// The line a device holds, as the far end reads it.
struct FarLine {
    long rate = 0;
    bool twoStopBits = false;
    bool rtsCts = false;
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    bool operator==(const FarLine&) const = default;
};

class FarEnd {
public:
    // Throws when there is no far end to reach.
    static FarEnd& Get();

    // A new device in `slot`; its port name.
    std::string Fresh(int slot);
    // The port name of `slot`, where nothing may be.
    std::string NameOf(int slot);
    void Send(int slot, const std::string& bytes);
    // What the program wrote, up to `count` bytes, within limitMs.
    std::string Receive(int slot, std::size_t count, int limitMs);
    FarLine Line(int slot);
    // The device goes away, as a pulled adapter does.
    void Vanish(int slot);

private:
    explicit FarEnd(std::uint16_t port) : socket_(port) {}
    std::string Ask(const std::string& request, int limitMs = 5000);

    LineSocket socket_;
};

// Where the platform can, starts a far end in this process; its port, or 0.
std::uint16_t StartLocalFarEnd();

}  // namespace contract
