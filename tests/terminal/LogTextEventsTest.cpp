// What a screen reader hears of the log changing: the text each line adds,
// a stream of lines in few events, and the text that goes when it is
// cleared, at offsets into the text the log's accessible interface reads.
#include "terminal/LogMemo.h"
#include "terminal/TextAccessibility.h"
#include "tests/support/TestEnvironment.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <ostream>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

using terminal::TLogMemo;

// Drives a log with accessibility switched on and checks the text events it sends against the text
// it holds. Record() is installed as Qt's update handler and puts the text events of a log into
// the list behind Heard(), which the tests then compare, join or count. Insertions arrive from the
// event loop some time after a line is added, so a test appends, waits in HeardAll() and only then
// looks. What is appended before Listen() counts as text already there and must not be told.
const QDateTime kArrival(QDate(2026, 12, 16), QTime(12, 34, 56, 789));

struct Told {
    QAccessible::Event type;
    int position;
    QString text;  // inserted, or removed
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& t, std::ostream* os)
{
    *os << (t.type == QAccessible::TextInserted ? "inserted" : t.type == QAccessible::TextRemoved ? "removed" : "updated")
        << " at " << t.position << ": \"" << t.text.toStdString() << "\"";
}

// The update handler is a plain function pointer with no room for context, so the list is shared
// by the whole process and SetUp() has to empty it for each test.
QList<Told>& Heard()
{
    static QList<Told> heard;
    return heard;
}

void Record(QAccessibleEvent* event)
{
    // The handler sees the events of other objects too; a null object fails the cast as well.
    if (!qobject_cast<TLogMemo*>(event->object()))
        return;
    if (event->type() == QAccessible::TextInserted) {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        Heard() << Told{event->type(), inserted->changePosition(), inserted->textInserted()};
    } else if (event->type() == QAccessible::TextRemoved) {
        auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        Heard() << Told{event->type(), removed->changePosition(), removed->textRemoved()};
    } else if (event->type() == QAccessible::TextUpdated) {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        Heard() << Told{event->type(), updated->changePosition(), updated->textInserted()};
    }
}

// Stands in for a screen reader: records the logs' text events, and on
// Listen() turns the platform's accessibility on, as the platform does when
// one connects (Qt hands events to a recorder only then).
class LogTextEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        terminal::InstallTextAccessibility();
        Heard().clear();
        previous_ = QAccessible::installUpdateHandler(Record);
        ASSERT_NE(Platform(), nullptr);
        // The tests choose the moment a listener connects, so accessibility must still be off
        // here.
        ASSERT_FALSE(QAccessible::isActive());
    }
    void TearDown() override
    {
        // TearDown() also runs after a failed assertion in SetUp(), when there may be no platform
        // object.
        if (Platform())
            Platform()->setActive(false);
        QAccessible::installUpdateHandler(previous_);
    }

    static QPlatformAccessibility* Platform() { return QGuiApplicationPrivate::platformIntegration()->accessibility(); }
    static void Listen()
    {
        Platform()->setActive(true);
        ASSERT_TRUE(QAccessible::isActive());
    }
    // Runs the event loop until the last insertion heard reaches the end of
    // the log's text.
    static bool HeardAll(const TLogMemo& memo)
    {
        // Example: after "12.5 kg<CR><LF>", 15 characters, the insertion "\nDC1==>" at 15 ends at
        // 22, the length of the whole text.
        return testsupport::PumpUntil(
            [&] {
                return !Heard().isEmpty() && Heard().last().type == QAccessible::TextInserted &&
                       Heard().last().position + Heard().last().text.size() == memo.TextLength();
            },
            10000);
    }
    // The insertions heard, checked to follow one another, joined.
    static QString Joined()
    {
        QString joined;
        for (const Told& told : Heard()) {
            // EXPECT and not ASSERT, as ASSERT returns without a value and this function has a
            // result. Positions are compared from 0, so the list must hold the insertions since
            // the log was empty.
            EXPECT_EQ(told.type, QAccessible::TextInserted);
            EXPECT_EQ(told.position, joined.size()) << "an insertion not where the one before ended";
            joined += told.text;
        }
        return joined;
    }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
};

struct Added {
    const char* name;
    logdoc::LogOptions options;
    QList<QByteArray> before;  // received chunks already there
    bool received;
    QByteArray line;
    Told heard;
};

void PrintTo(const Added& c, std::ostream* os) { *os << c.name; }

class LogTellsALine : public LogTextEvents, public ::testing::WithParamInterface<Added> {};

