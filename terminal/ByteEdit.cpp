/*
 * Keeps the box's document in step with a byte string. Typed and pasted text is turned into bytes
 * and, like SetBytes, goes in through InsertAtCursor; Bytes and copying turn the document back.
 */
#include "terminal/ByteEdit.h"

#include "terminal/ControlChips.h"
#include "log/DisplayText.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace terminal {

TByteEdit::TByteEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);  // one line in a box of a line edit's height
    InstallControlChips(document());
}

// characterCount includes the final paragraph separator, hence the minus one: an empty document
// counts 1 and gives the range 0 to 0.
QByteArray TByteEdit::Bytes() const { return BytesBetween(*document(), 0, document()->characterCount() - 1); }

void TByteEdit::SetBytes(const QByteArray& bytes)
{
    clear();
    InsertAtCursor(bytes);
}

void TByteEdit::InsertAtCursor(const QByteArray& bytes)
{
    QTextCursor cursor = textCursor();
    InsertBytes(cursor, bytes);
    // textCursor returns a copy, so the caret moves only when it is set back.
    setTextCursor(cursor);
}

void TByteEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored event goes on to the parent widgets.
        event->ignore();
        return;
    }
    const QString text = event->text();
    const bool typed = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    // Keys without printable text, such as arrows and Backspace, stay with the base class.
    if (typed && !isReadOnly()) {
        InsertAtCursor(logdoc::DisplayToBytes(text));  // '?' for what the code page lacks
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TByteEdit::insertFromMimeData(const QMimeData* source)
{
    if (source->hasText())
        InsertAtCursor(logdoc::DisplayToBytes(source->text()));
}

QMimeData* TByteEdit::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelectedText(textCursor()));
    return data;
}

}  // namespace terminal
