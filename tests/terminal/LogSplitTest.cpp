// The log split at line ends, in the view: what it shows, copies, finds,
// saves and tells assistive technologies is the frames; the file of
// received bytes stays the bytes as they came; the limit still holds.
#include "log/DisplayText.h"
#include "terminal/LogMemo.h"
#include "terminal/TextAccessibility.h"
#include "tests/support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using terminal::TLogMemo;

// Feeds logs with frames that arrive cut into reads and checks what the split view makes of them:
// text, clipboard, search, accessible text, timestamps, scroll range, saved file and memory.
// Fill() supplies the log for the view and save tests, and kSplit is the text they expect from it.
// The other two tests append their own bytes, to grow an unfinished frame and to run into the
// limit. Splitting is a switch on the view, so turning it off must bring back the lines as they
// were.
const QDateTime kArrival(QDate(2026, 12, 16), QTime(12, 34, 56, 789));

// Two weight frames over three reads cut through them, and a written line.
void Fill(TLogMemo& memo)
{
    memo.AppendReceived("\x02" "12.5", kArrival);
    memo.AppendReceived(" kg\r\n\x02" "12.6 kg\r", kArrival.addMSecs(350));
    // The LF comes in a read of its own, so the split has to join it to the CR that ended the read
    // before instead of starting a new line with it.
    memo.AppendReceived("\n", kArrival.addMSecs(700));
    memo.AppendLine("DC1==>");
}

const QString kSplit = "<STX>12.5 kg<CR><LF>\n<STX>12.6 kg<CR><LF>\nDC1==>";

TEST(LogSplit, TheViewShowsCopiesFindsAndReadsOutTheFrames)
{
    terminal::InstallTextAccessibility();
    TLogMemo memo;
    memo.resize(400, 300);
    memo.show();
    Fill(memo);
    const QString perRead = memo.toPlainText();
    const QList<QByteArray> lines = memo.Lines();
    EXPECT_FALSE(memo.Find("5 kg", false, false)) << "a frame cut by reads is found whole only when split";

    memo.SetSplit(true);
    EXPECT_EQ(memo.toPlainText(), kSplit);
    EXPECT_EQ(memo.LineCount(), 3);
    EXPECT_EQ(memo.Line(1), "<STX>12.6 kg<CR><LF>");
    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), kSplit);

    memo.Select({}, {});
    ASSERT_TRUE(memo.Find("5 kg", false, false));
    EXPECT_EQ(memo.SelectedText(), "5 kg");
    EXPECT_EQ(memo.SelectionStart().line, 0);
    for (const int line : {0, 1}) {
        ASSERT_TRUE(memo.Find("0D 0A", true, false));
        EXPECT_EQ(memo.SelectionStart().line, line) << "the find did not go on from the selection";
        EXPECT_EQ(memo.SelectedText(), "<CR><LF>");
    }

    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), kSplit);

    // Each frame with the time of the read its first byte came in.
    memo.SetTimestamps(true);
    const QStringList stamped = memo.toPlainText().split('\n');
    ASSERT_EQ(stamped.size(), 3);
    EXPECT_TRUE(stamped[0].startsWith("12:34:56.789 <STX>12.5")) << stamped[0].toStdString();
    // The frame began in the second read, 350 ms after 56.789, which gives 57.139; its LF at
    // 57.489 does not count.
    EXPECT_TRUE(stamped[1].startsWith("12:34:57.139 <STX>12.6")) << stamped[1].toStdString();

    memo.SetTimestamps(false);
    memo.SetSplit(false);
    EXPECT_EQ(memo.toPlainText(), perRead);
    EXPECT_EQ(memo.Lines(), lines);
}

TEST(LogSplit, AFrameUnderWayGrowsInThePaintedView)
{
    TLogMemo memo;
    memo.resize(160, 300);
    memo.show();
    memo.SetSplit(true);
    memo.AppendReceived("ST,GS,", kArrival);
    memo.viewport()->repaint();
    EXPECT_EQ(memo.RowCount(0), 1);
    const QByteArray rest(2000, '9');
    memo.AppendReceived(rest + "\r", kArrival);
    memo.viewport()->repaint();
    EXPECT_EQ(memo.LineCount(), 1);
    EXPECT_GT(memo.RowCount(0), 1);
    memo.AppendReceived("\nnext", kArrival);
    memo.viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(memo.toPlainText(), "ST,GS," + QString(rest) + "<CR><LF>\nnext");
    QScrollBar* bar = memo.verticalScrollBar();
    // Maximum plus page is the number of rows in all: those of the grown frame and one for "next".
    EXPECT_EQ(bar->maximum() + bar->pageStep(), memo.RowCount(0) + 1) << "the rows of the grown line were not counted";
}

class LogSplitSaves : public ::testing::TestWithParam<bool> {
protected:
    // The dialog is set on the class, and the lambda holds references to locals of the test body,
    // so it must not outlast the test.
    void TearDown() override { TLogMemo::SetSaveDialog(nullptr); }
    testsupport::RecordingServices services;
};

TEST_P(LogSplitSaves, TextAsShownOrTheBytesAsTheyCame)
{
    const bool bytes = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    TLogMemo::SetSaveDialog([&](QWidget*, const QStringList& filters, QString* filter) {
        *filter = filters[bytes ? 1 : 0];
        return path;
    });
    TLogMemo memo;
    Fill(memo);
    memo.SetSplit(true);
    memo.SaveLog();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The byte file is the reads joined, 20 bytes without the written line; the text file ends
    // each line, the last too, with a newline.
    EXPECT_EQ(file.readAll(), bytes ? QByteArray("\x02" "12.5 kg\r\n\x02" "12.6 kg\r\n") : (kSplit + "\n").toUtf8());
    EXPECT_TRUE(services.errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Filters, LogSplitSaves, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ReceivedBytes" : "TextAsShown"); });

TEST(LogSplit, AFullLogTakesNoMoreWhileSplit)
{
    TLogMemo memo;
    memo.SetLimitBytes(qint64(1) << 20);
    memo.SetSplit(true);
    // Frames of one byte each: the index of frames counts against the limit too.
    const QByteArray frames(64 * 1024, '\r');
    for (int i = 0; i < 32; ++i)
        memo.AppendReceived(frames, kArrival);
    EXPECT_TRUE(memo.Limit().Reached());
    EXPECT_LE(memo.MemoryBytes(), qint64(1) << 20);
    // Each lone CR is a frame, so a stored chunk gives 65,536 lines; the product holds only if a
    // chunk is taken whole or not at all.
    EXPECT_EQ(memo.LineCount(), memo.Store().Count() * frames.size());
}

}  // namespace
