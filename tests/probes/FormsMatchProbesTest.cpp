// The probe forms against the probes they adapt: the same search by the
// form and by the probe with an observer, each on fresh simulated devices,
// gives the same bytes on the line, the same result and the same failures.
#include "SearchCases.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "tests/support/TestEnvironment.h"

namespace {

using probetest::ProbeKind;
using probetest::SearchCase;

// What one search gave, as the window would show it.
struct SearchRun {
    QByteArray result;
    QStringList boxes;
    int portsReached = 0;  // the form's message pumps, the probe's reports of a port
    probetest::SearchRecord record;
    bool operator==(const SearchRun&) const = default;
};

void PrintTo(const SearchRun& run, std::ostream* os)
{
    *os << "result " << run.result.toStdString() << ", boxes " << run.boxes.join(" | ").toStdString() << ", "
        << run.portsReached << " ports reached";
    PrintTo(run.record, os);
}

class FormsMatchProbes : public probetest::SearchCaseBench, public testing::WithParamInterface<SearchCase> {
protected:
    template <typename Form>
    SearchRun RunForm(const SearchCase& row)
    {
        const std::unique_ptr<Form> form =
            row.linksFail ? std::make_unique<probetest::WithoutLinks<Form>>() : std::make_unique<Form>();
        SearchRun run;
        run.result = form->SearchScalePort();
        run.boxes = services.messages;
        run.portsReached = services.pumps;
        // Recorded while the link is open: freeing it drops what it has not sent.
        run.record = Record(row);
        return run;
    }

    SearchRun RunProbe(const SearchCase& row)
    {
        probetest::RecordingObserver observer;
        const auto probe = probetest::MakeProbe(row.kind, row.linksFail, observer);
        SearchRun run;
        run.result = probes::SearchResultText(
            probes::SearchScalePort(*probe, probetest::kComPorts, probetest::SearchRates(row.kind)));
        for (const probetest::LinkReport& report : observer.reports)
            run.boxes << (report.code ? report.text + QStringLiteral("==>") + QString::number(*report.code) : report.text);
        run.portsReached = static_cast<int>(observer.ports.size());
        run.record = Record(row);
        return run;
    }

    testsupport::RecordingServices services;
};

TEST_P(FormsMatchProbes, SameBytesResultAndFailures)
{
    const SearchCase& row = GetParam();
    AttachDevices(row);
    const SearchRun form = row.kind == ProbeKind::Pos ? RunForm<probes::TFrmPosScale>(row) : RunForm<probes::TFrmRendoScale>(row);
    DetachAll();
    AttachDevices(row);

    const SearchRun probe = RunProbe(row);

    EXPECT_EQ(form, probe);
    // Both ran the search the case describes, not merely the same one.
    EXPECT_EQ(probe.record, Expected(row));
}

INSTANTIATE_TEST_SUITE_P(Probes, FormsMatchProbes, testing::ValuesIn(probetest::kSearchCases), probetest::CaseName());

TEST(ProbeFormBoxes, ShowALinkFailureAsTextThenArrowThenCode)
{
    testsupport::RecordingServices services;
    probes::TFrmPosScale pos;
    probes::TFrmRendoScale text;

    static_cast<probes::ProbeObserver&>(pos).LinkFailed(QStringLiteral("Receive framing error"), 9999);
    static_cast<probes::ProbeObserver&>(text).LinkFailed(QStringLiteral("Instance not yet connected"), 9994);

    EXPECT_EQ(services.messages, (QStringList{QStringLiteral("Receive framing error==>9999"),
                                              QStringLiteral("Instance not yet connected==>9994")}));
}

}  // namespace
