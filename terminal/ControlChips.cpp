/*
 * Keeps control bytes readable in a text document and turns the document back into bytes.
 * InsertBytes writes each of them as one object replacement character whose format carries the
 * byte's value, with the runs between as ordinary text; BytesBetween reads the value back from the
 * format. Qt's layout asks ChipPainter for size and drawing, once InstallControlChips has
 * registered it for that document. ChipWidth and DrawChip need no document.
 */
#include "terminal/ControlChips.h"

#include "log/DisplayText.h"
#include "log/RenderControlChars.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <array>

namespace terminal {
namespace {

// The layout finds the painter by this number, so ChipFormat and InstallControlChips must use the
// same one.
constexpr int kChipObject = QTextFormat::UserObject + 1;
constexpr int kChipByte = QTextFormat::UserProperty + 1;

// Bytes whose character is a control: 0..31, 127, and the five byte values
// Windows-1250 leaves undefined.
const std::array<bool, 256>& ChipBytes()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = logdoc::BytesToDisplay(QByteArray(1, char(b))).at(0).category() == QChar::Other_Control;
        return t;
    }();
    return table;
}

QString Label(unsigned char byte)
{
    if (byte < 32)
        return QLatin1String(logdoc::ControlCharName(byte));
    if (byte == 0x7F)
        return QStringLiteral("DEL");
    return QStringLiteral("#%1").arg(byte);
}

QFont LabelFont(const QFont& textFont)
{
    // A font set in points has pixel size -1, hence the two branches. 16 pixels give 12; 7 pixels
    // give 5, raised to 6.
    QFont font = textFont;
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(6, font.pixelSize() * 3 / 4));
    else
        font.setPointSizeF(font.pointSizeF() * 0.75);
    return font;
}

class ChipPainter final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override
    {
        const QFont font = document->defaultFont();
        return {ChipWidth(font, format.intProperty(kChipByte)), QFontMetricsF(font).ascent()};
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override
    {
        DrawChip(*painter, rect, document->defaultFont(), format.intProperty(kChipByte));
    }
};

QTextCharFormat ChipFormat(unsigned char byte)
{
    QTextCharFormat format;
    format.setObjectType(kChipObject);
    format.setProperty(kChipByte, int(byte));
    return format;
}

}  // namespace

bool IsChipByte(unsigned char byte) { return ChipBytes()[byte]; }

qreal ChipWidth(const QFont& textFont, unsigned char byte)
{
    return QFontMetricsF(LabelFont(textFont)).horizontalAdvance(Label(byte)) + 4;
}

void DrawChip(QPainter& painter, const QRectF& rect, const QFont& textFont, unsigned char byte)
{
    // As tall as a capital letter, standing on the base line: `rect` is
    // the chip's width and the text's ascent.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // The shade is the text colour made faint, read before the pen is switched off; the restore
    // below brings the pen back for the label.
    QColor shade = painter.pen().color();
    shade.setAlpha(40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(chip, 2, 2);
    painter.restore();
    painter.save();
    painter.setFont(LabelFont(textFont));
    painter.drawText(chip, Qt::AlignCenter, Label(byte));
    painter.restore();
}

void InstallControlChips(QTextDocument* document)
{
    // The layout does not own its handlers; as the document's child the painter is deleted with
    // it.
    document->documentLayout()->registerHandler(kChipObject, new ChipPainter(document));
}

void InsertBytes(QTextCursor& cursor, const QByteArray& bytes)
{
    const auto& chip = ChipBytes();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype runStart = 0;
    // Without the explicit empty format, text after a chip would take over the chip's format, and
    // BytesBetween would read it as copies of that byte.
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            cursor.insertText(logdoc::BytesToDisplay(bytes.mid(runStart, end - runStart)), QTextCharFormat());
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!chip[b])
            continue;
        // For 41 42 02 43 this writes "AB" at i = 2, then the chip, and the next run starts at 3;
        // the call after the loop writes "C".
        flushRun(i);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), ChipFormat(b));
        runStart = i + 1;
    }
    flushRun(bytes.size());
    cursor.endEditBlock();
}

QByteArray BytesBetween(const QTextDocument& document, int from, int to)
{
    QByteArray bytes;
    bool first = true;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        if (!first)
            bytes += '\n';
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = qMax(from, fragment.position());
            const int end = qMin(to, fragment.position() + fragment.length());
            if (start >= end)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // Equal chips side by side can share one fragment, so the byte is repeated for each
            // character in range: three CRs give three bytes.
            if (format.objectType() == kChipObject)
                bytes += QByteArray(end - start, char(format.intProperty(kChipByte)));
            else
                bytes += logdoc::DisplayToBytes(fragment.text().mid(start - fragment.position(), end - start));
        }
    }
    return bytes;
}

QString SelectedText(const QTextCursor& cursor)
{
    // Goes through the bytes because the document holds only an object replacement character where
    // a chip stands.
    return logdoc::BytesToDisplay(BytesBetween(*cursor.document(), cursor.selectionStart(), cursor.selectionEnd()));
}

}  // namespace terminal

#include "ControlChips.moc"
