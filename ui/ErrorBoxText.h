#pragma once
// The error box's text, Qt Core only: programs without a window print their
// errors in the same words.
#include <QString>

namespace ui {

// The error box's text: a full stop is appended when the last character
// sorts after '.', so "Failed to store settings." but "... code: 2)".
QString ErrorBoxText(const QString& message);

}  // namespace ui
