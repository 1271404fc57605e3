#include "log/DisplayText.h"

#include <QHash>
#include <QStringDecoder>
#include <QtGlobal>
#include <array>

namespace logdoc {
namespace {

// Windows-1250 is one byte per character, so one table each way does the
// whole conversion. The table is taken from Qt's codec once (Debian's Qt has
// it through ICU; a Qt built without ICU cannot show these texts at all).
struct Tables {
    std::array<QChar, 256> shown;
    QHash<char16_t, char> bytes;

    Tables()
    {
        QStringDecoder decoder("windows-1250");
        if (!decoder.isValid())
            qFatal("This Qt cannot convert windows-1250 text (built without ICU)");
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = decoder.decode(all);
        if (decoded.size() != 256)
            qFatal("windows-1250 did not decode one character per byte");
        for (int b = 0; b < 256; ++b) {
            shown[b] = decoded[b];
            bytes.insert(decoded[b].unicode(), char(b));
        }
    }
};

const Tables& Table()
{
    static const Tables tables;
    return tables;
}

}  // namespace

QString BytesToDisplay(const QByteArray& bytes)
{
    const Tables& t = Table();
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = t.shown[static_cast<unsigned char>(bytes[i])];
    return text;
}

QByteArray DisplayToBytes(const QString& text)
{
    const Tables& t = Table();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;  // one character outside the code page, one '?'
        bytes += t.bytes.value(c.unicode(), '?');
    }
    return bytes;
}

}  // namespace logdoc
