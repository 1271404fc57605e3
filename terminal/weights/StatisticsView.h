#pragma once
// The statistics since "Reset", of all readings and of the stable ones:
// count, minimum, maximum, mean and standard deviation, in the readings'
// unit with one place more than they have for mean and deviation.
#include "weights/session/ReadingStatistics.h"

#include <QGroupBox>
#include <array>

class QLabel;
class QPushButton;

namespace terminal {

class StatisticsView : public QGroupBox {
    Q_OBJECT
public:
    explicit StatisticsView(QWidget* parent = nullptr);

    void Show(const weights::ReadingStatistics& statistics);
    // A cell's text: row 0 all readings, 1 stable; columns count, minimum,
    // maximum, mean, deviation.
    QString Cell(int row, int column) const;
    QPushButton* ResetButton() const { return reset_; }

private:
    static constexpr int kColumns = 5;
    std::array<std::array<QLabel*, kColumns>, 2> cells_{};
    QPushButton* reset_;
};

}  // namespace terminal
