/*
 * Sends one line and gathers received pieces until a newline completes the reply, all reading
 * under one deadline. Bytes after that newline stay in `pending_` for the next call.
 */
#include "tests/contract/LineSocket.h"

#include <chrono>

namespace contract {

std::optional<std::string> LineSocket::Ask(const std::string& line, int limitMs)
{
    if (!socket_.SendAll(line + "\n"))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string reply = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return reply;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        // An empty piece adds nothing; the next turn then finds the time used up.
        const auto some = socket_.ReceiveSome(static_cast<int>(left));
        if (!some)
            return std::nullopt;
        pending_ += *some;
    }
}

}  // namespace contract
