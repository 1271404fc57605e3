// Byte strings through the widgets that show them: the log and the text box.
#include "terminal/ByteLineEdit.h"
#include "terminal/DisplayText.h"
#include "terminal/LogMemo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

using terminal::TByteLineEdit;
using terminal::TLogMemo;

// Includes byte 0, which would end a C string, and the line breaks, which could split a line of
// the log.
QByteArray EveryByte()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

void Type(QWidget& widget, const QString& text)
{
    // The key code is 0 and only the text is filled in, so the widget has to take the character
    // from the event's text. sendEvent delivers at once, without an event loop.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

TEST(DisplayText, EveryByteSurvivesTheLogAndTheTextBox)
{
    TLogMemo memo;
    memo.AppendLine(EveryByte());
    EXPECT_EQ(memo.Line(0), EveryByte());
    EXPECT_EQ(memo.LineCount(), 1);
    // The data holds both CR and LF, so a single block shows that neither was taken as a line end.
    EXPECT_EQ(memo.document()->blockCount(), 1) << "a control byte broke the line";

    TByteLineEdit edit;
    edit.SetBytes(EveryByte());
    EXPECT_EQ(edit.Bytes(), EveryByte());
}

TEST(DisplayText, ShowsControlBytesAsPicturesAndLettersAsLetters)
{
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // and "\x02A" would be one character.
    EXPECT_EQ(terminal::BytesToDisplay("\x02" "A\r\n\x7f"), QString::fromUtf8("\u2402A\u240d\u240a\u2421"));
    EXPECT_EQ(terminal::BytesToDisplay("\xb3\xb9\x80"), QString::fromUtf8("łą€"));
}

TEST(DisplayText, TypedTextIsKeptAsWindows1250Bytes)
{
    TByteLineEdit edit;
    Type(edit, QStringLiteral("A"));
    Type(edit, QString::fromUtf8("ł"));
    Type(edit, QString::fromUtf8("ж"));  // not in the code page
    edit.insert(QStringLiteral("\t"));  // as a paste would
    // The letter outside the code page is stored as '?', while the tab keeps its byte 09 and only
    // its display becomes the picture U+2409.
    EXPECT_EQ(edit.Bytes(), QByteArray("A\xb3?\t"));
    EXPECT_EQ(edit.text(), QString::fromUtf8("Ał?\u2409"));
}

TEST(LogMemo, CountsEmptyLinesAndClears)
{
    TLogMemo memo;
    memo.AppendLine("");
    memo.AppendLine("X");
    memo.AppendLine("");
    EXPECT_EQ(memo.Lines(), (QList<QByteArray>{"", "X", ""}));

    // A cleared QTextDocument still has one empty block, so the log must tell "no lines" from "one
    // empty line". The next append has to give one line, not an empty one followed by "Y".
    memo.Clear();
    EXPECT_EQ(memo.LineCount(), 0);
    memo.AppendLine("Y");
    EXPECT_EQ(memo.Lines(), QList<QByteArray>{"Y"});
}

TEST(LogMemo, IsReadOnly)
{
    TLogMemo memo;
    memo.AppendLine("A");
    memo.show();
    // With the cursor at the end, a character that got through would turn the line into "AB".
    memo.moveCursor(QTextCursor::End);
    Type(memo, QStringLiteral("B"));
    EXPECT_EQ(memo.Lines(), QList<QByteArray>{"A"});
}

TEST(LogMemo, WrapsALongLineWithoutBreakingIt)
{
    TLogMemo memo;
    memo.resize(200, 200);
    memo.show();
    const QByteArray line(2000, 'W');
    memo.AppendLine(line);
    // Lets the pending layout and scroll bar updates happen before they are measured.
    QApplication::processEvents();

    EXPECT_EQ(memo.Lines(), QList<QByteArray>{line});
    // Wrapping happens in the layout alone: the document keeps one block, and the layout splits it
    // into several visual lines.
    const QTextLayout* layout = memo.document()->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_GT(layout->lineCount(), 1) << "the long line is not wrapped";
    EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0) << "wrapped text needs no sideways scrolling";
    // Both bars are expected to show even when there is nothing to scroll, as is the case sideways
    // here.
    EXPECT_TRUE(memo.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(memo.verticalScrollBar()->isVisible());
}

TEST(LogMemo, FollowsTheEndWhileAtTheEnd)
{
    TLogMemo memo;
    memo.resize(200, 100);
    memo.show();
    // 200 lines cannot fit into a height of 100 pixels, so the view has to scroll to keep the last
    // one in sight.
    for (int i = 0; i < 200; ++i)
        memo.AppendLine("line " + QByteArray::number(i));
    QApplication::processEvents();
    QScrollBar* bar = memo.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Value 0 is below the maximum, so the view no longer counts as being at the end and must stay
    // there after the append.
    bar->setValue(0);  // the reader scrolled up: appending leaves the view alone
    memo.AppendLine("more");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
