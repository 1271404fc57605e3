#include "SearchTexts.h"

namespace probes {

QByteArray SearchResultText(const std::optional<ScaleFound>& found)
{
    if (!found)
        return {};
    return found->port.toLatin1() + '[' + QByteArray::number(found->baud) + ']';
}

QByteArray SearchResultLine(const QByteArray& result)
{
    // "Znalazłem" with the Windows-1250 byte of "ł".
    return QByteArrayLiteral("Znalaz\xB3" "em Port[Baud rate]:") + result;
}

}  // namespace probes
