/*
 * Adds a second column to the open port list, taken from the description each entry keeps as its
 * tooltip text. Painting and measuring both start that column at nameWidth_, so SetNameWidth has
 * to be called before the list is shown; at the initial 0 the column would cover the names.
 */
#include "terminal/widgets/PortEntryDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace terminal {
namespace {

QString BesideOf(const QModelIndex& index)
{
    return PortEntryDelegate::Beside(index.data(Qt::ToolTipRole).toString());
}

}  // namespace

// Without a line break the whole description is returned.
QString PortEntryDelegate::Beside(const QString& description) { return description.section(QLatin1Char('\n'), 0, 0); }

void PortEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base class draws background and name first, so the second column lies on top.
    QStyledItemDelegate::paint(painter, option, index);
    QRect column = option.rect;
    column.setLeft(option.rect.left() + nameWidth_);
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter->drawText(column, int(Qt::AlignLeft | Qt::AlignVCenter), BesideOf(index));
    painter->restore();
}

QSize PortEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // As high as a menu entry, so the open list reads like the other lists'.
    const QSize plain = QStyledItemDelegate::sizeHint(option, index);
    // A name width of 80 and a text of 120 pixels ask for 200.
    return {nameWidth_ + option.fontMetrics.horizontalAdvance(BesideOf(index)), plain.height() + option.fontMetrics.height() / 2};
}

bool PortEntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString description = index.data(Qt::ToolTipRole).toString();
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(description, Qt::WhiteSpaceNormal), view,
                       option.rect);
    // Tells the view that the event is handled.
    return true;
}

}  // namespace terminal
