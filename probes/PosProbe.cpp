/*
 * Runs one request as a handshake, a framed reply and an acknowledgement, repeating the whole
 * exchange while the reply fails its check. Tag carries the repeat count through the recursive
 * calls, and the link's error code is read straight after a transfer.
 */
#include "PosProbe.h"

#include "PosCodec.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace probes {
namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kRepeat = 0x0F;
constexpr int kLastRepeatTag = 4;

}  // namespace

PosProbe::PosProbe(ProbeObserver& observer) : Probe(observer, FirstAttempt::OnOpenLink) {}

QByteArray PosProbe::PosRequest(const QByteArray& data)
{
    if (!EnsureLink() || !Link->WaitWritable(250))
        return {};
    Link->PutText(PosBuildFrame(data));
    if (Link->LastErrorCode() != serial::SerialLink::OK) {
        ReportLinkError();
        return {};
    }
    if (!Link->WaitReadable(500))
        return {};
    const std::uint8_t handshake = Link->TakeByte(50);
    if (Link->LastErrorCode() != serial::SerialLink::OK) {
        ReportLinkError();
        return {};
    }
    if (handshake == kRepeat) {
        // The scale asks for the request again; its second handshake byte
        // carries nothing we act on.
        if (!Link->WaitWritable(150))
            return {};
        Link->PutText(PosBuildFrame(data));
        if (!Link->WaitReadable(200))
            return {};
        Link->TakeByte(100);
    } else if (handshake != kAck) {
        return {};
    }

    const QByteArray reply = ReceiveReply();
    if (PosCheckReply(reply)) {
        Link->PutByte(kAck);
        return reply;
    }
    Link->PutByte(kRepeat);
    // Tag runs from 0 to 4, so the fifth failed reply is returned unverified instead of being
    // requested again.
    if (Tag >= kLastRepeatTag) {
        Tag = 0;
        return reply;
    }
    ++Tag;
    const QByteArray repeated = PosRequest(data);
    // The nested run may have returned early, without an answer, and left Tag raised.
    Tag = 0;
    return repeated;
}

QByteArray PosProbe::ReceiveReply()
{
    QByteArray reply;
    QElapsedTimer receiving;
    receiving.start();
    const auto takePending = [&](int limitMs) {
        // Caps the request at the room left: with 4000 bytes held, at most 96 more are asked for.
        const int room = kMaxReplyBytes - static_cast<int>(reply.size());
        reply += Link->TakeCount(std::min(Link->PendingCount(), room), limitMs);
    };
    // A reply past its bounds ends as if the device had fallen silent.
    const auto moreComes = [&] {
        return reply.size() < kMaxReplyBytes && !receiving.hasExpired(kMaxReplyMs) && Link->WaitReadable(200);
    };

    takePending(100);
    while (!reply.endsWith("\xC3\x02")) {
        if (!moreComes())
            break;
        takePending(500);
        // This ending also satisfies the loop condition, so the loop finishes here without the
        // pause.
        if (reply.endsWith("\xC3\xC3\x02"))
            continue;
        // C3 02 may also occur inside the data, so a frame that looks finished gets a pause and
        // one more wait before silence ends it.
        QThread::msleep(150);
        if (!moreComes())
            break;
        takePending(500);
    }
    return reply;
}

QByteArray PosProbe::PosIdentify()
{
    // The literal keeps its leading zero byte; the frame sent is C3 04 00 01 01 C3 02.
    const QByteArray reply = PosRequest(QByteArrayLiteral("\x00\x01"));
    if (reply.size() <= 20)
        return {};
    // Drops two leading bytes, the check pair and two trailing bytes: 21 bytes yield 15.
    return reply.sliced(2, reply.size() - 6);
}

}  // namespace probes
