// The port and baud-rate search of both probes over a port map of
// simulated devices.
#include "FormBench.h"
#include "serial/ComPort.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "terminal/probeforms/SearchTexts.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

using probes::Probe;
using probetest::kIdentityFrame;
using probetest::kRendoCommand;
using probetest::RatesTried;

// The literal is split after \xB3 because the next letter, e, is a hex digit and would otherwise
// be read as part of the escape.
const QByteArray kEmptyResultLine = QByteArrayLiteral("Znalaz\xB3" "em Port[Baud rate]:");
// The order matters as well as the values: the tests compare these lists with the rates a device
// saw, in the order they were first set.
const std::vector<int> kPosBauds{600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000};
const std::vector<int> kTextBauds{2400, 4800, 9600, 19200, 38400, 57600};

// What a test needs to drive either probe the same way.
struct ProbeKind : probetest::NamedCase {
    // The functions take the base type Probe, and `search` and `identify` cast it back to the
    // form. The object passed in must therefore come from `make` or `makeWithoutLinks` of the same
    // row.
    std::function<std::unique_ptr<Probe>()> make;
    std::function<std::unique_ptr<Probe>()> makeWithoutLinks;
    std::function<QByteArray(Probe&)> search;
    std::function<QByteArray(Probe&)> identify;
    std::function<std::unique_ptr<devsim::Personality>(int baud)> scale;
    std::vector<int> bauds;
    // True if a search first asks at the form's current port and rate even when it has no link
    // yet. With an open link, both probes ask there first.
    bool firstAttemptAlways;
};

std::unique_ptr<devsim::Personality> PosScaleAt(int baud)
{
    devsim::PosScaleOptions options;
    options.baud = baud;
    return devsim::MakePosScale(options);
}

std::unique_ptr<devsim::Personality> TextScaleAt(int baud)
{
    devsim::TextScaleOptions options;
    options.baud = baud;
    return devsim::MakeTextScale(options);
}

// Form cannot be deduced from the lambda given for `identify`, so callers name it. That one
// argument fixes the type that is created and the type cast to, which keeps the casts valid.
template <typename Form>
ProbeKind Kind(const char* name, std::function<QByteArray(Form&)> identify,
               std::function<std::unique_ptr<devsim::Personality>(int)> scale, std::vector<int> bauds,
               bool firstAttemptAlways)
{
    return {{name},
            [] { return std::make_unique<Form>(); },
            [] { return std::make_unique<probetest::WithoutLinks<Form>>(); },
            [](Probe& form) { return static_cast<Form&>(form).SearchScalePort(); },
            [identify](Probe& form) { return identify(static_cast<Form&>(form)); },
            std::move(scale), std::move(bauds), firstAttemptAlways};
}

// This must stay below kPosBauds, as kText must stay below kTextBauds: globals in one file are
// initialised from top to bottom, and the lists are copied here.
const ProbeKind kPos = Kind<probes::TFrmPosScale>(
    "Pos", [](probes::TFrmPosScale& form) { return form.PosIdentify(); }, PosScaleAt, kPosBauds, false);
const ProbeKind kText = Kind<probes::TFrmRendoScale>(
    "Text", [](probes::TFrmRendoScale& form) { return form.RendoIdentify(); }, TextScaleAt, kTextBauds, true);

// Received bytes alone would miss a port that was opened and set to a rate without being written
// to, so the rates are checked too.
bool Untouched(const devsim::Device& device)
{
    return probetest::RatesTried(device).empty() && device.Received().isEmpty();
}

class Search : public probetest::FormBench, public testing::WithParamInterface<ProbeKind> {
protected:
    // The answer where a walk finds a scale at its first rate, for example COM2[600] for the POS
    // probe and COM2[2400] for the text probe.
    QString FirstAnswerAt(const QString& port) const
    {
        return port + QStringLiteral("[%1]").arg(GetParam().bauds.front());
    }
};

// The scale on COM17 would answer at the very first rate, so an empty result means that the walk
// stopped at COM16. The pump runs once per port, present or not, which makes its count the number
// of ports walked.
TEST_P(Search, NothingPresentWalksSixteenPortsAndWritesTheLineAlone)
{
    auto& beyond = Attach(QStringLiteral("COM17"), GetParam().scale(GetParam().bauds.front()));
    const auto form = GetParam().make();

    const QByteArray result = GetParam().search(*form);

    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(probes::SearchResultLine(result), kEmptyResultLine);
    EXPECT_EQ(services.pumps, 16);
    EXPECT_EQ(form->PortName, QStringLiteral("COM16"));
    EXPECT_FALSE(form->Link);
    EXPECT_TRUE(Untouched(beyond));
    EXPECT_TRUE(services.messages.isEmpty());
}

