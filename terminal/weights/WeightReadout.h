#pragma once
// The latest reading in large digits with its unit, as sent, and its marks
// as words beside it (stable or motion, net or gross, zero, over or under
// range), so no mark is told by colour alone. Assistive technology reads it
// as one text named "Weight": "12.345 kg, stable, net".
#include "weights/session/ReadingStatus.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace terminal {

class WeightDigits;

class WeightReadout : public QWidget {
    Q_OBJECT
public:
    explicit WeightReadout(QWidget* parent = nullptr);

    void Show(const std::optional<weights::Reading>& reading, const weights::ReadingStatus& status);
    // What assistive technology reads: empty before the first reading.
    const QString& Description() const { return description_; }
    QString ValueText() const;
    QString UnitText() const;
    // The marks shown, left to right.
    QStringList Marks() const;

private:
    void ShowMarks(const QStringList& words);

    WeightDigits* digits_;
    QList<QLabel*> marks_;
    QStringList words_;  // the marks shown
    QString description_;
};

}  // namespace terminal
