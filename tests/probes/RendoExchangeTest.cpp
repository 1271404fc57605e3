// The text-command probe's exchange with simulated scales: the reply line,
// its top-up and drain, silence, streaming, links that never opened.
#include "FormBench.h"
#include "terminal/probeforms/Rendo_Rs232.h"

#include <QElapsedTimer>

namespace {

using probetest::kRendoCommand;
using probes::TFrmRendoScale;
using Mode = devsim::TextScaleOptions::Mode;

// As in the POS fixture, the form is destroyed before what the base class holds. The port and rate
// are set first, and the link is made by the first RendoIdentify.
class RendoExchange : public probetest::FormBench {
protected:
    devsim::Device& AttachAt9600(std::unique_ptr<devsim::Personality> personality)
    {
        form.PortName = QStringLiteral("COM1");
        form.Baud = 9600;
        return Attach(QStringLiteral("COM1"), std::move(personality));
    }

    TFrmRendoScale form;
};

struct ReplyCase : probetest::NamedCase {
    Mode mode;
    QByteArray reply;   // what the scale sends (plus CR in ReplyLine mode)
    QByteArray result;  // what RendoIdentify returns, call after call
};

class RendoReply : public RendoExchange, public testing::WithParamInterface<ReplyCase> {};

// The two calls share one link, so bytes left unread by the first would turn up at the front of
// the second result. Equal results from both show that the line was drained.
TEST_P(RendoReply, ReturnsTheLineAndLeavesNothingForTheNextCall)
{
    devsim::TextScaleOptions options;
    options.reply = GetParam().reply;
    options.mode = GetParam().mode;
    auto& device = AttachAt9600(devsim::MakeTextScale(options));

    EXPECT_EQ(form.RendoIdentify(), GetParam().result);
    // Whatever the first reply left behind must not open the second.
    EXPECT_EQ(form.RendoIdentify(), GetParam().result);

    const QByteArray sent = kRendoCommand.repeated(2);
    EXPECT_EQ(ReceivedOnce(device, sent), sent);
    EXPECT_TRUE(services.messages.isEmpty());
}

// Five bytes are the mark for a full line. 12345 CR 67 already has five, so 67 is thrown away;
// 1234 CR 56 has four, so the waiting 56 is added and gives 123456 without the CR. A short line
// with nothing behind it is returned as it is, and an echoed command comes back without its CR.
INSTANTIATE_TEST_SUITE_P(Replies, RendoReply,
    testing::Values(ReplyCase{"FiveBytes", Mode::ReplyLine, "12345", "12345"},
                    ReplyCase{"RestDrained", Mode::ReplyWithoutCr, "12345\r67", "12345"},
                    ReplyCase{"ShortLine", Mode::ReplyLine, "1234", "1234"},
                    ReplyCase{"ShortLineToppedUp", Mode::ReplyWithoutCr, "1234\r56", "123456"},
                    ReplyCase{"NoLineEnd", Mode::ReplyWithoutCr, "1234567", "1234567"},
                    ReplyCase{"LoneCr", Mode::ReplyLine, "", ""},
                    ReplyCase{"Echo", Mode::Echo, "", "r00E71,01"}),
    probetest::CaseName());

// Silence is no reason to close: the command goes out once and the link stays open for the next
// call.
TEST_F(RendoExchange, SilentPortAnswersNothing)
{
    auto& device = AttachAt9600(devsim::MakeSilent());

    EXPECT_TRUE(form.RendoIdentify().isEmpty());

    EXPECT_EQ(ReceivedOnce(device, kRendoCommand), kRendoCommand);
    EXPECT_TRUE(services.messages.isEmpty());
    ASSERT_TRUE(form.Link);
    EXPECT_TRUE(form.Link->IsOpen());
}

// The port opens normally at 9600 while the scale listens at 19200, so a wrong rate shows itself
// as an empty answer and not as an error message.
TEST_F(RendoExchange, WrongRateIsNotNoticedButGetsNoAnswer)
{
    devsim::TextScaleOptions options;
    options.baud = 19200;
    AttachAt9600(devsim::MakeTextScale(options));
    EXPECT_TRUE(form.RendoIdentify().isEmpty());
    EXPECT_TRUE(services.messages.isEmpty());
}

TEST_F(RendoExchange, LinkThatNeverOpenedAnswersNothing)
{
    Attach(QStringLiteral("COM1"), devsim::MakeTextScale());  // form.PortName stays empty

    EXPECT_TRUE(form.RendoIdentify().isEmpty());

    ASSERT_TRUE(form.Link);
    EXPECT_FALSE(form.Link->IsOpen());
    EXPECT_TRUE(services.messages.isEmpty());
}

// The reply may run past the bound, so the test asks for at least kMaxReplyBytes, where the POS
// test expects the exact size.
TEST_F(RendoExchange, StreamWithoutLineEndEndsAtTheSizeBound)
{
    AttachAt9600(devsim::MakeStreamer("A", -1, 0));

    const QByteArray reply = form.RendoIdentify();

    EXPECT_GE(reply.size(), probes::kMaxReplyBytes);
    EXPECT_EQ(reply, QByteArray(reply.size(), 'A'));
}

// The size below kMaxReplyBytes shows that time ended the call, and the check for more than zero
// keeps the comparison with a run of A from passing on an empty reply.
TEST_F(RendoExchange, StreamWithoutLineEndEndsAtTheTimeBound)
{
    AttachAt9600(devsim::MakeStreamer("A", -1, 500));

    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = form.RendoIdentify();

    EXPECT_LT(clock.elapsed(), 10 * probes::kMaxReplyMs);
    EXPECT_GT(reply.size(), 0);
    EXPECT_LT(reply.size(), probes::kMaxReplyBytes);
    EXPECT_EQ(reply, QByteArray(reply.size(), 'A'));
}

// The exception from NewLink must stay inside the form: one message, no link, an empty result, and
// not a byte sent to the scale that is present.
TEST_F(RendoExchange, LinkThatCannotBeCreatedIsNoAnswer)
{
    auto& device = Attach(QStringLiteral("COM1"), devsim::MakeTextScale());
    probetest::WithoutLinks<TFrmRendoScale> failing;
    failing.PortName = QStringLiteral("COM1");
    failing.Baud = 9600;

    EXPECT_TRUE(failing.RendoIdentify().isEmpty());

    EXPECT_EQ(services.messages, QStringList{QString::fromLatin1(probetest::kNoLinkMessage)});
    EXPECT_FALSE(failing.Link);
    EXPECT_TRUE(device.Received().isEmpty());
}

}  // namespace
