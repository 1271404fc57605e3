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
    if (!firstBlocks_.isEmpty())
        cursor.insertBlock();
    firstBlocks_ << cursor.blockNumber();
    for (qsizetype at = 0; at == 0 || at < line.size(); at += BlockBytes) {
        if (at > 0)
            cursor.insertBlock();
        InsertBytes(cursor, line.mid(at, BlockBytes));
    }
    cursor.endEditBlock();

    if (atBottom)
        bar->setValue(bar->maximum());
}

void TLogMemo::Clear()
{
    clear();
    firstBlocks_.clear();
}

QByteArray TLogMemo::Line(int index) const
{
    if (index < 0 || index >= LineCount())
        return {};
    const int end = index + 1 < LineCount() ? firstBlocks_[index + 1] : document()->blockCount();
    QByteArray bytes;
    for (QTextBlock block = document()->findBlockByNumber(firstBlocks_[index]); block.isValid() && block.blockNumber() < end;
         block = block.next())
        bytes += BytesOf(block);
    return bytes;
}

QList<QByteArray> TLogMemo::Lines() const
{
    QList<QByteArray> lines;
    lines.reserve(LineCount());
    for (int i = 0; i < LineCount(); ++i)
        lines << Line(i);
    return lines;
}

QMimeData* TLogMemo::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelectedText(textCursor()));
    return data;
}

}  // namespace terminal
