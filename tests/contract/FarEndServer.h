#pragma once
// The far end of the backend's contract tests, on Linux: numbered slots,
// each a pseudo-terminal whose slave is linked as `linkDir`/comN, driven by
// one client over a loopback TCP connection with a line protocol:
//   FRESH n         a new pty in slot n (the old one closed) -> OK <port name>
//   NAME n          the port name of slot n, creating nothing -> OK <name>
//   SEND n <hex>    the bytes to the device                   -> OK
//   RECV n <count> <ms>  what the device wrote, up to count, within ms -> OK <hex>
//   LINE n          the line the device holds: rate, two stop bits,
//                   RTS/CTS, XON/XOFF out, in                 -> OK 9600 0 0 0 0
//   VANISH n        the pty closed and its link removed (a pulled adapter) -> OK
// Port names are `namePrefix`N: the link path natively, \\.\COMN under Wine,
// whose dosdevices/comN links these are.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace contract {

class FarEndServer {
public:
    // Listens on 127.0.0.1 (an ephemeral port); throws when it cannot.
    FarEndServer(std::string linkDir, std::string namePrefix);
    ~FarEndServer();
    FarEndServer(const FarEndServer&) = delete;
    FarEndServer& operator=(const FarEndServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // Serves clients one after the other until Stop.
    void Run();
    void Stop() { stop_ = true; }

private:
    struct Slot {
        int master = -1;
        int slave = -1;  // keeps the line's settings readable
    };
    void Serve(int client);
    std::string Handle(const std::string& request);
    void Close(int slot);
    std::string LinkOf(int slot) const;

    std::string linkDir_;
    std::string namePrefix_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::map<int, Slot> slots_;
};

}  // namespace contract
