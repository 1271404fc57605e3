/*
 * Paints the history as one vertical line per pixel column and finds the reading nearest the
 * mouse. CurrentView works out the time window and the drawing area afresh for both paintEvent and
 * Hover, so both map between pixels and time by the same view. The widget does not watch the
 * history: new readings show at the next repaint, when the window has moved up to the latest one.
 * Hover keeps an index and its text, and paintEvent checks that index against the history again
 * before it marks the reading.
 */
#include "terminal/weights/TrendPlot.h"

#include "weights/session/ReadingHistory.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace terminal {
namespace {

constexpr int kAxisWidth = 84;  // room for the value labels
constexpr int kMargin = 6;
constexpr int kTimeHeight = 18;

QString TimeText(qint64 ms, bool withMs)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(withMs ? QStringLiteral("HH:mm:ss.zzz")
                                                              : QStringLiteral("HH:mm:ss"));
}

}  // namespace

// The history is kept by reference, so it must outlive the plot.
TrendPlot::TrendPlot(const weights::ReadingHistory& history, QWidget* parent) : QWidget(parent), history_(history)
{
    // Without tracking, move events would come only while a mouse button is held.
    setMouseTracking(true);
    setMinimumSize(240, 120);
    setAccessibleName(QStringLiteral("Trend"));
}

void TrendPlot::SetSpanMs(qint64 spanMs)
{
    spanMs_ = spanMs;
    hovered_.reset();
    hoverText_.clear();
    update();
}

TrendPlot::View TrendPlot::CurrentView() const
{
    // The window takes in its start but not its end, so one millisecond more lets the latest
    // reading in. With the last at 1000000 and a span of 300000 it runs from 700001 to 1000001.
    const qint64 to = history_.LastMs() + 1;
    const qint64 from = spanMs_ > 0 ? to - spanMs_ : history_.FirstMs();
    // At 640 by 220 this leaves 550 by 190 pixels. A very small widget can give a width or height
    // of zero or less, which the callers test for.
    const QRect area = rect().adjusted(kAxisWidth, kMargin, -kMargin, -kTimeHeight - kMargin);
    // At least one millisecond long, so that dividing by the length never divides by zero.
    return {from, std::max(to, from + 1), area};
}

void TrendPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const View view = CurrentView();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(view.area.adjusted(0, 0, -1, -1));
    if (history_.Count() == 0 || view.area.width() <= 0 || view.area.height() <= 0) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(view.area, Qt::AlignCenter, QStringLiteral("No readings yet"));
        return;
    }

    const std::vector<weights::ColumnRange> columns = history_.Columns(view.fromMs, view.toMs, view.area.width());
    double low = 0;
    double high = 0;
    bool any = false;
    for (const weights::ColumnRange& column : columns) {
        if (!column.any)
            continue;
        low = any ? std::min(low, column.min) : column.min;
        high = any ? std::max(high, column.max) : column.max;
        any = true;
    }
    // A flat line sits in the middle, with room above and below.
    const double pad = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.01, 1e-3);
    low -= pad;
    high += pad;
    const auto yOf = [&](double value) {
        // Pixels count downwards, so low falls on the bottom row and high on the top one, height -
        // 1 rows above it.
        return view.area.bottom() - int((value - low) / (high - low) * (view.area.height() - 1));
    };

    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());
    // Places enough to tell the three labels apart, in the latest reading's unit.
    const int places = std::clamp(2 - int(std::floor(std::log10(high - low))), 0, 9);
    const QString unit = history_.At(history_.Count() - 1).unit;
    for (double value : {high, (low + high) / 2, low}) {
        const QRect label(0, yOf(value) - metrics.height() / 2, kAxisWidth - 4, metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value, 'f', places) + (unit.isEmpty() ? QString() : ' ' + unit));
    }
    const int timeTop = view.area.bottom() + 2;
    painter.drawText(QRect(view.area.left(), timeTop, view.area.width(), kTimeHeight), Qt::AlignLeft,
                     TimeText(view.fromMs, false));
    // The end itself is outside the window; one millisecond less is the time of the latest
    // reading.
    painter.drawText(QRect(view.area.left(), timeTop, view.area.width(), kTimeHeight), Qt::AlignRight,
                     TimeText(view.toMs - 1, false));

    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    const weights::ColumnRange* previous = nullptr;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const weights::ColumnRange& column = columns[c];
        if (!column.any) {
            // A column without readings breaks the line, so a pause shows as a gap and is not
            // bridged.
            previous = nullptr;
            continue;
        }
        // Joined to the column before, so a step shows as a line, not two dots.
        const double top = previous ? std::max(column.max, previous->min) : column.max;
        const double bottom = previous ? std::min(column.min, previous->max) : column.min;
        const int x = view.area.left() + int(c);
        painter.drawLine(x, yOf(top), x, yOf(bottom));
        previous = &column;
    }

    // The history may have become shorter since the mouse last moved, and the window may have
    // moved past the reading, so both are tested before the mark is drawn.
    if (hovered_ && *hovered_ < history_.Count()) {
        const weights::KeptReading reading = history_.At(*hovered_);
        if (reading.value && reading.epochMs >= view.fromMs && reading.epochMs < view.toMs) {
            const int x = view.area.left() +
                          int(double(reading.epochMs - view.fromMs) * view.area.width() / double(view.toMs - view.fromMs));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawEllipse(QPoint(x, yOf(reading.value->ToDouble())), 3, 3);
            painter.drawText(view.area.adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignRight, hoverText_);
        }
    }
}

void TrendPlot::Hover(int x)
{
    const View view = CurrentView();
    hovered_.reset();
    hoverText_.clear();
    if (view.area.width() > 0 && x >= view.area.left() && x <= view.area.right()) {
        const double perPixel = double(view.toMs - view.fromMs) / view.area.width();
        // Half a pixel more aims at the middle of the column. Five minutes across 550 pixels make
        // about 545 ms a pixel, so the limit of four pixels below is about 2.2 seconds.
        const qint64 ms = view.fromMs + qint64((x - view.area.left() + 0.5) * perPixel);
        hovered_ = history_.Nearest(ms, view.fromMs, view.toMs);
        // Nothing within a few pixels is nothing near.
        if (hovered_ && std::abs(history_.At(*hovered_).epochMs - ms) > 4 * perPixel)
            hovered_.reset();
    }
    if (hovered_) {
        const weights::KeptReading reading = history_.At(*hovered_);
        hoverText_ = TimeText(reading.epochMs, true) + QStringLiteral("  ") + reading.value->Text() +
                     (reading.unit.isEmpty() ? QString() : ' ' + reading.unit);
    }
    update();
}

// Only the horizontal position counts: the pointer finds a reading at any height.
void TrendPlot::mouseMoveEvent(QMouseEvent* event) { Hover(event->position().toPoint().x()); }

void TrendPlot::leaveEvent(QEvent*)
{
    hovered_.reset();
    hoverText_.clear();
    update();
}

}  // namespace terminal
