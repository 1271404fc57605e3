#pragma once
// The window is designed at 120 pixels per inch; positions and sizes given
// in those units scale with the screen's pixel density.
#include <QRect>
#include <QWidget>
#include <QtMath>

namespace terminal {

class DesignUnits {
public:
    explicit DesignUnits(const QWidget& widget) : factor_(widget.logicalDpiY() / 120.0) {}
    int operator()(int units) const { return qRound(units * factor_); }
    QRect Rect(int left, int top, int width, int height) const
    {
        return QRect((*this)(left), (*this)(top), (*this)(width), (*this)(height));
    }

private:
    double factor_;
};

}  // namespace terminal
