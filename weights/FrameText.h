#pragma once
// Pieces of frame text the line formats share.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

namespace weights {

// The text of a line: without a leading STX and the CR, LF or ETX it ends
// with. None for bytes without such an end (a frame STX broke off).
std::optional<QByteArrayView> LineBody(QByteArrayView frame);

// "+0012.34kg", "  100.00 g": the number and the unit word after it.
struct NumberAndUnit {
    QByteArrayView number;
    QByteArrayView unit;
};
NumberAndUnit SplitUnit(QByteArrayView field);

// A unit word: one to six ASCII letters or '%'.
bool IsUnitWord(QByteArrayView word);

// The unit words of a stream as strings, made once each: a stream names the
// same few units again and again.
class UnitNames {
public:
    QString Name(QByteArrayView word);

private:
    struct Entry {
        QByteArray word;
        QString name;
    };
    std::array<Entry, 8> entries_;
    std::size_t next_ = 0;
};

}  // namespace weights
