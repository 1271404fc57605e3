// A search whose links fail: each failure on standard error in the text of
// the window's box, and the port-error exit status when nothing was found.
// In-process, with probes whose links cannot be made.
#include "probes/PosProbe.h"
#include "probes/RendoProbe.h"
#include "tests/probes/ProbeBench.h"
#include "tests/probes/SearchCases.h"
#include "tools/probe/Output.h"
#include "tools/probe/SearchCommand.h"

#include <cstdio>

namespace {

using probecli::ExitCode;

// Everything written to `file` so far.
QByteArray Contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, static_cast<qsizetype>(n));
    return bytes;
}

struct PortErrorCase : probetest::NamedCase {
    probecli::ProbeMaker make;
    std::span<const int> rates;
    int failures;  // one per attempt: each rate, and the text probe's first attempt
};

template <typename P>
probecli::ProbeMaker WithoutLinks()
{
    return [](probes::ProbeObserver& observer) { return std::make_unique<probetest::WithoutLinks<P>>(observer); };
}

const PortErrorCase kPortErrorCases[] = {
    {{"Pos"}, WithoutLinks<probes::PosProbe>(), probes::PosProbe::kSearchRates, 12},
    {{"Text"}, WithoutLinks<probes::RendoProbe>(), probes::RendoProbe::kSearchRates, 7},
};

class SearchPortError : public probetest::ProbeBench, public testing::WithParamInterface<PortErrorCase> {};

TEST_P(SearchPortError, EachFailureOnStandardErrorAndExitThree)
{
    const PortErrorCase& row = GetParam();
    Attach(QStringLiteral("COM1"), devsim::MakeSilent());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    probecli::Output output(probecli::OutputStyle::Json, out, err);
    const QString ports[] = {QStringLiteral("COM1")};

    const ExitCode code = probecli::SearchScale(row.make, ports, row.rates, output);

    EXPECT_EQ(code, ExitCode::PortError);
    EXPECT_EQ(Contents(out), "{\"found\":false}\n");
    EXPECT_EQ(Contents(err), (QByteArray(probetest::kNoLinkMessage) + '\n').repeated(row.failures));
    std::fclose(out);
    std::fclose(err);
}

INSTANTIATE_TEST_SUITE_P(Probes, SearchPortError, testing::ValuesIn(kPortErrorCases), probetest::CaseName());

}  // namespace
