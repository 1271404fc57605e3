/*
 * Brings edited text to its display form by converting it to bytes and back.
 */
#include "terminal/ByteLineEdit.h"

#include "terminal/DisplayText.h"

namespace terminal {

TByteLineEdit::TByteLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // textEdited is not emitted by setText, so Normalise does not call itself.
    connect(this, &QLineEdit::textEdited, this, &TByteLineEdit::Normalise);
}

QByteArray TByteLineEdit::Bytes() const { return DisplayToBytes(text()); }

void TByteLineEdit::SetBytes(const QByteArray& bytes) { setText(BytesToDisplay(bytes)); }

void TByteLineEdit::Normalise()
{
    const QString shown = BytesToDisplay(Bytes());
    if (shown == text())
        return;
    // The caret moves back by what the text lost: 10 characters becoming 8 take it from 6 to 4.
    const int caret = cursorPosition() - (text().size() - shown.size());
    setText(shown);
    setCursorPosition(qMax(0, caret));
}

}  // namespace terminal
