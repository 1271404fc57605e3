// The log's options: hex, timestamps, find, copy, save, its menu and what
// assistive technologies read from it.
#include "terminal/ByteEdit.h"
#include "log/DisplayText.h"
#include "log/LocalTime.h"
#include "terminal/LogFindBar.h"
#include "terminal/LogMemo.h"
#include "terminal/TextAccessibility.h"
#include "tests/support/TestEnvironment.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

namespace {

using terminal::TLogMemo;
using logdoc::LogPlace;

// Sets up logs in a TLogMemo and checks what reaches the user and the system: shown text, menu,
// clipboard, the selection after a find, saved files and the text given to assistive technologies.
// Tables of cases drive one test body each for display, search, saving and refused targets. The
// options change how a line is shown and not what it holds, so tests switch them after appending.
// Failed saves are checked twice, by the error that RecordingServices collected and by what is
// left in the directory. Separate tests compare the local time conversions with Qt's and read the
// send box through its accessible interface.
const QDateTime kArrival(QDate(2026, 12, 16), QTime(12, 34, 56, 789));

struct Shown {
    const char* name;
    bool received;
    QByteArray bytes;
    bool hex;
    bool timestamps;
    QString text;
};

void PrintTo(const Shown& c, std::ostream* os) { *os << c.name; }

class LogShows : public ::testing::TestWithParam<Shown> {};

TEST_P(LogShows, TheLineAsTheOptionsSay)
{
    const Shown& c = GetParam();
    TLogMemo memo;
    if (c.received)
        memo.AppendReceived(c.bytes, kArrival);
    else
        memo.AppendLine(c.bytes);
    memo.SetHex(c.hex);
    memo.SetTimestamps(c.timestamps);
    QString text = memo.toPlainText();
    if (!c.received && c.timestamps) {  // a written line carries the time it was written
        // The clock gives this time, so only its form can be checked; the 12 characters of
        // HH:mm:ss.zzz then become "now" to match the table.
        EXPECT_TRUE(QTime::fromString(text.left(12), u"HH:mm:ss.zzz").isValid()) << text.toStdString();
        text.replace(0, 12, QStringLiteral("now"));
    }
    EXPECT_EQ(text, c.text);
    // Received lines are compared with a fixed text because the received cases all use the same
    // bytes; a case with other bytes needs its own expectation here.
    EXPECT_EQ(memo.Line(0), c.received ? "12.5 kg<CR><LF>" : c.bytes) << "an option changed what the line holds";
}

// Hex applies to received lines only: a written line stays text, and a control byte in it stays
// the raw character, where a received one is spelled out.
INSTANTIATE_TEST_SUITE_P(
    Options, LogShows,
    ::testing::Values(
        Shown{"Received", true, "12.5 kg\r\n", false, false, "12.5 kg<CR><LF>"},
        Shown{"ReceivedInHex", true, "12.5 kg\r\n", true, false, "31 32 2E 35 20 6B 67 0D 0A"},
        Shown{"ReceivedWithTime", true, "12.5 kg\r\n", false, true, "12:34:56.789 12.5 kg<CR><LF>"},
        Shown{"ReceivedInHexWithTime", true, "12.5 kg\r\n", true, true, "12:34:56.789 31 32 2E 35 20 6B 67 0D 0A"},
        Shown{"WrittenStaysInHex", false, "DC1==>", true, false, "DC1==>"},
        Shown{"WrittenWithTime", false, "DC1==>", false, true, "now DC1==>"},
        Shown{"WrittenControlByte", false, "A\x02", true, false, QStringLiteral("A\x02")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogView, HexPairsOfEveryByteAndAnEmptyChunk)
{
    TLogMemo memo;
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    memo.AppendReceived(all, kArrival);
    memo.AppendReceived("", kArrival);
    memo.SetHex(true);
    const QStringList lines = memo.toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // Two digits for each of 256 bytes and a blank between neighbours, none at the end: 768 - 1 =
    // 767.
    EXPECT_EQ(lines[0].size(), 256 * 3 - 1);
    EXPECT_TRUE(lines[0].startsWith("00 01 02")) << lines[0].left(20).toStdString();
    EXPECT_TRUE(lines[0].endsWith("FE FF"));
    EXPECT_EQ(lines[1], "");
}

TEST(LogView, ContextMenuHasTheOptionsInOrder)
{
    TLogMemo memo;
    std::unique_ptr<QMenu> menu(memo.CreateContextMenu(nullptr));
    QStringList captions;
    for (QAction* action : menu->actions()) {
        QString caption = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (!action->shortcut().isEmpty())
            caption += " " + action->shortcut().toString();
        if (action->isCheckable())
            caption += action->isChecked() ? " [on]" : " [off]";
        captions << caption;
    }
    const QString limit = QString::fromUtf8("Log Limit (%1 MiB)…").arg(terminal::LogLimit::DefaultBytes() >> 20);
    EXPECT_EQ(captions, (QStringList{"Copy Ctrl+C", "Select All Ctrl+A", "-", QString::fromUtf8("Find… Ctrl+F"), "-",
                                     "Hex [off]", "Timestamps [off]", "-", QString::fromUtf8("Save Log… Ctrl+S"),
                                     limit, "-", "Split at Line Ends [off]"}));

    // Indices count the separators too: 5 is Hex, 6 Timestamps and 11 Split at Line Ends, so a new
    // entry above them shifts these.
    menu->actions()[5]->trigger();
    EXPECT_TRUE(memo.Options().hex);
    menu->actions()[6]->trigger();
    EXPECT_TRUE(memo.Options().timestamps);
    menu->actions()[11]->trigger();
    EXPECT_TRUE(memo.Options().split);
    EXPECT_TRUE(memo.Options().hex && memo.Options().timestamps) << "one option turned another off";
}

TEST(LogView, CopiesTheSelectionAsShown)
{
    TLogMemo memo;
    memo.AppendReceived("\x02" "1\r", kArrival);
    memo.AppendLine("DC1==>");
    memo.SetHex(true);
    // Bytes of a line count from 1 in Position(), and the end is exclusive: from the second byte
    // of "02 31 0D" up to, not including, the fourth character of "DC1==>".
    memo.Select({0, logdoc::ShownLine::Position(2, 0)}, {1, logdoc::ShownLine::Position(4, 0)});
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "31 0D\nDC1");
    memo.SetHex(false);
    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "<STX>1<CR>\nDC1==>");
}

// The fast conversions agree with Qt's own, around both clock changes of a
// zone with summer time.
TEST(LocalTime, AgreesWithQtAcrossClockChanges)
{
    // A null value means that TZ was unset, which is restored differently from an empty one.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Warsaw");
    // The C library is only sure to take up the new TZ after this call.
    tzset();
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
    };
    // In local time the first pair steps from 01:59:59.999 to 03:00 and the second from
    // 02:59:59.999 back to 02:00:00.001. 22:15 UTC in July is 00:15 of the next day, and the
    // instant in 1969 is -500 ms, where a division rounding towards zero would go wrong.
    const qint64 instants[] = {
        utc(2025, 3, 30, 0, 59, 59, 999), utc(2025, 3, 30, 1, 0, 0, 0),    // clocks forward at 01:00 UTC
        utc(2025, 10, 26, 0, 59, 59, 999), utc(2025, 10, 26, 1, 0, 0, 1),  // and back
        utc(2025, 7, 1, 22, 15, 0, 5), utc(1969, 12, 31, 23, 59, 59, 500),
        utc(2025, 10, 26, 0, 30, 0, 0), utc(2025, 10, 26, 1, 30, 0, 0),  // 02:30 local, twice
    };
    // Summer time is UTC+2, 7200 s. If the zone were not known, the rest would compare without any
    // clock change.
    ASSERT_EQ(QDateTime::fromMSecsSinceEpoch(instants[4]).offsetFromUtc(), 7200) << "the zone did not take";
    for (const qint64 at : instants) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(at);
        EXPECT_EQ(logdoc::LocalMsOfDay(at), local.time().msecsSinceStartOfDay()) << local.toString().toStdString();
        ASSERT_EQ(local.toMSecsSinceEpoch(), at) << "Qt itself should know which of two equal local times it holds";
        // The last two instants are both 02:30 by the clock, an hour apart, so the conversion has
        // to use the offset that the QDateTime carries and not the clock time alone.
        EXPECT_EQ(logdoc::EpochMs(local), at) << local.toString().toStdString();
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// --- find ---

struct Search {
    const char* name;
    QString text;
    bool hexBytes;
    bool hexView;
    QStringList found;  // the selection after each "next", in turn
};

void PrintTo(const Search& c, std::ostream* os) { *os << c.name; }

class LogFinds : public ::testing::TestWithParam<Search> {};

TEST_P(LogFinds, EachMatchInTurnThenWraps)
{
    const Search& c = GetParam();
    TLogMemo memo;
    memo.AppendReceived("\x02" "12.5 kg\r\n", kArrival);
    // The last byte is for the hex search "3E 06", which has to match in a written line: 3E is
    // ">".
    memo.AppendLine("DC1==>\x06");
    memo.AppendReceived("ST,GS,+ 7.0KG\r\n", kArrival);
    memo.SetHex(c.hexView);
    QStringList found;
    // Runs as many finds as the case lists. Each find goes on from the selection the last one
    // left, and a miss ends the loop and shows as a list too short.
    for (qsizetype i = 0; i < c.found.size(); ++i) {
        if (!memo.Find(c.text, c.hexBytes, false))
            break;
        found << memo.SelectedText();
    }
    EXPECT_EQ(found, c.found);
}

// The first case shows that letter case is ignored (kg finds KG) and that the third find is back
// at the first line. In the last one the match covers two bytes, and the blank after a byte's hex
// pair is selected with it, hence "02 31 " with a blank at the end.
INSTANTIATE_TEST_SUITE_P(
    Searches, LogFinds,
    ::testing::Values(Search{"TextAsShown", "kg<CR>", false, false, {"kg<CR>", "KG<CR>", "kg<CR>"}},
                      Search{"SpelledToken", "<STX>1", false, false, {"<STX>1", "<STX>1"}},
                      Search{"HexViewText", "0D 0A", false, true, {"0D 0A", "0D 0A", "0D 0A"}},
                      Search{"HexBytesInAnyView", "0d0a", true, false, {"<CR><LF>", "<CR><LF>", "<CR><LF>"}},
                      Search{"HexBytesInWrittenText", "3E 06", true, false, {QStringLiteral(">\x06")}},
                      Search{"HexBytesInHexView", "02 31", true, true, {"02 31 ", "02 31 "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogView, FindGoesBackAndSaysWhenThereIsNone)
{
    TLogMemo memo;
    for (int i = 0; i < 5; ++i)
        memo.AppendLine("line " + QByteArray::number(i));
    ASSERT_TRUE(memo.Find("line", false, false));
    EXPECT_EQ(memo.SelectionStart(), (LogPlace{0, logdoc::ShownLine::Position(1, 0)}));
    ASSERT_TRUE(memo.Find("line", false, true));
    EXPECT_EQ(memo.SelectionStart().line, 4) << "previous from the first match wraps to the last";
    ASSERT_TRUE(memo.Find("line", false, true));
    EXPECT_EQ(memo.SelectionStart().line, 3);

    const LogPlace before = memo.SelectionStart();
    EXPECT_FALSE(memo.Find("nothing", false, false));
    EXPECT_FALSE(memo.Find("0G", true, false)) << "not hex pairs";
    EXPECT_FALSE(memo.Find("", false, false));
    EXPECT_EQ(memo.SelectionStart(), before) << "a miss moved the selection";
}

void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Goes straight to the widget and is handled before sendEvent() returns, so the test can check
    // the result on the next line; the widget needs no keyboard focus.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

TEST(LogView, FindBarKeys)
{
    TLogMemo memo;
    memo.resize(300, 200);
    memo.show();
    // 300 lines are more than a view 200 pixels high can show, so going from match 20 to match 250
    // has to scroll.
    for (int i = 0; i < 300; ++i)
        memo.AppendLine(i == 20 || i == 250 ? "weight 5 kg" : "line");
    memo.verticalScrollBar()->setValue(0);
    memo.setFocus();

    memo.ShowFindBar();
    terminal::LogFindBar* bar = memo.FindBar();
    ASSERT_TRUE(bar->isVisible());
    bar->Text()->setText("kg");
    Press(bar->Text(), Qt::Key_Return);
    EXPECT_EQ(memo.SelectionStart().line, 20);
    Press(bar->Text(), Qt::Key_Return);
    EXPECT_EQ(memo.SelectionStart().line, 250);
    QScrollBar* scroll = memo.verticalScrollBar();
    EXPECT_LE(scroll->value(), 250);
    EXPECT_GT(scroll->value() + scroll->pageStep(), 250) << "the match is not in view";
    Press(bar->Text(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(memo.SelectionStart().line, 20);
    Press(bar->Text(), Qt::Key_F3);
    EXPECT_EQ(memo.SelectionStart().line, 250);
    Press(bar->Text(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(memo.SelectionStart().line, 20);
    EXPECT_TRUE(bar->Found());

    bar->Text()->setText("pounds");
    Press(bar->Text(), Qt::Key_Return);
    EXPECT_FALSE(bar->Found()) << "no sign of the miss";
    EXPECT_EQ(memo.SelectionStart().line, 20);

    Press(bar->Text(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST(LogView, TheFindBarSitsBelowTheLogInItsColumn)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* memo = new TLogMemo(&window);
    auto* foot = new QWidget(&window);
    column->addWidget(memo, 1);
    column->addWidget(foot);
    window.resize(400, 300);
    window.show();
    memo->ShowFindBar();
    // Lets the layout place the bar before its geometry is read.
    QApplication::processEvents();
    terminal::LogFindBar* bar = memo->FindBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GE(bar->geometry().top(), memo->geometry().bottom());
    EXPECT_LE(bar->geometry().bottom(), foot->geometry().top());
    EXPECT_TRUE(bar->Text()->hasFocus());
}

// --- save ---

struct Saved {
    const char* name;
    QString filter;
    bool hex;
    QByteArray file;
};

void PrintTo(const Saved& c, std::ostream* os) { *os << c.name; }

class LogSaves : public ::testing::TestWithParam<Saved> {
protected:
    // The dialog belongs to the class, not to one log; the lambda refers to locals of the test
    // body and must be gone before another test saves.
    void TearDown() override { TLogMemo::SetSaveDialog(nullptr); }
    testsupport::RecordingServices services;
};

TEST_P(LogSaves, WhatTheChosenFilterSays)
{
    const Saved& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    QStringList offered;
    TLogMemo::SetSaveDialog([&](QWidget*, const QStringList& filters, QString* filter) {
        offered = filters;
        *filter = c.filter;
        return path;
    });
    TLogMemo memo;
    memo.AppendReceived("\x02" "1\r", kArrival);
    memo.AppendLine(QByteArray("DC1==>\xb3"));
    // The length is given because the zero byte would end the literal otherwise.
    memo.AppendReceived(QByteArray("\x81\x00", 2), kArrival);
    memo.SetHex(c.hex);
    memo.SaveLog();

    EXPECT_EQ(offered, (QStringList{"Text as shown (*.txt)", "Received bytes (*.bin)"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.file);
    EXPECT_TRUE(services.errors.isEmpty());
}

// Text goes out as UTF-8: B3 in the written line becomes C5 82. The zero byte adds nothing to the
// text but is 00 in hex. The byte file holds the 3 + 2 received bytes without the written line,
// and hex, which is on there, does not touch it.
INSTANTIATE_TEST_SUITE_P(Filters, LogSaves,
                         ::testing::Values(Saved{"TextAsShown", "Text as shown (*.txt)", false,
                                                 "<STX>1<CR>\nDC1==>\xc5\x82\n<#129>\n"},
                                           Saved{"TextAsShownInHex", "Text as shown (*.txt)", true,
                                                 "02 31 0D\nDC1==>\xc5\x82\n81 00\n"},
                                           Saved{"ReceivedBytes", "Received bytes (*.bin)", true,
                                                 QByteArray("\x02" "1\r\x81\x00", 5)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogView, AFailedSaveShowsTheReasonAndWritesNothing)
{
    testsupport::RecordingServices services;
    QTemporaryDir dir;
    TLogMemo memo;
    memo.AppendLine("new");

    // The second argument chooses the received bytes over the text as shown; the directory
    // "missing" does not exist, so no file can be created.
    EXPECT_FALSE(memo.SaveTo(dir.filePath("missing/log.txt"), false));
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].startsWith("Cannot save the log to " + QDir::toNativeSeparators(dir.filePath("missing/log.txt")) + ": "))
        << services.errors[0].toStdString();
    EXPECT_GT(services.errors[0].size(), QStringLiteral("Cannot save the log to : ").size() + dir.path().size() + 15)
        << "no reason given";

    // A file where a directory should be: no one can write below it.
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    EXPECT_FALSE(memo.SaveTo(dir.filePath("plain/log.bin"), true));
    EXPECT_EQ(services.errors.size(), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plain"})
        << "a failed save left a file behind";
}

struct SpecialTarget {
    const char* what;
    std::function<QString(const QTemporaryDir&)> make;  // gives the path to save to
};

void PrintTo(const SpecialTarget& c, std::ostream* os) { *os << c.what; }

class LogSaveRefuses : public ::testing::TestWithParam<SpecialTarget> {};

TEST_P(LogSaveRefuses, ATargetThatIsNoRegularFileAndLeavesItAsItWas)
{
    testsupport::RecordingServices services;
    QTemporaryDir dir;
    const QString path = GetParam().make(dir);
    // QDir::System makes the listing include FIFOs, which it would leave out otherwise.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const QFileInfo was(path);
    TLogMemo memo;
    memo.AppendLine("new");

    // Opening a FIFO for writing normally waits until someone reads it, so the target has to be
    // refused before it is opened; otherwise the test would hang.
    EXPECT_FALSE(memo.SaveTo(path, false));
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_EQ(services.errors[0].toStdString(),
              ("Cannot save the log to " + QDir::toNativeSeparators(path) + ": it is not a regular file.").toStdString());
    const QFileInfo now(path);
    EXPECT_EQ(now.isSymLink(), was.isSymLink());
    EXPECT_EQ(now.isDir(), was.isDir());
    // isFile() follows links, so this also fails if the link was replaced by a regular file.
    EXPECT_FALSE(now.isFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
}

QString MakeFifo(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("fifo");
    EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LogSaveRefuses,
    ::testing::Values(SpecialTarget{"Fifo", MakeFifo},
                      SpecialTarget{"LinkToFifo",
                                    [](const QTemporaryDir& dir) {
                                        const QString link = dir.filePath("link");
                                        EXPECT_TRUE(QFile::link(MakeFifo(dir), link));
                                        return link;
                                    }},
                      SpecialTarget{"Directory",
                                    [](const QTemporaryDir& dir) {
                                        EXPECT_TRUE(QDir(dir.path()).mkdir("sub"));
                                        return dir.filePath("sub");
                                    }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LogView, ASaveTheSystemCutsShortSaysWhyAndKeepsTheOldFile)
{
    testsupport::RecordingServices services;
    QTemporaryDir dir;
    const QString path = dir.filePath("log.bin");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TLogMemo memo;
    // 100 x 1000 bytes, well over the 16,384 that the limit below lets through.
    for (int i = 0; i < 100; ++i)
        memo.AppendReceived(QByteArray(1000, 'x'), kArrival);

    // As a full disk does, the system refuses the write past a size.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG, which the
    // save can report.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down; a process may raise it again up to the hard limit without
    // privileges.
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, since the limit holds for the whole process and is to
    // be lifted before an assertion can leave the test or write output.
    const bool saved_ok = memo.SaveTo(path, true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_FALSE(saved_ok);
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_EQ(services.errors[0].toStdString(),
              ("Cannot save the log to " + QDir::toNativeSeparators(path) + ": ").toStdString() + std::strerror(EFBIG) +
                  ".");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"log.bin"});
}

// --- assistive technologies ---

TEST(LogView, AssistiveTechnologiesReadTheLogAsShown)
{
    terminal::InstallTextAccessibility();
    TLogMemo memo;
    memo.resize(120, 200);
    memo.show();
    const QByteArray longLine(300, 'W');
    memo.AppendReceived("\x02" "A\r", kArrival);
    memo.AppendLine(longLine);
    memo.AppendLine("end");
    ASSERT_GT(memo.RowCount(1), 1) << "the long line should wrap for this test";

    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(&memo);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->text(QAccessible::Name), "Log");
    EXPECT_EQ(log->role(), QAccessible::EditableText);
    EXPECT_TRUE(log->state().readOnly);
    EXPECT_TRUE(log->state().multiLine);
    QAccessibleTextInterface* text = log->textInterface();
    ASSERT_NE(text, nullptr);
    // Offsets: the first line takes 0 to 9, its break 10, the 300 letters 11 to 310, another break
    // 311 and "end" 312 to 314, 315 characters in all. Wrapping adds no breaks.
    const QString whole = "<STX>A<CR>\n" + QString(longLine) + "\nend";
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, text->characterCount()), whole);
    // The end offset is exclusive: 8 characters, "<CR>", the break and "WWW".
    EXPECT_EQ(text->text(6, 14), whole.mid(6, 8));
    EXPECT_EQ(text->text(whole.size() - 5, whole.size()), "W\nend");

    memo.SetHex(true);
    EXPECT_EQ(text->text(0, 8), "02 41 0D") << "the text is not what the view shows";
    // Arguments are the index of the selection, its start and its end: 3 to 8 is "41 0D".
    text->setSelection(0, 3, 8);
    EXPECT_EQ(memo.SelectedText(), "41 0D");
}

TEST(LogView, AssistiveTechnologiesReadTheSendBoxAsOneEditableLine)
{
    terminal::InstallTextAccessibility();
    terminal::TByteEdit edit;
    edit.setAccessibleName("Data to send");
    edit.SetBytes("h\x02");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&edit);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(QAccessible::Name), "Data to send");
    EXPECT_TRUE(box->state().editable);
    EXPECT_FALSE(box->state().multiLine);
    EXPECT_FALSE(box->state().readOnly);
    ASSERT_NE(box->textInterface(), nullptr);
    // Unlike in a received line of the log, the control byte is one raw character here and not
    // "<STX>", so offsets count bytes.
    EXPECT_EQ(box->textInterface()->text(0, box->textInterface()->characterCount()), QStringLiteral("h\x02"));
    ASSERT_NE(box->editableTextInterface(), nullptr);
    // Offset 1 is between "h" and the control byte; the edit must change the bytes behind the text
    // too.
    box->editableTextInterface()->insertText(1, "i");
    EXPECT_EQ(edit.Bytes(), "hi\x02");
}

}  // namespace
