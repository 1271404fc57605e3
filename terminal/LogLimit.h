#pragma once
// How much received data the log keeps. Past its limit the log stops taking
// received chunks and says so until "Kasuj" empties it: the lines it holds
// stay exactly as they came, none is dropped from the front, and the
// program's own lines (exchanges, search results) are still written.
#include <QtGlobal>
#include <algorithm>

namespace terminal {

class LogLimit {
public:
    // A quarter of the machine's memory.
    static qint64 DefaultBytes();
    static constexpr qint64 kLeastBytes = qint64(1) << 20;

    qint64 Bytes() const { return bytes_; }
    void SetBytes(qint64 bytes) { bytes_ = std::max(bytes, kLeastBytes); }

    // True when a chunk of `more` bytes fits in a log that holds `held`.
    bool Admits(qint64 held, qint64 more) const { return !Reached() && held + more <= bytes_; }
    // A received chunk the log left out.
    void Refuse(qint64 bytes)
    {
        ++refusedChunks_;
        refusedBytes_ += bytes;
    }
    bool Reached() const { return refusedChunks_ > 0; }
    qint64 RefusedChunks() const { return refusedChunks_; }
    qint64 RefusedBytes() const { return refusedBytes_; }
    // The log was emptied: it takes chunks again.
    void Reset() { refusedChunks_ = refusedBytes_ = 0; }

private:
    qint64 bytes_ = DefaultBytes();
    qint64 refusedChunks_ = 0;
    qint64 refusedBytes_ = 0;
};

}  // namespace terminal
