#include "terminal/LogMemo.h"

#include "terminal/ControlChips.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace terminal {
namespace {

QByteArray BytesOf(const QTextBlock& block)
{
    return BytesBetween(*block.document(), block.position(), block.position() + block.length() - 1);
}

}  // namespace

TLogMemo::TLogMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);  // an undo record per appended line would only grow
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    InstallControlChips(document());
}

void TLogMemo::AppendLine(const QByteArray& line)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (lineCount_ > 0)
        cursor.insertBlock();
    InsertBytes(cursor, line);
    cursor.endEditBlock();
    ++lineCount_;

    if (atBottom)
        bar->setValue(bar->maximum());
}

void TLogMemo::Clear()
{
    clear();
    lineCount_ = 0;
}

QByteArray TLogMemo::Line(int index) const
{
    if (index < 0 || index >= lineCount_)
        return {};
    return BytesOf(document()->findBlockByNumber(index));
}

QList<QByteArray> TLogMemo::Lines() const
{
    QList<QByteArray> lines;
    lines.reserve(lineCount_);
    QTextBlock block = document()->begin();
    for (int i = 0; i < lineCount_; ++i, block = block.next())
        lines << BytesOf(block);
    return lines;
}

QMimeData* TLogMemo::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelectedText(textCursor()));
    return data;
}

}  // namespace terminal
