#pragma once
// Blocking work that Ctrl-C (or `kill`, or a logout) calls off at once.
#include <functional>

namespace probecli {

// Runs `work` on a thread of its own under a cancel scope, while this
// thread's event loop waits for it to end or for a stop signal. On a signal
// the work is called off (its serial waits end within a slice) and waited
// for, so every link it made is closed and its line given back. True when
// the work ran to its end uncalled-off.
bool RunInterruptible(const std::function<void()>& work);

}  // namespace probecli
