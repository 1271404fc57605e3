#pragma once
// What the interactive port hands to the subscribers of received data: one
// chunk as its receive handler read it, and when each piece of it came.
#include <QByteArray>
#include <QDateTime>
#include <vector>

namespace serial {

// Bytes that came off the line together, as the notification thread took
// them from the driver in one read.
struct ReceivedPiece {
    qsizetype offset = 0;  // of its first byte in the chunk
    QDateTime arrival;     // when that read took it
    bool operator==(const ReceivedPiece&) const = default;
};

// Received NUL bytes are already dropped (the port's design). The pieces are
// in order and cover the bytes; a chunk read when nothing was waiting has
// neither.
struct ReceivedChunk {
    QByteArray bytes;
    std::vector<ReceivedPiece> pieces;
};

}  // namespace serial
