// Long work on a large log leaves the window live: the find bar's search
// and "Save Log…" go on while the event loop turns, show how far they got
// and can be given up; a search takes time linear in the log whatever it
// holds.
#include "terminal/LogFindBar.h"
#include "terminal/LogMemo.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using terminal::TLogMemo;

const QDateTime kArrival(QDate(2026, 12, 16), QTime(12, 34, 56, 789));
// Ample for any of these on a loaded machine under the sanitizers.
constexpr int kWorkMs = 60'000;

// A log of `mebibytes` of 'a' in received chunks of 64 KiB (one array
// shared by every line, so it costs no memory), then `last`.
void FillRepetitive(TLogMemo& memo, int mebibytes, const QByteArray& last)
{
    const QByteArray chunk(64 * 1024, 'a');
    for (int i = 0; i < mebibytes * 16; ++i)
        memo.AppendReceived(chunk, kArrival);
    memo.AppendReceived(last, kArrival);
}

void Press(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

QString StatusOf(terminal::LogFindBar* bar)
{
    QString status;
    for (const QLabel* label : bar->findChildren<QLabel*>())
        status += label->text();
    return status;
}

TEST(LogSteps, TheFindBarsSearchLetsTheWindowLiveAndEscapeStopsIt)
{
    TLogMemo memo;
    memo.resize(400, 300);
    memo.show();
    // Its first byte everywhere: the matcher reads every byte of the log.
    const QByteArray needle = QByteArray(100, 'a') + "b";
    FillRepetitive(memo, 16, "end " + needle);
    const int last = memo.LineCount() - 1;
    memo.Select({}, {});
    memo.ShowFindBar();
    terminal::LogFindBar* bar = memo.FindBar();
    bar->Text()->setText(QString::fromLatin1(needle));

    // A timer set before the search fires while it runs.
    bool fired = false;
    QTimer::singleShot(0, &memo, [&] { fired = true; });
    Press(bar->Text(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, kWorkMs));
    EXPECT_EQ(memo.SelectionStart().line, 0) << "the search ended before the event loop turned";
    EXPECT_TRUE(StatusOf(bar).startsWith(QStringLiteral(u"Searching\u2026"))) << StatusOf(bar).toStdString();

    Press(bar->Text(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(memo.Finding());
    QTest::qWait(200);
    EXPECT_EQ(memo.SelectionStart(), logdoc::LogPlace()) << "the search went on after Escape";
    EXPECT_TRUE(StatusOf(bar).isEmpty());

    // Left to run, the same search finds the same match.
    memo.ShowFindBar();
    Press(bar->Text(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !memo.Finding(); }, kWorkMs));
    EXPECT_TRUE(bar->Found());
    EXPECT_EQ(memo.SelectionStart(), (logdoc::LogPlace{last, logdoc::ShownLine::Position(5, 0)}));
    EXPECT_EQ(memo.SelectedText(), QString::fromLatin1(needle));
}

// Finding a long needle in a repetitive log: a matcher that compares the
// needle anew at each place takes the log's size times the needle's.
TEST(LogSteps, AFindInARepetitiveLogTakesTimeLinearInTheLog)
{
    TLogMemo memo;
    const QByteArray needle = "b" + QByteArray(4000, 'a');
    FillRepetitive(memo, 16, needle);
    for (const bool hexBytes : {false, true}) {
        memo.Select({}, {});
        const QString text = QString::fromLatin1(hexBytes ? needle.toHex(' ') : needle);
        QDeadlineTimer deadline(kWorkMs / 4);
        EXPECT_TRUE(memo.Find(text, hexBytes, false)) << "in hex bytes: " << hexBytes;
        EXPECT_FALSE(deadline.hasExpired()) << "in hex bytes: " << hexBytes;
        EXPECT_EQ(memo.SelectionStart().line, memo.LineCount() - 1) << "in hex bytes: " << hexBytes;
    }
}

class LogStepsSave : public ::testing::Test {
protected:
    void TearDown() override { TLogMemo::SetSaveDialog(nullptr); }
    void SaveTo(const QString& path)
    {
        TLogMemo::SetSaveDialog([path](QWidget*, const QStringList&, QString*) { return path; });
    }
    testsupport::RecordingServices services;
    QTemporaryDir dir;
};

TEST_F(LogStepsSave, SaveLogLetsTheWindowLiveAndCancelLeavesTheFileThere)
{
    TLogMemo memo;
    memo.resize(400, 300);
    memo.show();
    FillRepetitive(memo, 16, "end");
    const QString path = dir.filePath("log.txt");
    SaveTo(path);

    bool fired = false;
    bool savedWhenFired = true;
    QTimer::singleShot(0, &memo, [&] {
        fired = true;
        savedWhenFired = QFile::exists(path);
    });
    memo.SaveLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, kWorkMs));
    EXPECT_FALSE(savedWhenFired) << "the save ended before the event loop turned";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !memo.Saving(); }, kWorkMs));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.size(), 16 * 1024 * 1024 + 16 * 16 + 4);
    saved.seek(saved.size() - 6);
    EXPECT_EQ(saved.read(6), "a\nend\n");
    EXPECT_TRUE(services.errors.isEmpty());

    // Given up, a save leaves the file that was there.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("old");
    old.close();
    memo.SaveLog();
    ASSERT_TRUE(memo.Saving());
    auto* progress = memo.findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    EXPECT_FALSE(memo.Saving());
    QTest::qWait(100);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"log.txt"});
    EXPECT_TRUE(services.errors.isEmpty());
}

// "Kasuj" during a save: what the log held is saved first.
TEST_F(LogStepsSave, ClearingTheLogFinishesTheSaveFirst)
{
    TLogMemo memo;
    FillRepetitive(memo, 16, "end");
    const QString path = dir.filePath("log.bin");
    TLogMemo::SetSaveDialog([path](QWidget*, const QStringList& filters, QString* filter) {
        *filter = filters.last();
        return path;
    });
    memo.SaveLog();
    ASSERT_TRUE(memo.Saving());
    memo.Clear();
    EXPECT_FALSE(memo.Saving());
    EXPECT_EQ(QFileInfo(path).size(), 16 * 1024 * 1024 + 3);
    EXPECT_TRUE(services.errors.isEmpty());
}

}  // namespace
