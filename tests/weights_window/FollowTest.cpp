// The Weights window on the main window's port: opened from the log's menu,
// following frames that come through the port, and nothing of it running
// while it is closed.
#include "terminal/weights/WeightsEntry.h"
#include "terminal/weights/WeightsWindow.h"

#include "serial/backend/LoopDevice.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "terminal/weights/WeightReadout.h"
#include "tests/support/TestEnvironment.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace terminal {
namespace {

using serial::backend::LoopLine;

// Each test has a main form of its own, with its port set to the loop line that `line` holds, so
// what is sent on `line` reaches the form as if a scale had sent it. A test opens the window
// through `entry` and the port through the form's button.
struct FollowTest : ::testing::Test {
    FollowTest()
    {
        entry = AddWeightsEntry(*form);
        form->ComPort->SetPort("loop://scale");
    }
    // Looked up anew on each call and null until the entry is first triggered, so the helpers
    // below need an open or once opened window.
    WeightsWindow* Window() const { return form->findChild<WeightsWindow*>(); }
    QString Spoken() const
    {
        // The value as assistive software gets it, which can differ from the text drawn.
        return QAccessible::queryAccessibleInterface(Window()->Readout())->text(QAccessible::Value);
    }
    bool WaitForReadings(qsizetype count) const
    {
        // Counts the whole history, so a later wait in the same test asks for the running total
        // and not for the number of frames just sent.
        return testsupport::PumpUntil([&] { return Window()->Session().History().Count() >= count; }, 5000);
    }

