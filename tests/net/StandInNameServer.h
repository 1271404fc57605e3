#pragma once
// A name server of the test's own behind the resolver seam. Each question
// is counted and held until Answer; then it answers 127.0.0.1 at each of
// `ports` (at the asked port when there are none) or fails with the given
// error. Loopback only. One at a time.
#include "serial/backend/NameResolverForTests_posix.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace nettest {

class StandInNameServer {
public:
    explicit StandInNameServer(std::vector<std::uint16_t> ports = {}) : ports_(std::move(ports))
    {
        Current() = this;
        serial::backend::SetNameResolverForTests(Resolve);
    }
    // Held questions are answered first: no lookup thread is left waiting
    // on a server that is gone.
    ~StandInNameServer()
    {
        Answer(EAI_NONAME);
        serial::backend::SetNameResolverForTests(nullptr);
    }
    StandInNameServer(const StandInNameServer&) = delete;
    StandInNameServer& operator=(const StandInNameServer&) = delete;

    // Answers the held questions and every later one: 0 with the addresses,
    // else the error (EAI_AGAIN: the server let the question time out).
    void Answer(int result)
    {
        std::lock_guard lock(mutex_);
        result_ = result;
        answering_ = true;
        answered_.notify_all();
    }
    int Calls() const { return calls_; }

private:
    static StandInNameServer*& Current()
    {
        static StandInNameServer* current = nullptr;
        return current;
    }

    static int Resolve(const std::string&, std::uint16_t port, std::vector<serial::backend::SocketAddress>* out)
    {
        StandInNameServer& self = *Current();
        ++self.calls_;
        std::unique_lock lock(self.mutex_);
        self.answered_.wait(lock, [&] { return self.answering_; });
        if (self.result_ != 0)
            return self.result_;
        for (const std::uint16_t p : self.ports_.empty() ? std::vector<std::uint16_t>{port} : self.ports_) {
            serial::backend::SocketAddress address;
            auto& four = reinterpret_cast<sockaddr_in&>(address.address);
            four.sin_family = AF_INET;
            four.sin_port = htons(p);
            four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.length = sizeof four;
            out->push_back(address);
        }
        return 0;
    }

    const std::vector<std::uint16_t> ports_;
    std::mutex mutex_;
    std::condition_variable answered_;
    bool answering_ = false;
    int result_ = 0;
    std::atomic<int> calls_{0};
};

}  // namespace nettest
