#pragma once
// The program's texts are Windows-1250 byte strings; the widgets show
// Unicode. Control bytes 0x00..0x1F and 0x7F are shown as Unicode control
// pictures (U+2400.., U+2421) so that they are visible and never break a
// line, and the mapping stays reversible for every byte value.
#include <QByteArray>
#include <QString>

namespace terminal {

QString BytesToDisplay(const QByteArray& bytes);

// The inverse of BytesToDisplay. A character that Windows-1250 cannot hold
// becomes '?', as a typed character would on a Windows-1250 system.
QByteArray DisplayToBytes(const QString& text);

}  // namespace terminal
