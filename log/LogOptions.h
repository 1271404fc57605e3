#pragma once
// How the log shows its lines: received bytes as hex pairs, and each line
// after the time it came.
namespace logdoc {

struct LogOptions {
    bool hex = false;
    bool timestamps = false;
    bool operator==(const LogOptions&) const = default;
};

}  // namespace logdoc
