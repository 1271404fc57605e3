#pragma once
// Ends the waits of an open early. A thread that opens and sets up a device
// for someone who may stop waiting for it (a port taking back a device that
// returned) runs under a CancelScope; the transports' waits on the way (a
// name lookup, connecting, a server's replies) come in slices of at most
// kCancelCheckMs and end as cancelled once its token asks them to stop.
#include <stop_token>

namespace serial::backend {

inline constexpr int kCancelCheckMs = 10;

class CancelScope {
public:
    explicit CancelScope(std::stop_token token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::stop_token token_;
    const std::stop_token* outer_;
};

// True when the work under way on this thread has been cancelled.
bool CancelRequested();
// True when the work under way on this thread runs under a CancelScope:
// its waits then come in slices of at most kCancelCheckMs.
bool CancelScopeActive();

}  // namespace serial::backend
