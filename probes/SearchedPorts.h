#pragma once
// The ports a scale search walks unless told otherwise.
#include <QString>
#include <span>

namespace probes {

// COM1 to COM16, in that order.
std::span<const QString> SearchedComPorts();

}  // namespace probes
