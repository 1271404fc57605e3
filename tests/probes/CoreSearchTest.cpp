// Both searches without a window: the probes themselves, in a plain
// QCoreApplication, over simulated scales, reporting to an observer.
#include "SearchCases.h"

#include <QCoreApplication>

namespace {

using probetest::ProbeKind;
using probetest::RatesTried;
using probetest::SearchCase;

// Drives the probes directly in this process and checks what they return, what they put on the
// line and what they tell the observer. One suite runs the shared search cases over the full port
// list; the other gives its own ports and rates to show that the caller's order decides. Both
// attach devices first, then make a probe with an observer, then search. This helper compares
// results for the first suite; its assertion leaves only the helper, so the caller's remaining
// checks still run.
void ExpectFound(const std::optional<probes::ScaleFound>& found, const std::optional<probes::ScaleFound>& expected)
{
    ASSERT_EQ(found.has_value(), expected.has_value());
    if (!expected)
        return;
    EXPECT_EQ(found->port, expected->port);
    EXPECT_EQ(found->baud, expected->baud);
    EXPECT_EQ(found->reply, expected->reply);
}

class CoreSearch : public probetest::SearchCaseBench, public testing::WithParamInterface<SearchCase> {};

TEST_P(CoreSearch, SendsFindsAndReportsAsTheFormsDo)
{
    const SearchCase& row = GetParam();
    AttachDevices(row);
    // Declared before the probe, so it is destroyed after it.
    probetest::RecordingObserver observer;
    const auto probe = probetest::MakeProbe(row.kind, row.linksFail, observer);

    const auto found = probes::SearchScalePort(*probe, probetest::kComPorts, probetest::SearchRates(row.kind));

    ExpectFound(found, row.found);
    EXPECT_EQ(Record(row), Expected(row));
    EXPECT_EQ(observer.reports, row.reports);
    // The ports reported must be exactly the leading part of the full list, which checks both the
    // order and where the search stopped.
    EXPECT_EQ(observer.ports, probetest::kComPorts.first(row.portsReached));
    // The answering link stays open on the port found.
    EXPECT_EQ(probe->Link && probe->Link->IsOpen(), found.has_value());
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
}

INSTANTIATE_TEST_SUITE_P(Probes, CoreSearch, testing::ValuesIn(probetest::kSearchCases), probetest::CaseName());

struct KindCase : probetest::NamedCase {
    ProbeKind kind;
    std::function<std::unique_ptr<devsim::Personality>(int baud)> scale;
    // The bytes the probe is expected to send at each rate tried.
    QByteArray request;
};

class CoreSearchLists : public probetest::ProbeBench, public testing::WithParamInterface<KindCase> {};

TEST_P(CoreSearchLists, WalksTheGivenPortsAtTheGivenRatesInTheirOrder)
{
    // Both ports have a scale that would answer at 9600, so only the order of the list decides
    // which one is found.
    auto& com2 = Attach(QStringLiteral("COM2"), GetParam().scale(9600));
    auto& com7 = Attach(QStringLiteral("COM7"), GetParam().scale(9600));
    probetest::RecordingObserver observer;
    const auto probe = probetest::MakeProbe(GetParam().kind, false, observer);
    const QStringList ports{QStringLiteral("COM7"), QStringLiteral("COM2")};
    // The match is in the middle: 4800 gets no answer, 9600 does, and 2400 must not be tried.
    const std::vector<int> rates{4800, 9600, 2400};

    const auto found = probes::SearchScalePort(*probe, ports, rates);

    ASSERT_TRUE(found);
    EXPECT_EQ(found->port, QStringLiteral("COM7"));
    EXPECT_EQ(found->baud, 9600);
    EXPECT_EQ(RatesTried(com7), (std::vector<int>{4800, 9600}));
    // Two rates tried means two requests. Only the start is compared, so bytes sent after the
    // second request do not fail the test.
    EXPECT_TRUE(ReceivedOnce(com7, GetParam().request.repeated(2)).startsWith(GetParam().request.repeated(2)));
    // COM2 comes after the port that answered, so it must see neither a rate nor a byte.
    EXPECT_TRUE(RatesTried(com2).empty());
    EXPECT_TRUE(com2.Received().isEmpty());
    EXPECT_EQ(observer.ports, QStringList{QStringLiteral("COM7")});
    EXPECT_TRUE(observer.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Probes, CoreSearchLists,
                         testing::Values(KindCase{{"Pos"}, ProbeKind::Pos, probetest::PosScaleAt, probetest::kIdentityFrame},
                                         KindCase{{"Text"}, ProbeKind::Text, probetest::TextScaleAt,
                                                  probetest::kRendoCommand}),
                         probetest::CaseName());

}  // namespace
