#pragma once
// One weight as a scale sent it: the value exactly as written in the frame,
// what the frame tells of its state, and the frame itself.
#include "weights/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace weights {

enum class FormatId { StatusWord, CommaStatus, BalanceReply, PlainNumber };

enum class Stability { Unknown, Stable, Motion };
enum class Basis { Unknown, Gross, Net };
enum class Range { Unknown, Normal, Over, Under };

struct Reading {
    std::optional<Decimal> value;  // absent in a status-only answer ("S I", "S +")
    QString unit;                  // as the frame names it ("kg", "g", "lb", "oz", "t", "pcs"), or empty
    Stability stability = Stability::Unknown;  // Unknown: the format does not say
    Basis basis = Basis::Unknown;
    std::optional<Decimal> tare;   // where the frame carries it
    std::optional<bool> centreOfZero;
    Range range = Range::Unknown;
    bool busy = false;             // the scale answered that it cannot weigh now ("S I")
    FormatId format = FormatId::PlainNumber;
    QByteArray frame;              // every byte of the frame, its end included
    QDateTime arrival;             // when the frame's first byte came
};

}  // namespace weights
