#pragma once
// The personalities a simulated device can play, and their options.
#include "tools/devsim/StreamingScale.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace devsim {

class Personality;

// The rate a device puts on its slave when it is created. The program's open
// discards whatever was waiting and configures the line right after, so the
// first rate other than this one means "the program is listening": the
// streamer and the vanishing device start sending then.
constexpr int kIdleBaud = 50;

// Paced sending goes on whether anyone reads or not, as a real device's
// does; what finds this much still unread is lost, as a UART's receiver
// overruns. Seconds of backlog at the rates the program is tried with.
constexpr long long kMostUnread = 256 * 1024;

// Never answers.
std::unique_ptr<Personality> MakeSilent();
// Sends each received chunk straight back.
std::unique_ptr<Personality> MakeEcho();

// Sends `total` bytes from `pattern` repeated (a negative total: without end;
// an empty pattern: nothing)
// at `bytesPerSecond` (0: as fast as the pty takes them), starting once the
// line's rate is no longer kIdleBaud.
std::unique_ptr<Personality> MakeStreamer(QByteArray pattern, long long total, int bytesPerSecond);
// Sends `beforeVanish` bytes of `pattern` (same start as the streamer), waits
// until the program has read them (at most 2 s) and closes the master.
std::unique_ptr<Personality> MakeVanishing(QByteArray pattern, long long beforeVanish);

// ENQ (05) -> ACK (06), or NAK (15) when `nak`; DC1 (11) -> STX dc1Text ETX;
// DC2 (12) -> STX dc2Text ETX. Answers at any line settings.
std::unique_ptr<Personality> MakeEnquiry(bool nak = false, QByteArray dc1Text = "DC1 OK",
                                         QByteArray dc2Text = "DC2 OK");

// A POS scale. It answers only while the line is at `baud`, 8N1 (on a pty
// that means the rate and one stop bit, see Line); at any other setting it
// answers each received chunk with `wrongLineReply` (nothing when empty), as
// a device hearing bytes at the wrong rate would.
struct PosScaleOptions {
    int baud = 9600;
    // First byte after a request frame: 06 sends the reply frame in the same
    // write; 0F waits for the request again, then sends 06 and the reply;
    // any other value is sent alone and nothing follows.
    unsigned char handshake = 0x06;
    QByteArray identity = "ZORVALT-POS-SCALE-01";  // the reply frame's payload
    int badReplies = 0;  // the first replies sent with check bytes that do not match
    bool silentAfterHandshake = false;  // each request gets the handshake byte alone
    QByteArray wrongLineReply;
};
std::unique_ptr<Personality> MakePosScale(PosScaleOptions options = {});

// A scale with a text command: every line received (bytes up to and including
// CR) is answered, only while the line is at `baud`, 8N1.
struct TextScaleOptions {
    enum class Mode {
        ReplyLine,     // reply + CR
        Echo,          // every byte received is sent back at once
        ReplyWithoutCr // reply alone
    };
    int baud = 9600;
    QByteArray reply = "12345";
    Mode mode = Mode::ReplyLine;
    QByteArray wrongLineReply;  // as for the POS scale
};
std::unique_ptr<Personality> MakeTextScale(TextScaleOptions options = {});

// A scale that streams its weight (StreamingScale) from the moment the
// program configures the line, read as a receiver at the line's settings
// would read it. A pty shows the rate and stop bits only, so a scale that
// sends 7 data bits with parity arrives as an 8N1 receiver reads it. With
// `loads`, every `loadEveryMs` the next one is placed on the scale, in turn.
std::unique_ptr<Personality> MakeStreamingScale(StreamingScaleOptions options, std::vector<long long> loads = {},
                                                int loadEveryMs = 5000);

}  // namespace devsim
