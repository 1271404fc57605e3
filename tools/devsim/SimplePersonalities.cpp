// Devices that answer byte by byte: silent, echo, enquiry/acknowledge.
#include "tools/devsim/Device.h"

namespace devsim {

namespace {

class Echo final : public Personality {
public:
    // The line is ignored, so the echo comes back at any rate.
    void OnReceive(Device& device, const QByteArray& bytes, const Line&) override { device.Send(bytes); }
};

class Enquiry final : public Personality {
public:
    // Both frames are built once here, so OnReceive only has to append them.
    Enquiry(bool nak, QByteArray dc1Text, QByteArray dc2Text)
        : nak_(nak), dc1_(Framed(dc1Text)), dc2_(Framed(dc2Text)) {}

    void OnReceive(Device& device, const QByteArray& bytes, const Line&) override
    {
        // Answers to one chunk are gathered in request order and leave in a single Send: 05 11
        // without nak_ gives 06, then 02, the DC1 text and 03. Other bytes add nothing, and a
        // chunk of only those sends nothing.
        QByteArray answer;
        for (const char byte : bytes) {
            switch (byte) {
            case 0x05: answer += nak_ ? '\x15' : '\x06'; break;
            case 0x11: answer += dc1_; break;
            case 0x12: answer += dc2_; break;
            default: break;
            }
        }
        if (!answer.isEmpty())
            device.Send(answer);
    }

private:
    static QByteArray Framed(const QByteArray& text) { return '\x02' + text + '\x03'; }

    bool nak_;
    QByteArray dc1_;
    QByteArray dc2_;
};

}  // namespace

// Personality's own handlers do nothing, so the base class itself serves as the silent device.
std::unique_ptr<Personality> MakeSilent() { return std::make_unique<Personality>(); }

std::unique_ptr<Personality> MakeEcho() { return std::make_unique<Echo>(); }

std::unique_ptr<Personality> MakeEnquiry(bool nak, QByteArray dc1Text, QByteArray dc2Text)
{
    return std::make_unique<Enquiry>(nak, std::move(dc1Text), std::move(dc2Text));
}

}  // namespace devsim