TEST_P(LogTellsALine, AsTheTextItAddsWhereItAddsIt)
{
    const Added& c = GetParam();
    TLogMemo memo;
    memo.SetHex(c.options.hex);
    memo.SetTimestamps(c.options.timestamps);
    for (const QByteArray& chunk : c.before)
        memo.AppendReceived(chunk, kArrival);
    Listen();
    if (c.received)
        memo.AppendReceived(c.line, kArrival);
    else
        memo.AppendLine(c.line);

    ASSERT_TRUE(HeardAll(memo)) << "no insertion reached the end of the text";
    // Comparing whole lists also fails when the line is told twice or in pieces.
    EXPECT_EQ(Heard(), QList<Told>{c.heard});
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    EXPECT_EQ(text->text(c.heard.position, text->characterCount()), c.heard.text) << "not what the log reads there";
}

const QString kStamp = QStringLiteral("12:34:56.789 ");

// The position is the length of the text before: 13 characters of time and "A" give 14, "41" in
// hex gives 2, "A\nB" gives 3. The line break belongs to the line being added, so an empty line is
// told as "\n" and the first line has none.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogTellsALine,
    ::testing::Values(
        Added{"FirstLine", {}, {}, false, "DC1==>", {QAccessible::TextInserted, 0, "DC1==>"}},
        Added{"AfterALine", {}, {"12.5 kg\r\n"}, false, "DC1==>", {QAccessible::TextInserted, 15, "\nDC1==>"}},
        Added{"ReceivedAsShown", {}, {"A"}, true, "\x02" "1\r", {QAccessible::TextInserted, 1, "\n<STX>1<CR>"}},
        Added{"InHex", {true, false}, {"A"}, true, "1\r", {QAccessible::TextInserted, 2, "\n31 0D"}},
        Added{"WithTimestamps", {false, true}, {"A"}, true, "B", {QAccessible::TextInserted, 14, "\n" + kStamp + "B"}},
        Added{"EmptyLine", {}, {"A", "B"}, false, "", {QAccessible::TextInserted, 3, "\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogTextEvents, AStreamOfLinesIsToldInFewEventsThatJoinUp)
{
    TLogMemo memo;
    Listen();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100; ++i) {
        memo.AppendReceived("ST,GS,+ " + QByteArray::number(i) + ".0kg\r\n", kArrival);
        // Turns the event loop between lines, so that events can go out while the stream lasts.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(HeardAll(memo));
    const qint64 spent = clock.elapsed();
    EXPECT_EQ(Joined(), memo.toPlainText());
    // With 1,000 ms spent, that is at most 1000 / 250 + 1 = 5 events for the 100 lines.
    EXPECT_LE(Heard().size(), spent / 250 + 1) << "more than one event a quarter second over " << spent << " ms";

    // A line of over a million characters, more than one event carries,
    // comes whole all the same.
    memo.AppendLine(QByteArray(1'100'000, 'W'));
    ASSERT_TRUE(HeardAll(memo));
    EXPECT_EQ(Joined(), memo.toPlainText());
}

TEST_F(LogTextEvents, ClearingTellsTheTextWent)
{
    TLogMemo memo;
    Listen();
    memo.AppendLine("abc");
    memo.AppendLine("de");
    ASSERT_TRUE(HeardAll(memo));
    Heard().clear();

    // No turn of the event loop comes between this line and the clearing, so the line has not been
    // told and the removal may cover only the 6 characters of "abc\nde".
    memo.AppendLine("not told yet");
    memo.Clear();
    ASSERT_EQ(Heard().size(), 1);
    EXPECT_EQ(Heard()[0].type, QAccessible::TextRemoved);
    EXPECT_EQ(Heard()[0].position, 0);
    EXPECT_EQ(Heard()[0].text.size(), QStringLiteral("abc\nde").size()) << "not the text that was told";
    // Waits well past the quarter second between events, so that a pending insertion would show.
    EXPECT_FALSE(testsupport::PumpUntil([] { return Heard().size() > 1; }, 1000))
        << "a line from before the clearing was told after it";

    memo.AppendLine("new");
    ASSERT_TRUE(HeardAll(memo));
    // The offsets start from 0 again, with no line break in front.
    EXPECT_EQ(Heard().last(), (Told{QAccessible::TextInserted, 0, "new"}));
}

TEST_F(LogTextEvents, NothingIsToldOfWhatCameWhileNoOneListened)
{
    TLogMemo memo;
    memo.AppendLine("first");
    Listen();
    EXPECT_FALSE(testsupport::PumpUntil([] { return !Heard().isEmpty(); }, 1000))
        << "a line that came while no one listened was told";
    memo.AppendLine("second");
    ASSERT_TRUE(HeardAll(memo));
    // "first" is not told but still counts in the offset: its 5 characters put the insertion at 5.
    EXPECT_EQ(Heard(), QList<Told>{(Told{QAccessible::TextInserted, 5, "\nsecond"})});
}

}  // namespace
