#pragma once
// A serial character format as technicians write it: data bits, parity and
// stop bits, "8N1", "7E1"...
#include "serial/backend/SerialBackend.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace probes {

struct CharacterFormat {
    int dataBits = 8;
    serial::backend::Parity parity = serial::backend::Parity::None;
    serial::backend::StopBits stopBits = serial::backend::StopBits::One;

    QString Name() const;  // "8N1", "7E1", "7N2"
    // "8N1", "7e1", "8M1", "7S2", "8N1.5"; nothing for anything else (5..8
    // data bits, N/E/O/M/S, 1, 1.5 or 2 stop bits).
    static std::optional<CharacterFormat> Parse(QStringView name);
    bool operator==(const CharacterFormat&) const = default;
};

// The formats a scale is most often set to, in the order they are tried.
std::vector<CharacterFormat> CommonCharacterFormats();

}  // namespace probes
