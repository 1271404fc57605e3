// The bench buttons: "Test_Plim" and the two hidden canned exchanges.
#include "FormFixture.h"

namespace terminaltest {
namespace {

// Answers ENQ with NAK followed at once by `after`.
class NakThenBytes : public devsim::Personality {
public:
    explicit NakThenBytes(QByteArray after) : after_(std::move(after)) {}
    void OnReceive(devsim::Device& device, const QByteArray& bytes, const devsim::Line&) override
    {
        // NAK and the bytes after it leave in one Send, so the exchange can find both in the same
        // read and has to separate them.
        for (const char b : bytes)
            if (b == 0x05)
                device.Send("\x15" + after_);
    }

private:
    QByteArray after_;
};

// Answers ENQ with ACK, and each command with STX, a text and ETX that
// trickle in as from a slow line and end a little before the exchange's
// 150 ms wait does.
class LateAnswers : public devsim::Personality {
public:
    void OnReceive(devsim::Device& device, const QByteArray& bytes, const devsim::Line&) override
    {
        for (const char b : bytes) {
            if (b == 0x05) {
                device.Send("\x06");
            } else if (b == 0x11 || b == 0x12) {
                // The answer comes in three pieces, the last due at 138 ms, which leaves 12 ms of
                // the 150 ms wait. An exchange that took only the first piece would log "<STX>"
                // without the rest.
                device.SendLater(134, "\x02");
                device.SendLater(136, "OK");
                device.SendLater(138, "\x03");
            }
        }
    }
};

class BenchExchangesTest : public FormTest {
protected:
    // True when a further line appears within `ms`.
    bool AnotherLineWithin(int ms)
    {
        // The count is taken at the call, so lines logged earlier don't matter. When no line
        // comes, the call lasts the full `ms`, with the event loop running.
        const int now = form->Memo->LineCount();
        return testsupport::PumpUntil([&] { return form->Memo->LineCount() > now; }, ms);
    }
    void ExpectNoErrors() { EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString(); }
};

TEST_F(BenchExchangesTest, TestPlimWithAnEnquiryDeviceLogsBothAnswers)
{
    devsim::Device& device = AddDevice("COM1", devsim::MakeEnquiry(false, "12.5 kg", "OK"));
    form->Button2->click();  // the port is closed: the exchange opens it

    EXPECT_EQ(Lines(), (QList<QByteArray>{"DC1==><STX>12.5 kg<ETX>", "DC2==><STX>OK<ETX>"}));
    // ENQ, DC1, ENQ, DC2: each command follows an enquiry of its own, and the first ACK does not
    // cover the second command.
    EXPECT_EQ(device.Received(), "\x05\x11\x05\x12");
    EXPECT_TRUE(form->ComPort->Connected()) << "the exchange closed the port";
    EXPECT_EQ(Caption(), "Close");
    EXPECT_FALSE(AnotherLineWithin(800)) << "an answer was logged twice";
    ExpectNoErrors();
}

TEST_F(BenchExchangesTest, TestPlimTakesAnAnswerThatEndsJustBeforeItsWait)
{
    devsim::Device& device = AddDevice("COM1", std::make_unique<LateAnswers>());
    OpenPort();
    form->Button2->click();

    // Both answers must be whole, from STX to ETX, although neither arrived in one piece.
    EXPECT_EQ(Lines(), (QList<QByteArray>{"DC1==><STX>OK<ETX>", "DC2==><STX>OK<ETX>"}));
    EXPECT_EQ(device.Received(), "\x05\x11\x05\x12");
    ExpectNoErrors();
}

TEST_F(BenchExchangesTest, TestPlimWithASilentDeviceSendsOnlyEnquiries)
{
    devsim::Device& device = AddDevice("COM1", devsim::MakeSilent());
    OpenPort();
    form->Button2->click();

    // An enquiry without an answer still logs its prefix, and the exchange goes on to the second
    // one. DC1 and DC2 themselves are never sent, so the device sees just the two ENQ bytes.
    EXPECT_EQ(Lines(), (QList<QByteArray>{"DC1==>", "DC2==>"}));
    EXPECT_EQ(device.Received(), "\x05\x05");
    ExpectNoErrors();
}

TEST_F(BenchExchangesTest, TestPlimAnsweredWithNakSendsNoCommandAndDropsTheNak)
{
    devsim::Device& device = AddDevice("COM1", std::make_unique<NakThenBytes>("\x02Z"));
    OpenPort();
    form->Button2->click();

    // The device sends 15 02 5A for each enquiry. The NAK is left out of the log and the other two
    // bytes show as "<STX>Z", under the prefix of a command that was not sent.
    EXPECT_EQ(Lines(), (QList<QByteArray>{"DC1==><STX>Z", "DC2==><STX>Z"}));
    EXPECT_EQ(device.Received(), "\x05\x05");
    ExpectNoErrors();
}

struct Canned {
    const char* what;
    // A pointer to member, because the parameters are built before any form exists; each test
    // applies it to its own form.
    QPushButton* terminal::TForm1::*button;
    QByteArray sample;
};

class CannedExchange : public BenchExchangesTest, public ::testing::WithParamInterface<Canned> {};

TEST_P(CannedExchange, SendsTheSampleAndLogsTheEchoUnrendered)
{
    devsim::Device& device = AddDevice("COM1", devsim::MakeEcho());
    // The dot binds tighter than ->*, so the member pointer is fetched from the parameter first
    // and then applied to the form.
    QPushButton* button = form.get()->*GetParam().button;
    EXPECT_FALSE(button->isVisible());
    // QAbstractButton::click() needs an enabled button, not a visible one, so a hidden button can
    // be pressed from here.
    button->click();

    EXPECT_EQ(device.Received(), GetParam().sample);
    // The echo is expected byte for byte after the prefix, in a single log entry, with control
    // bytes left raw and not turned into tokens such as "<STX>".
    EXPECT_EQ(Lines(), QList<QByteArray>{"Odebralem :" + GetParam().sample});
    EXPECT_TRUE(form->ComPort->Connected());
    EXPECT_EQ(Caption(), "Close");
    EXPECT_FALSE(AnotherLineWithin(800));
    ExpectNoErrors();
}

TEST_P(CannedExchange, WithNoReplyLogsThePrefixAlone)
{
    AddDevice("COM1", devsim::MakeSilent());
    (form.get()->*GetParam().button)->click();
    EXPECT_EQ(Lines(), QList<QByteArray>{"Odebralem :"});
    ExpectNoErrors();
}

// The last argument names each case after `what`. GoogleTest accepts only letters, digits and
// underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(
    Samples, CannedExchange,
    ::testing::Values(Canned{"SorvikKantu", &terminal::TForm1::Button4,
                             QByteArray::fromHex("3F0D0A20202020392E35340D0A2E2E2E2E2E2E0D50312C310D0A")},
                      Canned{"SorvikDorsk", &terminal::TForm1::Button3,
                             QByteArray::fromHex("1B32313A30333A343020573A20202039362E303820670D0A")}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BenchExchangesTest, AnAbsentPortEndsTheExchangeBeforeAnythingIsLogged)
{
    // No device was added, so COM1 is not in the port map. The errors are cleared before each
    // click, which makes the size check mean one box per button and not a running total.
    for (QPushButton* button : {form->Button2, form->Button4, form->Button3}) {
        services.errors.clear();
        button->click();
        ASSERT_EQ(services.errors.size(), 1) << button->objectName().toStdString();
        EXPECT_THAT(services.errors[0].toStdString(), PortError("Unable to open com port"));
    }
    EXPECT_EQ(form->Memo->LineCount(), 0);
    EXPECT_EQ(Caption(), QString::fromUtf8("Otwórz PORT"));
}

// The Open button pressed at the n-th message pump of an exchange closes the
// port under it: the exchange then fails with the port's error, nothing else.
class OpenDuringExchange : public BenchExchangesTest, public ::testing::WithParamInterface<int> {};

TEST_P(OpenDuringExchange, ClosesThePortUnderTheExchange)
{
    AddDevice("COM1", devsim::MakeEnquiry());
    int pumps = 0;
    bool clicked = false;
    // The hook runs inside ProcessMessages, so the click lands in the middle of the exchange,
    // while its code is still on the stack. Pumps caused by the click itself are counted too, but
    // cannot click again.
    services.onPump = [&] {
        if (++pumps == GetParam() && !clicked) {
            clicked = true;
            form->Button_Open->click();
        }
    };
    form->Button2->click();
    // The hook refers to locals of this test while `services` belongs to the fixture, so it is
    // removed before the assertion below can return early.
    services.onPump = nullptr;

    ASSERT_TRUE(clicked) << "the exchange had fewer pumps than " << GetParam();
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_EQ(Caption(), "Open");
    // Where the click falls decides whether the exchange still touches the port afterwards, so no
    // error is as acceptable as one.
    EXPECT_LE(services.errors.size(), 1);
    for (const QString& error : services.errors)
        EXPECT_THAT(error.toStdString(), ::testing::ContainsRegex("^(WriteFile|ReadFile|ClearCommError) function failed \\(win error code: [0-9]+\\)$"));
    EXPECT_LE(form->Memo->LineCount(), 2);

    // The window carries on: the port opens again and the exchange runs.
    form->Memo->Clear();
    // The port is closed at this point, so this click also shows that the exchange can open it
    // again by itself.
    form->Button2->click();
    EXPECT_EQ(Lines(), (QList<QByteArray>{"DC1==><STX>DC1 OK<ETX>", "DC2==><STX>DC2 OK<ETX>"}));
}

// Range leaves out its end, so the click is tried at pumps 1 to 10. An exchange with fewer pumps
// than that fails the ASSERT_TRUE on `clicked`.
INSTANTIATE_TEST_SUITE_P(Pumps, OpenDuringExchange, ::testing::Range(1, 11));

}  // namespace
}  // namespace terminaltest
