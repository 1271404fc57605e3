/*
 * Paints up to two bevels of one pixel each and sets the margins to their number.
 */
#include "terminal/BevelPanel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace terminal {

TBevelPanel::TBevelPanel(QWidget* parent, TBevel outer, TBevel inner)
    : QWidget(parent), outer_(outer), inner_(inner)
{
    const int width = (outer != bvNone) + (inner != bvNone);
    setContentsMargins(width, width, width, width);
}

void TBevelPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect frame = rect();
    for (const TBevel bevel : {outer_, inner_}) {
        if (bevel == bvNone)
            continue;
        qDrawShadePanel(&painter, frame, palette(), bevel == bvLowered, 1);
        // Only a drawn bevel shrinks the frame, so an inner bevel without an outer one lies at the
        // edge.
        frame.adjust(1, 1, -1, -1);
    }
}

}  // namespace terminal
