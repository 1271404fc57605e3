#pragma once
// An RFC 2217 server on 127.0.0.1 whose replies a test chooses: it takes
// the options the client asks for, then hands each COM-PORT-OPTION request
// to `answer`, which gives the value to reply with, or nothing for no
// reply; with `echo` it sends every data byte back. Clients are served one
// after another, as a port is opened again.
#include "tests/net/ComPortRequests.h"
#include "tests/net/LoopbackListener.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace nettest {

class Rfc2217ReplyServer {
public:
    using Answer = std::function<std::optional<Bytes>(std::uint8_t command, const Bytes& value)>;
    explicit Rfc2217ReplyServer(Answer answer, bool echo = false);
    ~Rfc2217ReplyServer();
    Rfc2217ReplyServer(const Rfc2217ReplyServer&) = delete;
    Rfc2217ReplyServer& operator=(const Rfc2217ReplyServer&) = delete;

    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(listener_.Port()); }
    // How many connections it accepted so far.
    int Connections() const { return connections_; }

    // Answers: the value asked for, a question with the line's value (a
    // server that does what it is asked); questions only; nothing at all.
    static std::optional<Bytes> Confirming(std::uint8_t command, const Bytes& value);
    static std::optional<Bytes> QuestionsOnly(std::uint8_t command, const Bytes& value);
    static std::optional<Bytes> Silent(std::uint8_t, const Bytes&) { return std::nullopt; }

private:
    void Run();

    Answer answer_;
    const bool echo_;
    LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace nettest
