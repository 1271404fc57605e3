#pragma once
// Byte strings typed on a command line: C-style escapes for the bytes a shell
// cannot pass plainly.
#include <QByteArray>
#include <QString>
#include <optional>

namespace devsim {

// \r \n \t \0 \\ and \xHH (two hex digits) become their bytes, anything else
// its UTF-8. Nothing for a malformed escape.
std::optional<QByteArray> DecodeEscapes(const QString& text);

}  // namespace devsim
