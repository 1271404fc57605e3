#include "terminal/weights/WeightDigits.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace terminal {
namespace {

// Room for the longest value a frame sends (sign, seven digits, a point and
// decimals) and the longest unit, so a reading never moves the window.
const QString kWidestValue = QStringLiteral("-0000000.000");
const QString kWidestUnit = QStringLiteral("pcs");

}  // namespace

WeightDigits::WeightDigits(QWidget* parent)
    : QWidget(parent), value_(QStringLiteral("-----"))
{
    SetFonts();
}

void WeightDigits::SetFonts()
{
    valueFont_ = font();
    valueFont_.setPointSizeF(valueFont_.pointSizeF() * 4);
    valueFont_.setBold(true);
    valueFont_.setStyleHint(QFont::Monospace);
    unitFont_ = font();
    unitFont_.setPointSizeF(unitFont_.pointSizeF() * 2);
}

void WeightDigits::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        SetFonts();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void WeightDigits::Show(const QString& value, const QString& unit)
{
    if (value == value_ && unit == unit_)
        return;
    value_ = value;
    unit_ = unit;
    update();
}

QSize WeightDigits::sizeHint() const
{
    const QFontMetrics value(valueFont_);
    const QFontMetrics unit(unitFont_);
    return {value.horizontalAdvance(kWidestValue) + unit.horizontalAdvance(QLatin1Char(' ') + kWidestUnit),
            value.height()};
}

void WeightDigits::paintEvent(QPaintEvent*)
{
    // The value ends at the middle less half the widest unit, so that value
    // and unit together stand in the middle, and the unit sits on the
    // value's baseline.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics valueMetrics(valueFont_);
    const QFontMetrics unitMetrics(unitFont_);
    const int unitRoom = unitMetrics.horizontalAdvance(QLatin1Char(' ') + kWidestUnit);
    const int valueEnd = (width() - unitRoom + valueMetrics.horizontalAdvance(kWidestValue)) / 2;
    const int baseline = (height() - valueMetrics.height()) / 2 + valueMetrics.ascent();
    painter.setFont(valueFont_);
    painter.drawText(valueEnd - valueMetrics.horizontalAdvance(value_), baseline, value_);
    painter.setFont(unitFont_);
    painter.drawText(valueEnd + unitMetrics.horizontalAdvance(QLatin1Char(' ')), baseline, unit_);
}

}  // namespace terminal
