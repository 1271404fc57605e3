#pragma once
// One weight reading as a line for people, the same wherever it is shown.
#include "weights/Reading.h"

#include <QString>

namespace weights {

// What the frame tells of the scale's state, as words: "stable gross",
// "motion net over", "busy"; empty when it tells nothing.
QString StatusText(const Reading& reading);

// "15:50:01.123  12.34 kg  stable gross"
QString ReadingForPeople(const Reading& reading);

}  // namespace weights
