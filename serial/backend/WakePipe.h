#pragma once
// The wait of a descriptor-backed device (a terminal, a socket): for input
// on its descriptor, or for a Wake from another thread, whichever comes
// first, within a limit and whatever signals arrive meanwhile.
namespace serial::backend {

class WakePipe {
public:
    enum class Ready { Readable, Woken, TimedOut };

    // A pipe that cannot be made leaves Failure() the system's error.
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    int Failure() const { return failure_; }

    // Waits up to limitMs (0: no wait) for `fd` to be readable or hung up,
    // or for Wake. A negative fd waits for Wake only. Readable wins over a
    // Wake that came at the same time; a Wake is used up when it is seen.
    Ready Wait(int fd, int limitMs);
    // May be called from any thread.
    void Wake();

private:
    int ends_[2] = {-1, -1};
    int failure_ = 0;
};

}  // namespace serial::backend
