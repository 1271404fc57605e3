/*
 * Lays out two rows of five figures and fills them from the statistics it is given. The
 * constructor makes the labels and ends by showing default statistics, so the table is filled
 * before the first reading; later calls to Show rewrite the same labels. Only its position ties a
 * figure to its heading, so the order of rows and columns in Show must match the one in the
 * constructor. The Reset button is merely placed here, and its click is left to whoever takes it
 * from ResetButton.
 */
#include "terminal/weights/StatisticsView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace terminal {
namespace {

// Room a cell starts with: a count, or a figure of a six-digit frame with
// one decimal more and the longest unit.
const QString kWidestCount = QStringLiteral("0000000");
const QString kWidestFigure = QStringLiteral("-000000.0000 pcs");

// 12.3 with two decimals and "kg" gives "12.30 kg"; an empty unit leaves no trailing space.
QString Figure(double value, int decimals, const QString& unit)
{
    return QString::number(value, 'f', decimals) + (unit.isEmpty() ? QString() : ' ' + unit);
}

}  // namespace

StatisticsView::StatisticsView(QWidget* parent)
    : QGroupBox(QStringLiteral("Statistics since Reset"), parent), reset_(new QPushButton(QStringLiteral("Reset"), this))
{
    auto* grid = new QGridLayout(this);
    const char* headings[kColumns] = {"Count", "Minimum", "Maximum", "Mean", "Std. deviation"};
    for (int column = 0; column < kColumns; ++column)
        grid->addWidget(new QLabel(QLatin1String(headings[column]), this), 0, column + 1, Qt::AlignRight);
    const char* rows[2] = {"All", "Stable"};
    for (int row = 0; row < 2; ++row) {
        grid->addWidget(new QLabel(QLatin1String(rows[row]), this), row + 1, 0);
        for (int column = 0; column < kColumns; ++column) {
            auto* cell = new QLabel(this);
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // A cell of fixed size takes new figures without laying the
            // window out again (a selectable label's size is costly to
            // find); it only ever grows, for a figure wider than its room.
            cell->setFixedSize(cell->fontMetrics().horizontalAdvance(column == 0 ? kWidestCount : kWidestFigure),
                               cell->sizeHint().height());
            cell->setAccessibleName(QStringLiteral("%1 %2").arg(QLatin1String(rows[row]), QLatin1String(headings[column])));
            cells_[std::size_t(row)][std::size_t(column)] = cell;
            grid->addWidget(cell, row + 1, column + 1);
        }
    }
    // Beside both rows of figures: from grid row 1, two rows high, in the column after the last
    // figure.
    grid->addWidget(reset_, 1, kColumns + 1, 2, 1, Qt::AlignVCenter);
    // The empty column behind the button takes the spare width, so the figures stay together when
    // the window widens.
    grid->setColumnStretch(kColumns + 2, 1);
    // Must come after the loops, as Show writes through the label pointers they store.
    Show({});
}

void StatisticsView::Show(const weights::ReadingStatistics& statistics)
{
    const int places = statistics.Decimals();
    const QString& unit = statistics.Unit();
    const weights::RunningStatistics* rows[2] = {&statistics.All(), &statistics.Stable()};
    for (std::size_t row = 0; row < 2; ++row) {
        const weights::RunningStatistics& figures = *rows[row];
        // With no readings there is no least, greatest or mean to show, so those cells get a dash
        // while the count reads 0. The deviation is optional by itself and can be a dash in a row
        // that has a mean.
        const bool any = figures.Count() > 0;
        const std::optional<double> deviation = figures.Deviation();
        const QString texts[kColumns] = {
            QString::number(figures.Count()),
            any ? Figure(figures.Min(), places, unit) : QStringLiteral("–"),
            any ? Figure(figures.Max(), places, unit) : QStringLiteral("–"),
            any ? Figure(figures.Mean(), places + 1, unit) : QStringLiteral("–"),
            deviation ? Figure(*deviation, places + 1, unit) : QStringLiteral("–"),
        };
        for (std::size_t column = 0; column < kColumns; ++column) {
            QLabel* cell = cells_[row][column];
            cell->setText(texts[column]);
            const int room = cell->fontMetrics().horizontalAdvance(texts[column]);
            if (room > cell->width())
                cell->setFixedWidth(room);
        }
    }
}

// Needs row 0 or 1 and column 0 to 4, as the array access checks neither.
QString StatisticsView::Cell(int row, int column) const { return cells_[std::size_t(row)][std::size_t(column)]->text(); }

}  // namespace terminal
