/*
 * Feeds made-up readings to a WeightsWindow through Take() and checks what each part of it then
 * presents: the readout and its accessible text, the statistics, the plot's hover text, the
 * clipboard and the saved file. The window has no port, so the readings given here are its whole
 * input. Arrival times are passed in as milliseconds, which lets the tests on judged stability and
 * on the plot run without waiting.
 */
#include "terminal/weights/WeightsWindow.h"

#include "terminal/weights/RequestSender.h"
#include "terminal/weights/StatisticsView.h"
#include "terminal/weights/TrendPlot.h"
#include "terminal/weights/WeightReadout.h"
#include "tests/support/TestEnvironment.h"
#include "tests/weights_session/ReadingsFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace terminal {
namespace {

using weights::Basis;
using weights::Range;
using weights::Reading;
using weights::Stability;
using weights::test::ReadingOf;

// Sends a mouse move at height 100 with no button down. sendEvent delivers it before returning, so
// HoverText() can be read straight after.
void Hover(QWidget* plot, int x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), plot->mapToGlobal(QPointF(x, 100)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
}

struct WeightsWindowTest : ::testing::Test {
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    WeightsWindow window{nullptr};
};

TEST_F(WeightsWindowTest, ShowsTheLatestReadingAsSentWithItsMarksAsText)
{
    Reading net = ReadingOf("12.345", 0, Stability::Stable);
    net.basis = Basis::Net;
    Reading overload = ReadingOf("999.9", 100, Stability::Motion, "lb");
    overload.range = Range::Over;
    overload.centreOfZero = false;
    // With Stability::Unknown the window has to judge for itself, hence the mark "Motion (judged)"
    // on a single reading. The minus sign and all decimals must survive.
    Reading zero = ReadingOf("-0.000", 200, Stability::Unknown, "g");
    zero.centreOfZero = true;
    zero.basis = Basis::Gross;
    // A busy reading has no value: the readout shows dashes, while the spoken text says "no
    // weight" and leaves out the unit.
    Reading busy = ReadingOf("", 300);
    busy.busy = true;
    const struct {
        Reading reading;
        const char* value;
        const char* unit;
        QStringList marks;
        const char* spoken;
    } cases[] = {
        {net, "12.345", "kg", {"Stable", "Net"}, "12.345 kg, stable, net"},
        {overload, "999.9", "lb", {"Motion", "Over range"}, "999.9 lb, motion, over range"},
        {zero, "-0.000", "g", {"Motion (judged)", "Gross", "Zero"}, "-0.000 g, motion (judged), gross, zero"},
        {busy, "-----", "kg", {"Busy"}, "no weight, busy"},
    };
    // One window takes all cases in turn, so each case also proves that the marks of the one
    // before are gone.
    for (const auto& c : cases) {
        window.Take({c.reading});
        WeightReadout* readout = window.Readout();
        EXPECT_EQ(readout->ValueText(), c.value);
        EXPECT_EQ(readout->UnitText(), c.unit);
        EXPECT_EQ(readout->Marks(), c.marks);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(readout);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Weight");
        EXPECT_EQ(accessible->text(QAccessible::Value), c.spoken);
    }
}

TEST_F(WeightsWindowTest, StabilityIsJudgedWhereTheFormatSaysNothingAfterTheChosenTime)
{
    window.HoldChoice()->setValue(300);
    // Only 200 of the 300 ms have passed here, so this is still motion. The reading at 300 ms
    // below completes the time, and the step of 0.01 in between does not start it afresh.
    window.Take({ReadingOf("5.00", 0), ReadingOf("5.01", 200)});
    EXPECT_EQ(window.Readout()->Marks(), QStringList{"Motion (judged)"});
    window.Take({ReadingOf("5.00", 300)});
    EXPECT_EQ(window.Readout()->Marks(), QStringList{"Stable (judged)"});
}

TEST_F(WeightsWindowTest, StatisticsOfAllAndStableReadingsUntilReset)
{
    window.Take({ReadingOf("10.0", 0, Stability::Stable), ReadingOf("12.0", 100, Stability::Stable),
                 ReadingOf("20.0", 200, Stability::Motion)});
    const StatisticsView* view = window.Statistics();
    // The columns are count, least, greatest, mean and standard deviation. For 10, 12 and 20 the
    // mean is 14 and the squared deviations 16 + 4 + 36 = 56; divided by n - 1 = 2 that is 28,
    // whose root is 5.29.
    const QStringList all{view->Cell(0, 0), view->Cell(0, 1), view->Cell(0, 2), view->Cell(0, 3), view->Cell(0, 4)};
    EXPECT_EQ(all, (QStringList{"3", "10.0 kg", "20.0 kg", "14.00 kg", "5.29 kg"}));
    const QStringList stable{view->Cell(1, 0), view->Cell(1, 1), view->Cell(1, 2), view->Cell(1, 3), view->Cell(1, 4)};
    // The reading in motion is left out: 10 and 12 give a mean of 11 and the root of 2 / 1, which
    // is 1.41.
    EXPECT_EQ(stable, (QStringList{"2", "10.0 kg", "12.0 kg", "11.00 kg", "1.41 kg"}));

    view->ResetButton()->click();
    EXPECT_EQ(view->Cell(0, 0), "0");
    EXPECT_EQ(view->Cell(1, 3), QString::fromUtf8("–"));
    window.Take({ReadingOf("7.5", 300, Stability::Stable)});
    EXPECT_EQ(view->Cell(1, 1), "7.5 kg");
    // Three readings before the reset and one after it.
    EXPECT_EQ(window.Session().History().Count(), 4);  // the plot keeps what Reset forgets
}

TEST_F(WeightsWindowTest, HoveringThePlotShowsTheNearestReadingsTimeAndValue)
{
    // A minute of readings a second apart, each with a value of its own.
    std::vector<Reading> readings;
    QStringList texts;
    for (int i = 0; i < 60; ++i) {
        // Values run from 100 to 159, so no two hover texts are equal and each text identifies one
        // reading.
        readings.push_back(ReadingOf(QString::number(100 + i), i * 1000, Stability::Stable));
        texts << readings.back().arrival.toString("HH:mm:ss.zzz") + QString("  %1 kg").arg(100 + i);
    }
    window.Take(readings);
    TrendPlot* plot = window.Plot();
    // Sixty readings over at most 600 pixels lie roughly ten pixels apart when the span covers
    // them all.
    plot->resize(600, 200);
    for (int span = 0; span < window.SpanChoice()->count(); ++span) {
        window.SpanChoice()->setCurrentIndex(span);
        const QString name = window.SpanChoice()->currentText();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(plot->grab().isNull());
        // Across the plot from left to right: readings in time order, each
        // as it was sent; beside the axis nothing.
        QStringList seen;
        for (int x = 0; x < plot->width(); ++x) {
            Hover(plot, x);
            // Neighbouring pixels often hit the same reading, so a repeated text is recorded once.
            if (!plot->HoverText().isEmpty() && (seen.isEmpty() || seen.back() != plot->HoverText()))
                seen << plot->HoverText();
        }
        ASSERT_FALSE(seen.isEmpty());
        qsizetype at = 0;
        for (const QString& text : seen) {
            // The search starts at the last match. A text that is unknown or out of time order
            // gives -1, which fails the check below.
            const qsizetype index = texts.indexOf(text, at);
            ASSERT_GE(index, at) << text.toStdString();
            at = index;
        }
        if (name == "Last minute" || name == "Whole session") {
            EXPECT_EQ(seen, texts);  // wider apart than a pixel: every one is found
        }
        // The sweep ended on the right with a text possibly still showing; moving to the left edge
        // must clear it.
        Hover(plot, 0);
        EXPECT_EQ(plot->HoverText(), "");
    }
}

TEST_F(WeightsWindowTest, CopyPutsTheValueAsSentOnTheClipboard)
{
    // Leading zeros go, but the sign and the trailing zero stay, since they are part of the
    // precision sent.
    window.Take({ReadingOf("-0012.50", 0)});
    window.CopyValue();
    EXPECT_EQ(QApplication::clipboard()->text(), "-12.50");
}

TEST_F(WeightsWindowTest, SavedReadingsReadBackAsShownAndAFailureSaysWhy)
{
    Reading net = ReadingOf("1.250", 0, Stability::Stable);
    net.basis = Basis::Net;
    window.Take({ReadingOf("1.240", 0, Stability::Motion), net});
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    ASSERT_TRUE(window.SaveTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A first line, one row for each of the two readings, and the empty piece after the final
    // newline make four.
    ASSERT_EQ(lines.size(), 4);
    const QList<QByteArray> last = lines[2].trimmed().split(',');
    ASSERT_EQ(last.size(), 5);
    // The last row is what the window shows.
    EXPECT_EQ(last[1], window.Readout()->ValueText().toUtf8());
    EXPECT_EQ(last[2], window.Readout()->UnitText().toUtf8());
    // The marks "Stable" and "Net" are expected in the file as "stable; net".
    EXPECT_EQ(last[3], window.Readout()->Marks().join("; ").toLower().toUtf8());
    EXPECT_TRUE(services.errors.isEmpty());

    // The path is a directory, so saving has to fail with one message.
    EXPECT_FALSE(window.SaveTo(dir.path()));
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_EQ(services.errors[0], "Cannot save the readings to " + QDir::toNativeSeparators(dir.path()) +
                                      ": it is not a regular file.");
    // Hidden files are listed too, so a temporary file left behind by either save would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"readings.csv"});
}

}  // namespace
}  // namespace terminal
