// The POS probe's exchange with simulated scales: handshakes, checks and
// repeats, silence, streaming, and links that never opened.
#include "FormBench.h"
#include "probes/PosCodec.h"
#include "terminal/probeforms/POSSCale.h"

#include <QElapsedTimer>
#include <chrono>

namespace {

using probetest::kIdentityFrame;
using probes::TFrmPosScale;

// The same two bytes travel both ways: the scale answers a request with 06 or 0F before its reply,
// and the probe closes a run with 06 for an intact reply or 0F for a bad or absent one.
constexpr char kAck = 0x06;
constexpr char kRepeat = 0x0F;
const QByteArray kIdentity = "ZORVALT-POS-SCALE-01";  // 20 bytes: a 26-byte reply

QByteArray Times(const QByteArray& bytes, int count) { return bytes.repeated(count); }

// The form is a member of this class, so it is destroyed before anything the base class holds, the
// simulated devices included, and a link it still has open goes first.
class PosExchange : public probetest::FormBench {
protected:
    // Nothing is opened here. The form makes its link on the first request from PortName and Baud,
    // so both must be set before that call. Taking Baud from the options keeps the form and the
    // scale at the same rate.
    devsim::Device& AttachScale(const devsim::PosScaleOptions& options)
    {
        form.PortName = QStringLiteral("COM1");
        form.Baud = options.baud;
        return Attach(QStringLiteral("COM1"), devsim::MakePosScale(options));
    }

