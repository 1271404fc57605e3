#include "Rendo_Rs232.h"

#include "ScaleSearch.h"

#include <array>

namespace probes {
namespace {

constexpr int kIdentifyCommand = 3697;
constexpr std::uint8_t kIdentifyMinLength = 6;
constexpr std::array kBauds{2400, 4800, 9600, 19200, 38400, 57600};

}  // namespace

QByteArray TFrmRendoScale::RendoRequest(const QByteArray& query, std::uint8_t minLength)
{
    if (!EnsureLink() || !Link->WaitWritable(250))
        return {};
    Link->PutText(query);
    if (Link->LastErrorCode() != serial::SerialLink::OK) {
        ShowLinkError();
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

QByteArray TFrmRendoScale::RendoIdentify()
{
    const QByteArray command = 'r' + QByteArray::number(kIdentifyCommand, 16).toUpper().rightJustified(5, '0') + ",01\r";
    return RendoRequest(command, kIdentifyMinLength);
}

QByteArray TFrmRendoScale::SearchScalePort()
{
    return probes::SearchScalePort(*this, {[this] { return RendoIdentify(); }, true, kBauds});
}

}  // namespace probes
