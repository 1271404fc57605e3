// The scale with a text command: a line ending in CR in, a reply out.
#include "tools/devsim/Device.h"

namespace devsim {

namespace {

constexpr int kMaxLine = 64 * 1024;

class TextScale final : public Personality {
public:
    explicit TextScale(TextScaleOptions options) : options_(std::move(options)) {}

    void OnReceive(Device& device, const QByteArray& bytes, const Line& line) override
    {
        using Mode = TextScaleOptions::Mode;
        if (line != Line {options_.baud}) {
            heard_.clear();
            if (!options_.wrongLineReply.isEmpty())
                device.Send(options_.wrongLineReply);
            return;
        }
        if (options_.mode == Mode::Echo) {
            device.Send(bytes);
            return;
        }
        heard_ += bytes;
        const QByteArray answer = options_.mode == Mode::ReplyLine ? options_.reply + '\r' : options_.reply;
        for (qsizetype cr = heard_.indexOf('\r'); cr >= 0; cr = heard_.indexOf('\r')) {
            heard_.remove(0, cr + 1);
            device.Send(answer);
        }
        if (heard_.size() > kMaxLine)
            heard_.clear();
    }

private:
    TextScaleOptions options_;
    QByteArray heard_;  // the command line so far
};

}  // namespace

std::unique_ptr<Personality> MakeTextScale(TextScaleOptions options)
{
    return std::make_unique<TextScale>(std::move(options));
}

}  // namespace devsim
