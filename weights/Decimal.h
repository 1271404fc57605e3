#pragma once
// A decimal number kept as sent: no binary rounding, decimal places kept
// ("0012.30" is 12.30, "-0.000" stays negative with three places).
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace weights {

struct Decimal {
    bool negative = false;
    quint64 magnitude = 0;  // the digits without the point: "12.30" -> 1230
    int decimals = 0;       // digits after the point

    // At most this many digits: every such magnitude fits in 64 bits.
    static constexpr int kMaxDigits = 18;

    // An optional sign, blanks after it, digits with at most one point
    // ("+  12.34", "-0.5", ".5", "12."); nothing else, not even blanks around.
    static std::optional<Decimal> Parse(QByteArrayView text);

    QString Text() const;     // "-12.30": sign, digits, places; no leading zeros but one before the point
    double ToDouble() const;  // for statistics and plotting only
    bool operator==(const Decimal&) const = default;
};

}  // namespace weights
