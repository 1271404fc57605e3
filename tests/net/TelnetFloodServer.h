#pragma once
// A Telnet server on 127.0.0.1 that sends commands and never a data byte,
// without end, for one client. With `agree` it first takes the options the
// client asks for and answers each COM-PORT-OPTION request with the value
// asked for, until Flood(); without, it floods at once. The flood is
// `prefix` once, then `repeat` over and over, as fast as the client reads;
// what the client sends is read all along.
#include "tests/net/ComPortRequests.h"
#include "tests/net/LoopbackListener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace nettest {

struct TelnetFlood {
    std::string name;
    Bytes prefix;
    Bytes repeat;
};

// IAC NOP; WILL, WONT, DO and DONT of every option the client does not ask
// for; a subnegotiation that never ends.
std::vector<TelnetFlood> TelnetFloods();

class TelnetFloodServer {
public:
    TelnetFloodServer(TelnetFlood flood, bool agree);
    ~TelnetFloodServer();
    TelnetFloodServer(const TelnetFloodServer&) = delete;
    TelnetFloodServer& operator=(const TelnetFloodServer&) = delete;

    std::uint16_t Port() const { return listener_.Port(); }
    std::string Rfc2217Name() const { return "rfc2217://127.0.0.1:" + std::to_string(Port()); }
    void Flood() { flooding_ = true; }
    // Stops sending and reading (within about 50 ms); the connection stays.
    void Stop();
    // What the client sent so far (its first 64 KiB).
    Bytes Received() const;
    // The server's thread (known before it accepts the client).
    pid_t ThreadId() const { return threadId_; }

private:
    void Run();
    void AnswerRequests(int fd, const std::uint8_t* bytes, std::size_t size);

    TelnetFlood flood_;
    const bool agree_;
    LoopbackListener listener_;
    std::atomic<bool> flooding_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Bytes received_;
    ComPortRequestReader requests_;
    std::atomic<pid_t> threadId_{0};
    std::thread thread_;
};

}  // namespace nettest