    TFrmPosScale form;
};

// No handshake means no repeat and no closing byte, so the whole traffic is the 7 bytes of one
// request. Compare HandshakeWithoutReplyIsRepeatedFiveTimes, where a 06 alone is enough to start
// the repeats.
TEST_F(PosExchange, SilentPortGetsTheRequestOnceAndStaysOpen)
{
    auto& device = Attach(QStringLiteral("COM1"), devsim::MakeSilent());
    form.PortName = QStringLiteral("COM1");
    form.Baud = 9600;

    EXPECT_TRUE(form.PosIdentify().isEmpty());

    // ReceivedOnce returns everything the device got, not just the expected length, so surplus
    // bytes fail the comparison as well. The hex form makes a mismatch readable in the test
    // output.
    EXPECT_EQ(ReceivedOnce(device, kIdentityFrame).toHex(' '), kIdentityFrame.toHex(' '));
    EXPECT_TRUE(services.messages.isEmpty());
    ASSERT_TRUE(form.Link);
    EXPECT_TRUE(form.Link->IsOpen());
    EXPECT_FALSE(serial::PortPresent(QStringLiteral("COM1:")));  // still held by the probe
    EXPECT_EQ(form.Tag, 0);
}

struct IdentityCase : probetest::NamedCase {
    QByteArray identity;
    // The length counted is that of the whole frame, which is the identity plus 6 bytes. 14
    // characters give 20 and are refused, 15 give 21 and pass.
    bool identified;  // the reply is longer than 20 bytes
};

class PosIdentity : public PosExchange, public testing::WithParamInterface<IdentityCase> {};

// PosRequest hands back the frame with its C3 04 and C3 02 markers, while PosIdentify cuts the
// payload out of it. Both calls run on one link, so the scale sees two full exchanges.
TEST_P(PosIdentity, ReturnsThePayloadOfARepliesLongerThanTwentyBytes)
{
    devsim::PosScaleOptions options;
    options.identity = GetParam().identity;
    auto& device = AttachScale(options);

    // 00 01 is the bare command. PosRequest adds the markers and the check byte, which turns it
    // into the 7 bytes of kIdentityFrame.
    const QByteArray reply = form.PosRequest(QByteArray::fromHex("0001"));
    EXPECT_EQ(reply.size(), GetParam().identity.size() + 6);
    EXPECT_TRUE(reply.startsWith("\xC3\x04") && reply.endsWith("\xC3\x02")) << reply.toHex(' ').constData();
    EXPECT_TRUE(probes::PosCheckReply(reply));

    // The open link is used as it is, wherever the fields point by now.
    form.PortName = QStringLiteral("COM9");
    form.Baud = 600;
    EXPECT_EQ(form.PosIdentify(), GetParam().identified ? GetParam().identity : QByteArray());

    // The second request reaches COM1 although the form now names COM9 at 600, which proves that
    // the open link was reused. The 06 also follows the 20-byte reply, because the length rule
    // belongs to PosIdentify and not to the exchange.
    const QByteArray expected = Times(kIdentityFrame + kAck, 2);
    EXPECT_EQ(ReceivedOnce(device, expected).toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(services.messages.isEmpty());
}

// The last row puts both markers inside the payload, 18 bytes in all and so a 24-byte reply. It
// opens with a zero byte, which is why it is built from hex and not from a plain C string, which
// would end there.
INSTANTIATE_TEST_SUITE_P(Lengths, PosIdentity,
    testing::Values(IdentityCase{"Reply26", kIdentity, true},
                    IdentityCase{"Reply21", "ABCDEFGHIJKLMNO", true},
                    IdentityCase{"Reply20", "ABCDEFGHIJKLMN", false},
                    IdentityCase{"MarkersInPayload", QByteArray::fromHex("00C302C304") + " and the rest", true}),
    probetest::CaseName());

struct HandshakeCase : probetest::NamedCase {
    unsigned char handshake;
    QByteArray identity;  // what PosIdentify returns
    QByteArray sent;      // everything the scale receives
};

class PosHandshake : public PosExchange, public testing::WithParamInterface<HandshakeCase> {};

// The first byte after the request decides the call: 06 leads on to the reply, 0F to one more
// request, and any other byte to an empty answer. The C3 row shows that a frame's own opening byte
// does not stand in for the handshake.
TEST_P(PosHandshake, FollowsTheScalesFirstByte)
{
    devsim::PosScaleOptions options;
    options.handshake = GetParam().handshake;
    auto& device = AttachScale(options);

    EXPECT_EQ(form.PosIdentify(), GetParam().identity);

    EXPECT_EQ(ReceivedOnce(device, GetParam().sent).toHex(' '), GetParam().sent.toHex(' '));
    EXPECT_TRUE(services.messages.isEmpty());
    EXPECT_EQ(form.Tag, 0);
}

INSTANTIATE_TEST_SUITE_P(Bytes, PosHandshake,
    testing::Values(HandshakeCase{"Ack", 0x06, kIdentity, kIdentityFrame + kAck},
                    // the request again; the second handshake byte is dropped
                    HandshakeCase{"Repeat", 0x0F, kIdentity, kIdentityFrame + kIdentityFrame + kAck},
                    // anything else ends the call: nothing more is sent
                    HandshakeCase{"C3", 0xC3, {}, kIdentityFrame},
                    HandshakeCase{"Nak", 0x15, {}, kIdentityFrame}),
    probetest::CaseName());

struct BadRepliesCase : probetest::NamedCase {
    // How many replies in a row the scale spoils before it sends an intact one. Values of 5 and
    // above look the same to the probe, since it gives up after the fifth run.
    int badReplies;
    QByteArray sent;
    // Whether the reply PosRequest returns passes PosCheckReply. It is false once the runs are
    // used up, so a non-empty result does not by itself mean an intact one.
    bool lastReplyIntact;
};

class PosBadReplies : public PosExchange, public testing::WithParamInterface<BadRepliesCase> {};

// A run is one request and the byte that closes it, 8 bytes in all. Four failures and a success
// come to 4 * 8 + 8 = 40 bytes, the same as five failures, so it is the last byte, 06 or 0F, that
// tells the two apart.
TEST_P(PosBadReplies, RepeatsAtMostFiveRunsAndReturnsTheLastReply)
{
    devsim::PosScaleOptions options;
    options.badReplies = GetParam().badReplies;
    auto& device = AttachScale(options);

    const QByteArray reply = form.PosRequest(QByteArray::fromHex("0001"));

    EXPECT_EQ(form.Tag, 0);
    EXPECT_EQ(probes::PosCheckReply(reply), GetParam().lastReplyIntact);
    // Offset 2 skips the C3 04 marker. The identity is readable even in a spoiled reply, so the
    // damage lies outside the payload, and the last reply is returned whole and not dropped.
    EXPECT_EQ(reply.mid(2, kIdentity.size()), kIdentity);
    EXPECT_EQ(ReceivedOnce(device, GetParam().sent).toHex(' '), GetParam().sent.toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Counts, PosBadReplies,
    testing::Values(BadRepliesCase{"One", 1, kIdentityFrame + kRepeat + kIdentityFrame + kAck, true},
                    BadRepliesCase{"Four", 4, Times(kIdentityFrame + kRepeat, 4) + kIdentityFrame + kAck, true},
                    // the fifth failure is answered with 0F too, and ends the call
                    BadRepliesCase{"Five", 5, Times(kIdentityFrame + kRepeat, 5), false},
                    BadRepliesCase{"Nine", 9, Times(kIdentityFrame + kRepeat, 5), false}),
    probetest::CaseName());

// PosIdentify goes by length, not by the check: after five failed runs the last 26-byte reply is
// still over 20 bytes, so its payload is returned.
TEST_F(PosExchange, FailedRepliesStillIdentifyWhenLongEnough)
{
    devsim::PosScaleOptions options;
    options.badReplies = 5;
    AttachScale(options);
    EXPECT_EQ(form.PosIdentify(), kIdentity);
    EXPECT_EQ(form.Tag, 0);
}

// Once the scale has sent 06, a missing reply is treated like a bad one: each run ends in 0F and
// the request goes out again, 5 * 8 = 40 bytes in all. Nothing was collected, so the result is
// empty.
TEST_F(PosExchange, HandshakeWithoutReplyIsRepeatedFiveTimes)
{
    devsim::PosScaleOptions options;
    options.silentAfterHandshake = true;
    auto& device = AttachScale(options);

    EXPECT_TRUE(form.PosRequest(QByteArray::fromHex("0001")).isEmpty());

    const QByteArray expected = Times(kIdentityFrame + kRepeat, 5);
    EXPECT_EQ(ReceivedOnce(device, expected).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(form.Tag, 0);
    EXPECT_TRUE(services.messages.isEmpty());
}

// Answers the first request with 06 and a reply in three pieces: the first
// with the handshake, the second 150 ms later, the third 200 ms after that.
class SplitReply final : public devsim::Personality {
public:
    SplitReply(QByteArray first, QByteArray second, QByteArray third)
        : first_(std::move(first)), second_(std::move(second)), third_(std::move(third)) {}

    void OnReceive(devsim::Device& device, const QByteArray& bytes, const devsim::Line&) override
    {
        // The end marker shows that a request has arrived. The flag keeps the probe's closing 06,
        // or any repeated request, from starting a second reply that would mix with the pieces
        // still due.
        if (answered_ || !bytes.contains("\xC3\x02"))
            return;
        answered_ = true;
        // One Send carries the handshake and the first piece, so the probe has to keep the bytes
        // that arrive behind the 06.
        device.Send(kAck + first_);
        device.SendLater(150, second_);
        // Both delays count from this moment, so the gap between the second and third pieces is
        // 350 - 150 = 200 ms.
        device.SendLater(350, third_);
    }

private:
    QByteArray first_, second_, third_;
    bool answered_ = false;
};

struct PiecesCase : probetest::NamedCase {
    QByteArray first, second, third;
    QByteArray reply;     // what PosRequest returns
    QByteArray leftOver;  // what stays waiting on the link
};

class PosPieces : public PosExchange, public testing::WithParamInterface<PiecesCase> {};

// What decides is how the bytes taken so far end. After C3 C3 02 the probe returns without
// waiting. After any other ending, a plain C3 02 included, it gives the line time to send more.
TEST_P(PosPieces, PieceEndingInC3C3_02EndsAtOnceOtherEndsWaitForMore)
{
    const auto& row = GetParam();
    auto& device = Attach(QStringLiteral("COM1"), std::make_unique<SplitReply>(row.first, row.second, row.third));
    form.PortName = QStringLiteral("COM1");
    form.Baud = 9600;

    EXPECT_EQ(form.PosRequest(QByteArray::fromHex("0001")).toHex(' '), row.reply.toHex(' '));

    const QByteArray expected = kIdentityFrame + kAck;
    EXPECT_EQ(ReceivedOnce(device, expected).toHex(' '), expected.toHex(' '));
    // The stray byte is sent 350 ms after the request, when the call may already have returned, so
    // the test waits for it before counting what is pending. Rows without a left-over skip this,
    // since the wait would run its full time.
    if (!row.leftOver.isEmpty()) {
        ASSERT_TRUE(form.Link->WaitReadable(2000));
        EXPECT_EQ(form.Link->TakeCount(form.Link->PendingCount(), 100).toHex(' '), row.leftOver.toHex(' '));
    }
}

// In the first row the second piece ends in 7A C3 02, so the probe stays for the third and returns
// all 12 bytes. In the second row it ends in C3 C3 02, so the call is over before the 15 arrives.
INSTANTIATE_TEST_SUITE_P(Pieces, PosPieces,
    testing::Values(
        // C3 02 inside the payload ends a piece: the probe pauses and takes the rest
        PiecesCase{{"PayloadHoldsEndMarker"}, QByteArray::fromHex("C3044142"), QByteArray::fromHex("437AC302"),
                   QByteArray::fromHex("FB00C302"), QByteArray::fromHex("C304414243" "7AC302" "FB00C302"), {}},
        // a doubled C3 before the end: the frame is complete, the stray byte waits
        PiecesCase{{"DoubledC3BeforeEnd"}, QByteArray::fromHex("C304D003"), QByteArray::fromHex("10C3C302"),
                   QByteArray::fromHex("15"), QByteArray::fromHex("C304D00310C3C302"), QByteArray::fromHex("15")}),
    probetest::CaseName());

// Answers the first request with 06 and then zero bytes without end, at
// `bytesPerSecond`. Zeros pass the check, so what the probe collected comes
// back whole.
class EndlessReply final : public devsim::Personality {
public:
    explicit EndlessReply(int bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    void OnReceive(devsim::Device& device, const QByteArray& bytes, const devsim::Line&) override
    {
        if (started_ || !bytes.contains("\xC3\x02"))
            return;
        started_ = true;
        start_ = std::chrono::steady_clock::now();
        device.Send(QByteArray(1, kAck));
    }

    // The amount due is worked out from the start time and not from the last tick, so uneven ticks
    // do not change the average rate. At 500 bytes a second, 100 ms make 50 due; if 45 were sent,
    // 5 go out now.
    void OnTick(devsim::Device& device) override
    {
        // Holding back while more than 64 KiB lie unread keeps the backlog bounded when the probe
        // reads slowly or has stopped. Bytes that fall due meanwhile are sent together once it
        // drains.
        if (!started_ || device.Unread() > 64 * 1024)
            return;
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const long long due = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * bytesPerSecond_ / 1000;
        if (due > sent_) {
            device.Send(QByteArray(static_cast<qsizetype>(due - sent_), '\0'));
            sent_ = due;
        }
    }

private:
    int bytesPerSecond_;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
    long long sent_ = 0;
};

// At a million bytes a second the size bound is reached first, and the result is cut to exactly
// kMaxReplyBytes. Zeros pass the check, so the call closes with 06 and there are no repeats to
// account for.
TEST_F(PosExchange, StreamingReplyEndsAtTheSizeBound)
{
    auto& device = Attach(QStringLiteral("COM1"), std::make_unique<EndlessReply>(1'000'000));
    form.PortName = QStringLiteral("COM1");
    form.Baud = 9600;

    const QByteArray reply = form.PosRequest(QByteArray::fromHex("0001"));

    EXPECT_EQ(reply, QByteArray(probes::kMaxReplyBytes, '\0'));
    const QByteArray expected = kIdentityFrame + kAck;
    EXPECT_EQ(ReceivedOnce(device, expected).toHex(' '), expected.toHex(' '));
}

// The slow stream meets the time bound first, which the size below kMaxReplyBytes confirms. The
// factor of ten leaves room for a busy machine and still catches a call that does not end.
TEST_F(PosExchange, StreamingReplyEndsAtTheTimeBound)
{
    auto& device = Attach(QStringLiteral("COM1"), std::make_unique<EndlessReply>(500));
    form.PortName = QStringLiteral("COM1");
    form.Baud = 9600;

    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = form.PosRequest(QByteArray::fromHex("0001"));

    // Only a bound ends the call: the device never falls silent.
    EXPECT_LT(clock.elapsed(), 10 * probes::kMaxReplyMs);
    // Without this an empty reply would satisfy the comparison with zeros below.
    EXPECT_GT(reply.size(), 0);
    EXPECT_LT(reply.size(), probes::kMaxReplyBytes);
    EXPECT_EQ(reply, QByteArray(reply.size(), '\0'));
    const QByteArray expected = kIdentityFrame + kAck;
    EXPECT_EQ(ReceivedOnce(device, expected).toHex(' '), expected.toHex(' '));
}

struct UnopenedCase : probetest::NamedCase {
    const char* portName;
};

class PosUnopened : public PosExchange, public testing::WithParamInterface<UnopenedCase> {};

// A working scale sits on COM1, so an answer could come only from a port the form did not name.
// The second call finds the link left by the first and must not reopen it or report an error.
TEST_P(PosUnopened, LinkThatNeverOpenedAnswersNothing)
{
    Attach(QStringLiteral("COM1"), devsim::MakePosScale());
    form.PortName = QString::fromLatin1(GetParam().portName);
    form.Baud = 9600;

    EXPECT_TRUE(form.PosIdentify().isEmpty());
    EXPECT_TRUE(form.PosIdentify().isEmpty());

    ASSERT_TRUE(form.Link);  // kept, and used unchanged, until the search frees it
    EXPECT_FALSE(form.Link->IsOpen());
    EXPECT_TRUE(services.messages.isEmpty());
    EXPECT_EQ(form.Tag, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, PosUnopened,
    testing::Values(UnopenedCase{"Empty", ""}, UnopenedCase{"NotInPortMap", "COM7"}), probetest::CaseName());

TEST_F(PosExchange, DeviceGoneEndsTheCallWithoutAnswer)
{
    auto& device = Attach(QStringLiteral("COM1"), devsim::MakeSilent());
    form.PortName = QStringLiteral("COM1");
    form.Baud = 9600;
    // This call opens the link while the device is still there. Without it, the call after Vanish
    // would be just another link that never opened.
    ASSERT_TRUE(form.PosIdentify().isEmpty());
    device.Vanish();

    EXPECT_TRUE(form.PosIdentify().isEmpty());
    EXPECT_EQ(form.Tag, 0);
}

// The fixture's own form stays unused; `failing` throws when asked for a link. The form must catch
// that, show the text once, keep Link empty and return nothing, not the text itself.
TEST_F(PosExchange, LinkThatCannotBeCreatedIsNoAnswer)
{
    auto& device = Attach(QStringLiteral("COM1"), devsim::MakePosScale());
    probetest::WithoutLinks<TFrmPosScale> failing;
    failing.PortName = QStringLiteral("COM1");
    failing.Baud = 9600;

    EXPECT_TRUE(failing.PosIdentify().isEmpty());

    EXPECT_EQ(services.messages, QStringList{QString::fromLatin1(probetest::kNoLinkMessage)});
    EXPECT_FALSE(failing.Link);
    EXPECT_TRUE(device.Received().isEmpty());
}

}  // namespace
