#pragma once
// What zorvalt-probe tells a script by its exit status.
namespace probecli {

enum class ExitCode {
    Found = 0,        // a scale found, a port listed, readings read
    NothingFound = 1,
    Usage = 2,        // a command line it does not take
    PortError = 3,    // a port failed while it was used
};

inline int StatusOf(ExitCode code) { return static_cast<int>(code); }

}  // namespace probecli
