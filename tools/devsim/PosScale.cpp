// The POS scale: request frames C3 04 <data> X C3 02 in, handshake byte and
// reply frames C3 04 <payload> K1 K2 C3 02 out.
#include "tools/devsim/Device.h"

namespace devsim {

namespace {

constexpr char kStart[] = "\xC3\x04";
constexpr char kEnd[] = "\xC3\x02";
constexpr char kEscape = '\xC3';
constexpr char kAck = 0x06;
constexpr char kRepeat = 0x0F;
// Far longer than any request; only a stream of noise gets there.
constexpr int kMaxPending = 64 * 1024;

char XorOf(QByteArrayView bytes)
{
    char x = 0;
    for (const char b : bytes)
        x ^= b;
    return x;
}

// Whether `body` (what lies between start and end) is data plus its check
// byte, the check doubled when it is C3.
bool IsDataAndCheck(QByteArrayView body)
{
    if (body.endsWith("\xC3\xC3"))
        return XorOf(body.chopped(2)) == kEscape;
    return !body.isEmpty() && body.back() != kEscape && XorOf(body.chopped(1)) == body.back();
}

class PosScale final : public Personality {
public:
    explicit PosScale(PosScaleOptions options) : options_(std::move(options)), badLeft_(options_.badReplies) {}

    void OnReceive(Device& device, const QByteArray& bytes, const Line& line) override
    {
        if (line != Line {options_.baud}) {
            // What came at the wrong rate is noise to the scale.
            heard_.clear();
            awaitingRepeat_ = false;
            if (!options_.wrongLineReply.isEmpty())
                device.Send(options_.wrongLineReply);
            return;
        }
        heard_ += bytes;
        while (TakeRequest())
            Answer(device);
        if (heard_.size() > kMaxPending)
            heard_.clear();
    }

private:
    // Removes the first complete request frame from heard_, with whatever
    // came before it (the program's 06 / 0F answers).
    bool TakeRequest()
    {
        const qsizetype start = heard_.indexOf(kStart);
        if (start < 0) {
            // Keep a last C3: it may be the first half of the next start.
            heard_ = heard_.endsWith(kEscape) ? QByteArray(1, kEscape) : QByteArray();
            return false;
        }
        // The data may itself hold C3 02: the frame ends at the first C3 02
        // whose preceding bytes check out.
        for (qsizetype end = heard_.indexOf(kEnd, start + 3); end >= 0; end = heard_.indexOf(kEnd, end + 1)) {
            const QByteArrayView body = QByteArrayView(heard_).sliced(start + 2, end - start - 2);
            if (IsDataAndCheck(body)) {
                heard_.remove(0, end + 2);
                return true;
            }
        }
        heard_.remove(0, start);
        return false;
    }

    void Answer(Device& device)
    {
        if (awaitingRepeat_) {
            awaitingRepeat_ = false;
            device.Send(kAck + Reply());
            return;
        }
        const char handshake = static_cast<char>(options_.handshake);
        if (options_.silentAfterHandshake || (handshake != kAck && handshake != kRepeat)) {
            device.Send(QByteArray(1, handshake));
            return;
        }
        if (handshake == kRepeat) {
            awaitingRepeat_ = true;
            device.Send(QByteArray(1, kRepeat));
            return;
        }
        // One write, so the reply arrives in one piece with its handshake.
        device.Send(kAck + Reply());
    }

    // Intact: K1 = XOR of the payload, K2 = 0. Damaged: K2 = 1, so the sum
    // is one more than the XOR.
    QByteArray Reply()
    {
        const bool damaged = badLeft_ > 0;
        if (damaged)
            --badLeft_;
        return kStart + options_.identity + XorOf(options_.identity) + char(damaged ? 1 : 0) + kEnd;
    }

    PosScaleOptions options_;
    int badLeft_;
    QByteArray heard_;
    bool awaitingRepeat_ = false;
};

}  // namespace

std::unique_ptr<Personality> MakePosScale(PosScaleOptions options)
{
    return std::make_unique<PosScale>(std::move(options));
}

}  // namespace devsim
