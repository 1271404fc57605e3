#pragma once
// Connecting to the first of a host's addresses that answers (RFC 8305):
// one attempt at a time, the next after kAttemptDelay without an answer or
// at once when one fails, each kept until the deadline; the first to
// connect wins and the others are closed. The platform's socket calls come
// from `Attempts`:
//   using Socket; static constexpr Socket kNone;
//   int timedOut, cancelled, unreachable;        // its error numbers
//   Socket Start(const SocketAddress&, bool* connected, int* error);
//                                                // kNone when it failed at once
//   void Add(Socket); bool Empty() const;        // the connects in progress
//   bool Room() const;                           // room for one more
//   bool Wait(int limitMs, Ended ended, int* error);
//                                                // ended(socket, result) for each that
//                                                // ended (result 0: connected, less
//                                                // than 0: failed without a number),
//                                                // taken out; false when the wait failed
//   void Close(Socket); void CloseAll();
//   void Tune(Socket);                           // the winner's options
#include "serial/backend/Cancellation.h"
#include "serial/backend/Deadline.h"
#include "serial/backend/NameLookup.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace serial::backend {

template <class Attempts>
typename Attempts::Socket ConnectFirstToAnswer(Attempts& attempts, const std::vector<SocketAddress>& addresses,
                                               std::chrono::steady_clock::time_point deadline, int* error)
{
    using Clock = std::chrono::steady_clock;
    using Socket = typename Attempts::Socket;
    std::size_t next = 0;
    auto nextStart = Clock::now();
    Socket winner = Attempts::kNone;
    *error = attempts.unreachable;
    while (winner == Attempts::kNone) {
        if (CancelRequested()) {
            *error = attempts.cancelled;
            break;
        }
        if (Clock::now() >= deadline) {
            *error = attempts.timedOut;
            break;
        }
        if (next < addresses.size() && attempts.Room() && (attempts.Empty() || Clock::now() >= nextStart)) {
            bool connected = false;
            const Socket s = attempts.Start(addresses[next++], &connected, error);
            if (connected) {
                winner = s;
            } else if (s != Attempts::kNone) {
                attempts.Add(s);
                nextStart = Clock::now() + kAttemptDelay;
            }
            continue;
        }
        if (attempts.Empty())
            break;  // every address failed
        const auto wakeAt = next < addresses.size() ? std::min(nextStart, deadline) : deadline;
        const bool waited = attempts.Wait(std::min(RemainingMs(wakeAt), kCancelCheckMs), [&](Socket s, int result) {
            if (result == 0 && winner == Attempts::kNone) {
                winner = s;
            } else {
                *error = result > 0 ? result : *error;
                attempts.Close(s);
                nextStart = Clock::now();  // a failed attempt hands over at once
            }
        }, error);
        if (!waited)
            break;
    }
    attempts.CloseAll();
    if (winner != Attempts::kNone)
        attempts.Tune(winner);
    return winner;
}

}  // namespace serial::backend
