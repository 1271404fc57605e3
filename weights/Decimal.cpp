#include "weights/Decimal.h"

#include <cmath>

namespace weights {

std::optional<Decimal> Decimal::Parse(QByteArrayView text)
{
    Decimal d;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
        while (i < n && text[i] == ' ')
            ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Leading zeros count too, so nineteen zeros are refused. The test stands before the
            // multiplication, which therefore cannot overflow.
            if (++digits > kMaxDigits)
                return std::nullopt;
            d.magnitude = d.magnitude * 10 + quint64(c - '0');
            if (point)
                ++d.decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign, a lone point and empty text all end here.
    if (digits == 0)
        return std::nullopt;
    return d;
}

QString Decimal::Text() const
{
    // Digits of the magnitude, padded so that one stands before the point.
    QByteArray digits = QByteArray::number(magnitude);
    // Magnitude 5 with three decimals: "5" gets three zeros to become "0005", and the point goes
    // in at 4 - 3 = 1, giving "0.005".
    if (digits.size() <= decimals)
        digits.prepend(QByteArray(decimals - digits.size() + 1, '0'));
    if (decimals > 0)
        digits.insert(digits.size() - decimals, '.');
    if (negative)
        digits.prepend('-');
    return QString::fromLatin1(digits);
}

double Decimal::ToDouble() const
{
    // Powers of ten up to 1e22 are exact doubles: one rounding only.
    const double value = double(magnitude) / std::pow(10.0, decimals);
    return negative ? -value : value;
}

}  // namespace weights
