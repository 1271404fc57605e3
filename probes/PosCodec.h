#pragma once
// The POS scale protocol's frames: building a request, checking a reply.
#include <QByteArray>

namespace probes {

// C3 04, the data unchanged, the XOR of the data (written twice when it is
// C3), C3 02.
QByteArray PosBuildFrame(const QByteArray& data);

// True when the two check bytes before the reply's last two bytes add up to
// the XOR of the payload between the first two bytes and the check bytes.
// A reply of fewer than two bytes has no check pair and is never intact.
bool PosCheckReply(const QByteArray& reply);

}  // namespace probes
