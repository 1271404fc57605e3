#pragma once
// How the log shows its lines: received bytes as hex pairs, each line after
// the time it came, and received bytes one line per frame instead of one
// line per read (LogFrames.h).
namespace logdoc {

struct LogOptions {
    bool hex = false;
    bool timestamps = false;
    bool split = false;
    bool operator==(const LogOptions&) const = default;
};

}  // namespace logdoc
