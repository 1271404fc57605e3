#pragma once
// What the window writes about a search: the form's result and the line a
// search button logs.
#include "probes/ScaleSearch.h"

#include <QByteArray>
#include <optional>

namespace probes {

// "COMn[rate]" for the port and rate that answered, empty when none did.
QByteArray SearchResultText(const std::optional<ScaleFound>& found);

// The log line a search button writes.
QByteArray SearchResultLine(const QByteArray& result);

}  // namespace probes
