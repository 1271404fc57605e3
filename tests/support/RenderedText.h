#pragma once
// Log text mapped back to the bytes it shows: the inverse of
// RenderControlChars, for checks that nothing received was lost or altered.
#include <QByteArray>
#include <optional>

namespace testsupport {

// The bytes `text` stands for, or nothing when it holds a byte that
// RenderControlChars never writes as itself (below 32, above 128). A text
// such as "<CR>" reads as the byte it names, never as four characters;
// byte 0, which the rendering drops, cannot come back.
std::optional<QByteArray> UnrenderControlChars(const QByteArray& text);

}  // namespace testsupport
