#pragma once
// A place between two characters of the log: a line and a position in it
// (ShownLine.h).
#include <QtGlobal>
#include <compare>

namespace logdoc {

struct LogPlace {
    qsizetype line = 0;
    qint64 position = 0;
    auto operator<=>(const LogPlace&) const = default;
};

}  // namespace logdoc