// Both ports hold a scale that answers at the first rate, so the result tells where the search
// began. The text probe finds COM2 before the walk, with no pump; the POS probe starts at COM1 and
// pumps once.
TEST_P(Search, FirstAttemptBeforeTheWalkFollowsTheProbesRule)
{
    auto& com1 = Attach(QStringLiteral("COM1"), GetParam().scale(GetParam().bauds.front()));
    auto& com2 = Attach(QStringLiteral("COM2"), GetParam().scale(GetParam().bauds.front()));
    const auto form = GetParam().make();
    form->PortName = QStringLiteral("COM2");
    form->Baud = GetParam().bauds.front();

    const QByteArray result = GetParam().search(*form);

    // Without a link only the text probe asks before walking from COM1.
    const bool first = GetParam().firstAttemptAlways;
    EXPECT_EQ(QString::fromLatin1(result), FirstAnswerAt(first ? QStringLiteral("COM2") : QStringLiteral("COM1")));
    EXPECT_EQ(services.pumps, first ? 0 : 1);
    EXPECT_TRUE(Untouched(first ? com1 : com2));
}

// The scales use the last rate, so a search that walked would first have to try the earlier ones
// on COM1. An untouched COM1 and no pumps show that the open link answered before any walk.
TEST_P(Search, SecondSearchAnswersAtOnceOnTheOpenLink)
{
    auto& com1 = Attach(QStringLiteral("COM1"), GetParam().scale(GetParam().bauds.back()));
    Attach(QStringLiteral("COM2"), GetParam().scale(GetParam().bauds.back()));
    const auto form = GetParam().make();
    form->PortName = QStringLiteral("COM2");
    form->Baud = GetParam().bauds.back();
    ASSERT_FALSE(GetParam().identify(*form).isEmpty());  // as a first search leaves it

    const QByteArray result = GetParam().search(*form);

    EXPECT_EQ(QString::fromLatin1(result), QStringLiteral("COM2[%1]").arg(GetParam().bauds.back()));
    EXPECT_EQ(services.pumps, 0);
    EXPECT_TRUE(Untouched(com1));
    ASSERT_TRUE(form->Link);
    EXPECT_TRUE(form->Link->IsOpen());
}

// The interactive port opens COM1 itself, so Untouched, which also looks at rates, does not fit
// here; what counts is that no request got through and that the holder is still connected.
TEST_P(Search, PortHeldByTheInteractivePortIsSkipped)
{
    auto& held = Attach(QStringLiteral("COM1"), GetParam().scale(GetParam().bauds.front()));
    Attach(QStringLiteral("COM2"), GetParam().scale(GetParam().bauds.front()));
    serial::TComPort comPort;
    comPort.SetPort(QStringLiteral("COM1"));
    comPort.OpenPort();
    const auto form = GetParam().make();

    const QByteArray result = GetParam().search(*form);

    EXPECT_EQ(QString::fromLatin1(result), FirstAnswerAt(QStringLiteral("COM2")));
    EXPECT_TRUE(held.Received().isEmpty());
    EXPECT_TRUE(comPort.Connected());
}

TEST_P(Search, ErrorInsideOnePortsStepMovesOnToTheNextPort)
{
    auto& com1 = Attach(QStringLiteral("COM1"), GetParam().scale(GetParam().bauds.front()));
    Attach(QStringLiteral("COM2"), GetParam().scale(GetParam().bauds.front()));
    services.onPump = [this] {
        // The first pump belongs to the step for COM1. As COM1 stays untouched, the pump comes
        // before any attempt on the port, and the error costs that one port and not the whole
        // search.
        if (services.pumps == 1)
            throw std::runtime_error("a handler failed inside the pump");
    };
    const auto form = GetParam().make();

    const QByteArray result = GetParam().search(*form);

    EXPECT_EQ(QString::fromLatin1(result), FirstAnswerAt(QStringLiteral("COM2")));
    EXPECT_EQ(services.pumps, 2);
    EXPECT_TRUE(Untouched(com1));
}

