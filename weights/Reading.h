#pragma once
// One weight as a scale sent it: the value exactly as written in the frame,
// what the frame tells of its state, and the frame itself.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace weights {

// A decimal number kept as sent: no binary rounding, decimal places kept
// ("0012.30" is 12.30, "-0.000" stays negative with three places).
struct Decimal {
    bool negative = false;
    quint64 magnitude = 0;  // the digits without the point: "12.30" -> 1230
    int decimals = 0;       // digits after the point
    QString Text() const;   // "-12.30": sign, digits, places; no leading zeros but one before the point
    double ToDouble() const;  // for statistics and plotting only
    bool operator==(const Decimal&) const = default;
};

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
