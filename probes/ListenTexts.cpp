/*
 * Puts the listening search's two messages together from the values passed in, keeping no state.
 */
#include "probes/ListenTexts.h"

#include "weights/ReadingText.h"
#include "weights/WeightDecoder.h"

namespace probes {

QString ListeningText(const QString& port, int baud, const CharacterFormat& format)
{
    return QStringLiteral("Listening on %1 at %2 baud, %3").arg(port).arg(baud).arg(format.Name());
}

QString FoundText(const StreamFound& found)
{
    // The last three texts go in with one call, so a percent sign in one is not taken for a place
    // marker.
    return QStringLiteral("Found a scale on %1 at %2 baud, %3, sending %4: %5")
        .arg(found.port)
        .arg(found.baud)
        .arg(found.format.Name(), weights::FormatName(found.reading.format).toLower(),
             weights::ReadingForPeople(found.reading));
}

}  // namespace probes