    // The environment and the services are declared before the form, so they are there when it is
    // made and outlive it.
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    std::shared_ptr<LoopLine> line = LoopLine::Of("scale");
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    QAction* entry = nullptr;
};

TEST_F(FollowTest, WeightsComesLastInTheLogsMenuAndOpensOneWindowBesideTheMain)
{
    // The log's own entries as a log without the window has them, then
    // a separator and this.
    const auto captions = [](QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    // A memo of its own supplies the expected entries, so the test need not change when the log's
    // menu does.
    TLogMemo plain;
    // Made without a parent, so the menus are deleted by these pointers.
    std::unique_ptr<QMenu> own(plain.CreateContextMenu(nullptr));
    std::unique_ptr<QMenu> menu(form->Memo->CreateContextMenu(nullptr));
    EXPECT_EQ(captions(*menu), (captions(*own) + QStringList{"-", QString::fromUtf8("Weights…")}));
    const QList<QAction*> actions = menu->actions();
    // The menu shows the very action that AddWeightsEntry returned, so triggering either is the
    // same.
    EXPECT_EQ(actions.back(), entry);
    EXPECT_EQ(entry->shortcut().toString(), "Ctrl+Shift+W");

    EXPECT_EQ(Window(), nullptr);  // nothing made before it is asked for
    actions.back()->trigger();
    WeightsWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isModal());
    window->close();
    entry->trigger();
    // Closing keeps the window, and the entry brings the same one back instead of making a second.
    EXPECT_EQ(Window(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(FollowTest, FollowsFramesThroughThePortAndSavesWhatItShowed)
{
    entry->trigger();
    form->Button_Open->click();
    ASSERT_TRUE(form->ComPort->Connected());
    const struct {
        const char* frame;
        const char* value;
        const char* unit;
        QStringList marks;
        const char* spoken;
    } cases[] = {
        {"ST,GS,+0012.34kg\r\n", "12.34", "kg", {"Stable", "Gross"}, "12.34 kg, stable, gross"},
        {"US,NT,-0001.50kg\r\n", "-1.50", "kg", {"Motion", "Net"}, "-1.50 kg, motion, net"},
        {"ST,NT,+0000.000g\r\n", "0.000", "g", {"Stable", "Net"}, "0.000 g, stable, net"},
    };
    qsizetype count = 0;
    for (const auto& c : cases) {
        // Sent one at a time and waited for, because the readout shows just the latest reading.
        line->Send(c.frame);
        ASSERT_TRUE(WaitForReadings(++count)) << c.frame;
        // The plus sign and the padding zeros go, while the decimals stay as sent: +0012.34 shows
        // as 12.34 and +0000.000 as 0.000.
        EXPECT_EQ(Window()->Readout()->ValueText(), c.value);
        EXPECT_EQ(Window()->Readout()->UnitText(), c.unit);
        EXPECT_EQ(Window()->Readout()->Marks(), c.marks);
        EXPECT_EQ(Spoken(), c.spoken);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(Window()->SaveTo(dir.filePath("readings.csv")));
    QFile file(dir.filePath("readings.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Trimming the file removes the last line end, leaving the header and three rows; the carriage
    // return left by splitting at the newline goes when each row is trimmed.
    const QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 3; ++i) {
        // A plain split will do, since no field of these rows holds a comma.
        const QList<QByteArray> fields = rows[i + 1].trimmed().split(',');
        ASSERT_EQ(fields.size(), 5);
        EXPECT_EQ(fields[1], cases[i].value);
        EXPECT_EQ(fields[2], cases[i].unit);
        // Stable and Gross on the readout become "stable; gross" in the file.
        EXPECT_EQ(fields[3], cases[i].marks.join("; ").toLower().toUtf8());
        EXPECT_EQ(QByteArray::fromHex(fields[4]), cases[i].frame);
    }
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(FollowTest, ShowsTheFormatAndCountsWhatFailedAndAPinnedFormatHolds)
{
    entry->trigger();
    form->Button_Open->click();
    // The second line has the shape of the first but an unknown XX in place of GS or NT, so it
    // counts as a failure and not as a reading.
    line->Send("ST,GS,+0001.00kg\r\nST,XX,+0001.00kg\r\n");
    ASSERT_TRUE(WaitForReadings(1));
    // Waited for separately, as the bad line comes after the good one and may not have been
    // handled when the first reading shows.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Window()->FailedText().contains("1 structure"); }, 5000))
        << Window()->FailedText().toStdString();
    EXPECT_TRUE(Window()->FormatText().startsWith("Comma status line, ")) << Window()->FormatText().toStdString();

    // Pinned to the balance reply, a comma status line is no weight.
    Window()->FormatChoice()->setCurrentText("Balance reply");
    EXPECT_TRUE(Window()->FormatText().startsWith("Balance reply, "));
    line->Send("ST,GS,+0002.00kg\r\nS S     100.00 g\r\n");
    // The reading from before the pin and the balance reply make two, so choosing a format keeps
    // the history. The value below tells that the second is the reply and not the comma status
    // line.
    ASSERT_TRUE(WaitForReadings(2));
    EXPECT_EQ(Window()->Readout()->ValueText(), "100.00");
    EXPECT_TRUE(Window()->FailedText().contains("1 structure")) << Window()->FailedText().toStdString();
}

TEST_F(FollowTest, ClosedItTakesNothingWhileTheLogGoesOn)
{
    entry->trigger();
    form->Button_Open->click();
    line->Send("ST,GS,+0001.00kg\r\n");
    ASSERT_TRUE(WaitForReadings(1));
    Window()->close();
    // Taken before sending: once the log has grown, data has come through the port, so a history
    // still at one means the closed window took nothing.
    const int lines = form->Memo->LineCount();
    line->Send("ST,GS,+0002.00kg\r\n");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->Memo->LineCount() > lines; }, 5000));
    EXPECT_EQ(Window()->Session().History().Count(), 1);

    entry->trigger();
    line->Send("ST,GS,+0003.00kg\r\n");
    // 1.00 and 3.00: the history outlives the closing, and the frame sent meanwhile is not made up
    // for afterwards.
    ASSERT_TRUE(WaitForReadings(2));
    EXPECT_EQ(Window()->Readout()->ValueText(), "3.00");
}

}  // namespace
}  // namespace terminal
