#pragma once
// The program's texts are Windows-1250 byte strings; the widgets show
// Unicode. One character per byte each way, for every byte value.
#include <QByteArray>
#include <QString>

namespace logdoc {

QString BytesToDisplay(const QByteArray& bytes);

// The inverse of BytesToDisplay. A character that Windows-1250 cannot hold
// becomes '?', as a typed character would on a Windows-1250 system.
QByteArray DisplayToBytes(const QString& text);

}  // namespace logdoc
