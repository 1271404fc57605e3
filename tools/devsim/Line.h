#pragma once
// A serial line's character settings: what the program has put on the
// slave (read from the master), or what a simulated scale sends with.

namespace devsim {

// A pty keeps 8 data bits and no parity whatever the program sets: read from
// the master, only the rate and the stop bits tell one setting from another.
struct Line {
    int baud = 0;
    int dataBits = 8;
    char parity = 'N';  // N, O, E, M, S
    int stopBits = 1;   // 1 or 2
    bool operator==(const Line&) const = default;
};

}  // namespace devsim
