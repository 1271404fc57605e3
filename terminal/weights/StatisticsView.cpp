#include "terminal/weights/StatisticsView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace terminal {
namespace {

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
            cell->setAccessibleName(QStringLiteral("%1 %2").arg(QLatin1String(rows[row]), QLatin1String(headings[column])));
            cells_[std::size_t(row)][std::size_t(column)] = cell;
            grid->addWidget(cell, row + 1, column + 1);
        }
    }
    grid->addWidget(reset_, 1, kColumns + 1, 2, 1, Qt::AlignVCenter);
    grid->setColumnStretch(kColumns + 2, 1);
    Show({});
}

void StatisticsView::Show(const weights::ReadingStatistics& statistics)
{
    const int places = statistics.Decimals();
    const QString& unit = statistics.Unit();
    const weights::RunningStatistics* rows[2] = {&statistics.All(), &statistics.Stable()};
    for (std::size_t row = 0; row < 2; ++row) {
        const weights::RunningStatistics& figures = *rows[row];
        const bool any = figures.Count() > 0;
        const std::optional<double> deviation = figures.Deviation();
        const QString texts[kColumns] = {
            QString::number(figures.Count()),
            any ? Figure(figures.Min(), places, unit) : QStringLiteral("–"),
            any ? Figure(figures.Max(), places, unit) : QStringLiteral("–"),
            any ? Figure(figures.Mean(), places + 1, unit) : QStringLiteral("–"),
            deviation ? Figure(*deviation, places + 1, unit) : QStringLiteral("–"),
        };
        for (std::size_t column = 0; column < kColumns; ++column)
            cells_[row][column]->setText(texts[column]);
    }
}

QString StatisticsView::Cell(int row, int column) const { return cells_[std::size_t(row)][std::size_t(column)]->text(); }

}  // namespace terminal
