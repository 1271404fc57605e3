/*
 * Converts serial character formats to short names and back. Name and Parse share one table of
 * parity letters, so a parity added there is both written and read.
 */
#include "probes/CharacterFormat.h"

namespace probes {

using serial::backend::Parity;
using serial::backend::StopBits;

namespace {

constexpr struct {
    Parity parity;
    char letter;
} kParityLetters[] = {
    {Parity::None, 'N'}, {Parity::Even, 'E'}, {Parity::Odd, 'O'}, {Parity::Mark, 'M'}, {Parity::Space, 'S'},
};

}  // namespace

QString CharacterFormat::Name() const
{
    // Stays '?' for a parity the table lacks.
    char letter = '?';
    for (const auto& entry : kParityLetters)
        if (entry.parity == parity)
            letter = entry.letter;
    const char* stops = stopBits == StopBits::One ? "1" : stopBits == StopBits::Two ? "2" : "1.5";
    return QStringLiteral("%1%2%3").arg(dataBits).arg(QLatin1Char(letter)).arg(QLatin1String(stops));
}

std::optional<CharacterFormat> CharacterFormat::Parse(QStringView name)
{
    // The length is checked first, as the lines below index two characters and slice off the rest.
    if (name.size() < 3 || name[0] < u'5' || name[0] > u'8')
        return std::nullopt;
    CharacterFormat format;
    format.dataBits = name[0].unicode() - u'0';
    const QChar letter = name[1].toUpper();
    bool known = false;
    for (const auto& entry : kParityLetters)
        if (letter == QLatin1Char(entry.letter)) {
            format.parity = entry.parity;
            known = true;
        }
    // The whole remainder must match, so "8N10" gives nothing.
    const QStringView stops = name.sliced(2);
    if (!known)
        return std::nullopt;
    if (stops == u"1")
        format.stopBits = StopBits::One;
    else if (stops == u"1.5")
        format.stopBits = StopBits::OneAndHalf;
    else if (stops == u"2")
        format.stopBits = StopBits::Two;
    else
        return std::nullopt;
    return format;
}

// The order matters: LikelyFormats moves fitting formats to the front but otherwise keeps the
// order it is given, so for this list it decides between formats that fit equally.
std::vector<CharacterFormat> CommonCharacterFormats()
{
    return {
        {8, Parity::None, StopBits::One}, {7, Parity::Even, StopBits::One}, {7, Parity::Odd, StopBits::One},
        {8, Parity::Even, StopBits::One}, {8, Parity::Odd, StopBits::One}, {7, Parity::None, StopBits::Two},
    };
}

}  // namespace probes
