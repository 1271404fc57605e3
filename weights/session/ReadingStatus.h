#pragma once
// What a reading says of the scale's state, with the stability Zorvalt
// judged where the format says nothing, in words for people, files and
// assistive technology, and packed into two bytes for the history.
#include "weights/Reading.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace weights {

struct ReadingStatus {
    Stability stability = Stability::Unknown;
    bool judged = false;  // stability is Zorvalt's judgement, not the scale's
    Basis basis = Basis::Unknown;
    std::optional<bool> centreOfZero;
    Range range = Range::Unknown;
    bool busy = false;

    // The reading's own marks; `stability` and `judged` as given.
    static ReadingStatus Of(const Reading& reading, Stability stability, bool judged);

    // "stable", "motion" (" (judged)" after either when judged), "gross",
    // "net", "zero", "over range", "under range", "busy"; what the reading
    // does not tell is left out.
    QStringList Words() const;

    quint16 Packed() const;
    static ReadingStatus Unpacked(quint16 bits);
    bool operator==(const ReadingStatus&) const = default;
};

// The reading as one text: "12.345 kg, stable, net"; "no weight, busy" for
// an answer without a value.
QString Describe(const std::optional<Decimal>& value, const QString& unit, const ReadingStatus& status);

}  // namespace weights
