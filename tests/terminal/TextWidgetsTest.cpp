// Byte strings through the widgets that show them: the log and the text box.
#include "terminal/ByteEdit.h"
#include "log/DisplayText.h"
#include "terminal/LogMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using terminal::TByteEdit;
using terminal::TLogMemo;

// Puts raw bytes into the log and the text box by call, key press and paste, then reads them back
// as bytes, as displayed text and from the clipboard. The display form is Windows-1250 text, and
// the conversion has to be reversible for all 256 byte values. A line feed or carriage return
// inside the data must stay data and never start a new line or text block. EveryByte supplies the
// full range for these checks.
QByteArray EveryByte()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

// sendEvent delivers the key press before it returns, so callers can check the widget at once. The
// inserted character comes from text; key stays 0 for plain typing.
void Type(QWidget& widget, const QString& text, int key = 0)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

TEST(DisplayText, ConvertsWindows1250BothWays)
{
    EXPECT_EQ(logdoc::BytesToDisplay("\xb3\xb9\x80" "A"), QString::fromUtf8("łą€A"));
    EXPECT_EQ(logdoc::DisplayToBytes(QString::fromUtf8("łą€A")), "\xb3\xb9\x80" "A");
    // The emoji takes two UTF-16 units but must give a single '?', so three characters become
    // three bytes.
    EXPECT_EQ(logdoc::DisplayToBytes(QString::fromUtf8("ж😀x")), "??x") << "one '?' per character outside the code page";
    // Windows-1250 leaves a few bytes, such as 0x81, without a character; these must survive the
    // round trip too.
    EXPECT_EQ(logdoc::DisplayToBytes(logdoc::BytesToDisplay(EveryByte())), EveryByte());
}

TEST(TextWidgets, EveryByteSurvivesTheLogAndTheTextBox)
{
    TLogMemo memo;
    memo.AppendLine(EveryByte());
    EXPECT_EQ(memo.Line(0), EveryByte());
    EXPECT_EQ(memo.LineCount(), 1);
    EXPECT_EQ(memo.toPlainText(), logdoc::BytesToDisplay(EveryByte())) << "a control byte broke the line";

    TByteEdit edit;
    edit.SetBytes(EveryByte());
    EXPECT_EQ(edit.Bytes(), EveryByte());
    // Bytes 10 and 13 are in the data, and neither may split the document into a second block.
    EXPECT_EQ(edit.document()->blockCount(), 1);
}

TEST(TextWidgets, ControlBytesAreDrawn)
{
    TByteEdit edit;
    edit.resize(200, 30);
    // Taken at the same size as the later picture, so that the byte is the only thing that can
    // make them differ.
    const QImage blank = edit.grab().toImage();
    edit.SetBytes("\x02");
    EXPECT_NE(edit.grab().toImage(), blank) << "a control byte shows as nothing";
}

TEST(ByteEdit, TypedTextIsKeptAsWindows1250Bytes)
{
    TByteEdit edit;
    Type(edit, QStringLiteral("A"));
    Type(edit, QString::fromUtf8("ł"));
    Type(edit, QString::fromUtf8("ж"));  // not in the code page
    EXPECT_EQ(edit.Bytes(), QByteArray("A\xb3?"));
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("Ał?"));
}

TEST(ByteEdit, EnterIsLeftToTheWindow)
{
    TByteEdit edit;
    edit.SetBytes("A");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(&edit, &enter);
    // An ignored key event is passed on to the parent widget, which is how the window gets to see
    // Enter.
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(edit.Bytes(), "A");
}

TEST(ByteEdit, CopyAndPasteKeepTheBytes)
{
    TByteEdit edit;
    edit.SetBytes("\x02" "A\x03");
    edit.selectAll();
    edit.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\x02" "A\x03"));

    QApplication::clipboard()->setText(QString::fromUtf8("x\tł\ny"));
    // Drops the selection left by selectAll; otherwise the paste would replace the three bytes
    // instead of following them.
    edit.moveCursor(QTextCursor::End);
    edit.paste();
    EXPECT_EQ(edit.Bytes(), "\x02" "A\x03" "x\t\xb3\ny");
    EXPECT_EQ(edit.document()->blockCount(), 1) << "a pasted line break split the box";
}

TEST(LogMemo, CountsEmptyLinesAndClears)
{
    TLogMemo memo;
    memo.AppendLine("");
    memo.AppendLine("X");
    memo.AppendLine("");
    EXPECT_EQ(memo.Lines(), (QList<QByteArray>{"", "X", ""}));

    memo.Clear();
    // A cleared log has no lines at all, which differs from holding one empty line as the first
    // append above does.
    EXPECT_EQ(memo.LineCount(), 0);
    memo.AppendLine("Y\r");
    // A trailing carriage return belongs to the line's bytes and is not trimmed.
    EXPECT_EQ(memo.Lines(), QList<QByteArray>{"Y\r"});
}

TEST(LogMemo, IsReadOnlyAndCopiesLinesAsText)
{
    TLogMemo memo;
    memo.AppendLine("A\x02");
    memo.AppendLine("B");
    Type(memo, QStringLiteral("C"));
    EXPECT_EQ(memo.Lines(), (QList<QByteArray>{"A\x02", "B"}));

    memo.selectAll();
    memo.copy();
    // Lines are joined by a line feed, with none after the last.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A\x02\nB"));
}

TEST(LogMemo, WrapsALongLineWithoutBreakingIt)
{
    TLogMemo memo;
    memo.resize(200, 200);
    memo.show();
    const QByteArray line(2000, 'W');
    memo.AppendLine(line);
    // Lets pending layout and show events run before rows and scroll bars are measured.
    QApplication::processEvents();

    EXPECT_EQ(memo.Lines(), QList<QByteArray>{line});
    EXPECT_GT(memo.RowCount(0), 1) << "the long line is not wrapped";
    EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0) << "wrapped text needs no sideways scrolling";
    // The bar stays in view even though its maximum of 0 leaves it nothing to scroll.
    EXPECT_TRUE(memo.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(memo.verticalScrollBar()->isVisible());
}

TEST(LogMemo, AHugeLineStaysOneLineWithNoBreakAdded)
{
    TLogMemo memo;
    QByteArray huge;
    for (int i = 0; i < 200 * 1024; ++i)
        huge += char(1 + i % 255);  // every byte value but NUL, control bytes included
    memo.AppendLine("before");
    // The bytes repeat every 255, so a line feed (i = 9) and a carriage return (i = 12) recur
    // throughout, and still the count below must be 3.
    memo.AppendLine(huge);
    memo.AppendLine("after");

    EXPECT_EQ(memo.LineCount(), 3);
    EXPECT_EQ(memo.Lines(), (QList<QByteArray>{"before", huge, "after"}));
    // Copied whole, the line comes back with no break inside.
    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), logdoc::BytesToDisplay("before\n" + huge + "\nafter"));

    memo.Clear();
    memo.AppendLine("X");
    EXPECT_EQ(memo.Lines(), QList<QByteArray>{"X"});
}

TEST(LogMemo, FollowsTheEndWhileAtTheEnd)
{
    TLogMemo memo;
    memo.resize(200, 100);
    memo.show();
    for (int i = 0; i < 200; ++i)
        memo.AppendLine("line " + QByteArray::number(i));
    QApplication::processEvents();
    QScrollBar* bar = memo.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // No scrolling was asked for, so the log itself must have moved to the newest line.
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);  // the reader scrolled up: appending leaves the view alone
    memo.AppendLine("more");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
