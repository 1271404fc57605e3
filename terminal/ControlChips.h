#pragma once
// Control bytes in a text document. Each is one character drawn as a small
// shaded chip with its mnemonic (CR, STX, ..), so it is readable with any
// font, never breaks a line, and maps back to its byte. Other bytes are
// Windows-1250 characters.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFont;
class QPainter;
class QRectF;
class QTextCursor;
class QTextDocument;

namespace terminal {

// Whether a byte's Windows-1250 character is a control, shown as a chip.
bool IsChipByte(unsigned char byte);
// A chip's width beside text in `textFont`; it is as tall as the font's ascent.
qreal ChipWidth(const QFont& textFont, unsigned char byte);
void DrawChip(QPainter& painter, const QRectF& rect, const QFont& textFont, unsigned char byte);

// Lets `document` draw chips; once per document.
void InstallControlChips(QTextDocument* document);

// Inserts `bytes` at the cursor, replacing its selection.
void InsertBytes(QTextCursor& cursor, const QByteArray& bytes);

// The bytes between two positions; each break between blocks gives "\n".
QByteArray BytesBetween(const QTextDocument& document, int from, int to);

// The cursor's selection as plain text for the clipboard, chips as the
// characters they stand for.
QString SelectedText(const QTextCursor& cursor);

}  // namespace terminal
