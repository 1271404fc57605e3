#pragma once
// A panel with an outer and an inner bevel, each raised, lowered or none.
// Children placed by geometry are relative to the panel's top-left corner;
// a layout set on the panel keeps clear of the bevels.
#include <QWidget>

namespace terminal {

enum TBevel { bvNone, bvLowered, bvRaised };

class TBevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit TBevelPanel(QWidget* parent = nullptr, TBevel outer = bvRaised, TBevel inner = bvNone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevel outer_;
    TBevel inner_;
};

}  // namespace terminal
