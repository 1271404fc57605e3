#pragma once
// The value in large digits and its unit beside it, painted in place: a new
// reading repaints these pixels and nothing else, where a label would lay
// the whole window out again ten times a second.
#include <QWidget>

namespace terminal {

class WeightDigits : public QWidget {
    Q_OBJECT
public:
    explicit WeightDigits(QWidget* parent = nullptr);

    void Show(const QString& value, const QString& unit);
    const QString& Value() const { return value_; }
    const QString& Unit() const { return unit_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetFonts();

    QString value_;
    QString unit_;
    QFont valueFont_;
    QFont unitFont_;
};

}  // namespace terminal
