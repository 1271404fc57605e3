// The command's searches against the window's: on fresh simulated devices
// each, `zorvalt-probe search` puts the same bytes on each line at the same
// rates in the same order as the search button's form, and finds the same
// scale.
#include "ProbeProgram.h"
#include "tests/probes/SearchCases.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "tests/support/TestEnvironment.h"

namespace {

using probetest::ProbeKind;
using probetest::SearchCase;

struct Outcome {
    QByteArray result;  // "COMn[rate]", as the button logs it, or empty
    probetest::SearchRecord record;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << "result " << outcome.result.toStdString();
    PrintTo(outcome.record, os);
}

class CommandMatchesButton : public probetest::SearchCaseBench, public testing::WithParamInterface<SearchCase> {
protected:
    template <typename Form>
    Outcome ByButton(const SearchCase& row)
    {
        testsupport::RecordingServices services;
        Form form;
        Outcome outcome{form.SearchScalePort(), {}};
        outcome.record = Record(row);
        return outcome;
    }

    Outcome ByCommand(const SearchCase& row)
    {
        const probeclitest::ProgramRun run = probeclitest::RunProgram(
            {QStringLiteral("search"), row.kind == ProbeKind::Pos ? QStringLiteral("pos") : QStringLiteral("text"),
             QStringLiteral("--json")});
        const auto lines = probeclitest::JsonLines(run.out);
        EXPECT_EQ(run.exitCode, row.found ? 0 : 1) << run.err.toStdString();
        EXPECT_EQ(lines.size(), 1u) << run.out.toStdString();
        Outcome outcome;
        if (!lines.empty() && lines.front().value(QStringLiteral("found")).toBool()) {
            const QJsonObject& found = lines.front();
            outcome.result = probes::SearchResultText(probes::ScaleFound{
                found.value(QStringLiteral("port")).toString(), found.value(QStringLiteral("rate")).toInt(), {}});
        }
        outcome.record = Record(row);
        return outcome;
    }
};

TEST_P(CommandMatchesButton, SameBytesSameOrderSameScale)
{
    const SearchCase& row = GetParam();
    AttachDevices(row);
    const Outcome button = row.kind == ProbeKind::Pos ? ByButton<probes::TFrmPosScale>(row) : ByButton<probes::TFrmRendoScale>(row);
    DetachAll();
    AttachDevices(row);

    const Outcome command = ByCommand(row);

    EXPECT_EQ(command, button);
    EXPECT_EQ(command.record, Expected(row));
    EXPECT_EQ(command.result, probes::SearchResultText(row.found));
}

// The program makes its links itself: the cases whose links cannot be made
// are the in-process suite's.
std::vector<SearchCase> CasesWithLinks()
{
    std::vector<SearchCase> rows;
    for (const SearchCase& row : probetest::kSearchCases) {
        if (!row.linksFail)
            rows.push_back(row);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Searches, CommandMatchesButton, testing::ValuesIn(CasesWithLinks()), probetest::CaseName());

}  // namespace