TEST_P(Search, LinkThatCannotBeCreatedIsNotAFind)
{
    Attach(QStringLiteral("COM1"), GetParam().scale(GetParam().bauds.front()));
    const auto form = GetParam().makeWithoutLinks();

    const QByteArray result = GetParam().search(*form);

    // Every attempt shows the failure; none of them counts as an answer.
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(services.pumps, 16);
    // One message per attempt: 12 rates for the POS probe, and 6 rates plus the attempt before the
    // walk, 7, for the text probe. The 15 absent ports add none, though each is still pumped.
    const auto attempts = GetParam().bauds.size() + (GetParam().firstAttemptAlways ? 1 : 0);
    EXPECT_EQ(services.messages,
              QStringList(static_cast<qsizetype>(attempts), QString::fromLatin1(probetest::kNoLinkMessage)));
}

INSTANTIATE_TEST_SUITE_P(Probes, Search, testing::Values(kPos, kText), probetest::CaseName());

class SearchWalk : public probetest::FormBench {};

// The search stops at the first answer: two silent ports take all 12 rates each, COM3 answers at
// its fifth, and COM4 is not reached.
TEST_F(SearchWalk, PosScaleBehindTwoSilentPorts)
{
    auto& com1 = Attach(QStringLiteral("COM1"), devsim::MakeSilent());
    auto& com2 = Attach(QStringLiteral("COM2"), devsim::MakeSilent());
    auto& com3 = Attach(QStringLiteral("COM3"), PosScaleAt(9600));
    auto& com4 = Attach(QStringLiteral("COM4"), PosScaleAt(600));
    probes::TFrmPosScale form;

    const QByteArray result = form.SearchScalePort();

    EXPECT_EQ(result, QByteArrayLiteral("COM3[9600]"));
    EXPECT_EQ(probes::SearchResultLine(result), kEmptyResultLine + "COM3[9600]");
    EXPECT_EQ(services.pumps, 3);
    for (auto* silent : {&com1, &com2}) {
        EXPECT_EQ(RatesTried(*silent), kPosBauds) << silent->ComName().toStdString();
        EXPECT_EQ(silent->Received(), kIdentityFrame.repeated(12));
    }
    EXPECT_EQ(RatesTried(com3), (std::vector<int>{600, 1200, 2400, 4800, 9600}));
    // COM3 gets the request at 600, 1200, 2400, 4800 and 9600, and then the 06 that closes the one
    // good reply: 5 * 7 + 1 = 36 bytes. That last byte may still be on its way when the search
    // returns, hence the bounded wait.
    const QByteArray answered = kIdentityFrame.repeated(5) + '\x06';
    EXPECT_EQ(ReceivedOnce(com3, answered).toHex(' '), answered.toHex(' '));
    EXPECT_TRUE(Untouched(com4));
    // The found port stays held by the probe.
    ASSERT_TRUE(form.Link);
    EXPECT_TRUE(form.Link->IsOpen());
    EXPECT_FALSE(serial::PortPresent(QStringLiteral("COM3:")));
    EXPECT_TRUE(services.messages.isEmpty());
}

// The text search accepts a reply without looking at its content, so the probe's own command
// coming back counts as a find. The echo works only at 9600, so 2400 and 4800 pass without an
// answer first.
TEST_F(SearchWalk, TextSearchTakesAnEchoForAnAnswer)
{
    auto& com1 = Attach(QStringLiteral("COM1"), devsim::MakeSilent());
    devsim::TextScaleOptions echo;
    echo.mode = devsim::TextScaleOptions::Mode::Echo;
    echo.baud = 9600;
    auto& com2 = Attach(QStringLiteral("COM2"), devsim::MakeTextScale(echo));
    probes::TFrmRendoScale form;

    EXPECT_EQ(form.SearchScalePort(), QByteArrayLiteral("COM2[9600]"));

    EXPECT_EQ(RatesTried(com1), kTextBauds);
    EXPECT_EQ(com1.Received(), kRendoCommand.repeated(6));
    EXPECT_EQ(RatesTried(com2), (std::vector<int>{2400, 4800, 9600}));
}

// The scale is set to 57600, but its three noise bytes already answer the first rate tried. The
// search reports COM1[2400]: the right port with a rate that is not the scale's own.
TEST_F(SearchWalk, TextSearchTakesNoiseAtAWrongRateForAnAnswer)
{
    devsim::TextScaleOptions options;
    options.baud = 57600;
    options.wrongLineReply = QByteArrayLiteral("\xFF\x80\xFE");
    Attach(QStringLiteral("COM1"), devsim::MakeTextScale(options));
    probes::TFrmRendoScale form;

    EXPECT_EQ(form.SearchScalePort(), QByteArrayLiteral("COM1[2400]"));
}

}  // namespace
