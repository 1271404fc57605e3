#pragma once
// Draws each entry of the open port list with what it reaches beside it, in
// a second column; the entries' texts stay the bare port names.
#include <QStyledItemDelegate>

namespace terminal {

class PortEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the second column starts, from the left of an entry.
    void SetNameWidth(int pixels) { nameWidth_ = pixels; }

    // What is drawn beside an entry whose description is `description`:
    // its first line (the device and what it is).
    static QString Beside(const QString& description);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An entry's tooltip is its description as plain text: a device's own
    // strings are never read as markup.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    int nameWidth_ = 0;
};

}  // namespace terminal
