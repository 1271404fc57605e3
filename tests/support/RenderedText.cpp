/*
 * Turns rendered log text back into bytes. A reverse table is built once, by rendering the bytes 1
 * to 255 one at a time; the text is then scanned from left to right, each known token giving its
 * byte and other bytes being copied. A byte outside 32 to 128 ends the scan with no result.
 */
#include "RenderedText.h"

#include "log/RenderControlChars.h"

#include <QHash>

namespace testsupport {
namespace {

// Every token the rendering writes, from the rendering itself.
const QHash<QByteArray, char>& Tokens()
{
    static const QHash<QByteArray, char> tokens = [] {
        QHash<QByteArray, char> t;
        for (int b = 1; b < 256; ++b) {
            const QByteArray byte(1, char(b));
            const QByteArray shown = logdoc::RenderControlChars(byte);
            if (shown != byte)
                t.insert(shown, char(b));
        }
        return t;
    }();
    return tokens;
}

bool WrittenAsItself(unsigned char b) { return b >= 32 && b <= 128; }

}  // namespace

std::optional<QByteArray> UnrenderControlChars(const QByteArray& text)
{
    constexpr qsizetype kLongestToken = 6;  // "<#255>"
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const qsizetype end = text.indexOf('>', i);
            // In "<#255>" end - i is 5, so the longest token still passes. A '<' that opens no
            // known token falls through and is kept as a plain character.
            if (end > i && end - i < kLongestToken) {
                const auto token = Tokens().constFind(text.sliced(i, end - i + 1));
                if (token != Tokens().constEnd()) {
                    bytes += *token;
                    i = end;
                    continue;
                }
            }
        }
        if (!WrittenAsItself(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        bytes += text[i];
    }
    return bytes;
}

}  // namespace testsupport
