#include "RendoProbe.h"

namespace probes {
namespace {

constexpr int kIdentifyCommand = 3697;
constexpr std::uint8_t kIdentifyMinLength = 6;

}  // namespace

RendoProbe::RendoProbe(ProbeObserver& observer) : Probe(observer, FirstAttempt::Always) {}

QByteArray RendoProbe::RendoRequest(const QByteArray& query, std::uint8_t minLength)
{
    if (!EnsureLink() || !Link->WaitWritable(250))
        return {};
    Link->PutText(query);
    if (Link->LastErrorCode() != serial::SerialLink::OK) {
        ReportLinkError();
        return {};
    }
    if (!Link->WaitReadable(500))
        return {};
    QByteArray reply = Link->TakeUntil(600, QByteArrayLiteral("\r"), kMaxReplyBytes, kMaxReplyMs);
    if (reply.size() < minLength - 1) {
        // A short line may be the start of a longer answer: take what follows.
        Link->WaitReadable(250);
        reply += Link->TakeCount(Link->PendingCount(), 100);
    }
    // Whatever is left would be read as the start of the next reply.
    Link->TakeCount(Link->PendingCount(), 100);
    return reply;
}

QByteArray RendoProbe::RendoIdentify()
{
    const QByteArray command = 'r' + QByteArray::number(kIdentifyCommand, 16).toUpper().rightJustified(5, '0') + ",01\r";
    return RendoRequest(command, kIdentifyMinLength);
}

}  // namespace probes
