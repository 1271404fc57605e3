/*
 * Paints a log document as wrapped rows in a scroll area whose bar counts rows, and turns mouse,
 * keys and menu entries into selection, scrolling and option changes. New lines go into the
 * document, whose signals come back here to update the row counts, drop stale laid-out lines and
 * queue a scroll bar update. Looking up or painting lines can refine the row total, so code that
 * does so compares the total before and after and sets the scroll range again. A change of width,
 * font or options ends in Relayout, which drops the kept layout and finds the top line again.
 */
#include "terminal/LogMemo.h"

#include "log/DisplayText.h"
#include "log/LocalTime.h"
#include "log/RenderControlChars.h"
#include "serial/backend/MemoryReturn.h"
#include "terminal/ControlChips.h"
#include "terminal/LogFindBar.h"
#include "terminal/LogLimitBar.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace terminal {

using logdoc::ShownLine;

namespace {

constexpr int kMargin = 4;          // between the frame and the text, as a text control has
constexpr qsizetype kLaidLines = 512;  // lines whose rows are kept; a screen needs a few dozen

}  // namespace

// log_ has to be made in the initialiser list: rows_ binds to *log_ in its own member initialiser,
// which runs before this body.
TLogMemo::TLogMemo(QWidget* parent)
    : QAbstractScrollArea(parent), log_(new logdoc::LogDocument(this))
{
    setAccessibleName(QStringLiteral("Log"));
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    QFont plain = font();
    plain.setKerning(false);  // so that a row's width is the sum of its characters'
    setFont(plain);
    layout_.SetFont(font());
    CreateActions();
    // A single-shot timer of zero length fires once when the event loop gets round to it, so the
    // window can handle input between steps; each further step needs it started again.
    steps_ = new QTimer(this);
    steps_->setSingleShot(true);
    steps_->setInterval(0);
    connect(steps_, &QTimer::timeout, this, &TLogMemo::StepJobs);
    connect(log_, &logdoc::LogDocument::AboutToChange, this, &TLogMemo::StopSteps);
    connect(log_, &logdoc::LogDocument::Appended, this, &TLogMemo::Appended);
    connect(log_, &logdoc::LogDocument::Grew, this, &TLogMemo::Grew);
    connect(log_, &logdoc::LogDocument::Cleared, this, &TLogMemo::Cleared);
    connect(log_, &logdoc::LogDocument::OptionsChanged, this, &TLogMemo::Relayout);
    Relayout();
}

TLogMemo::~TLogMemo() = default;

void TLogMemo::CreateActions()
{
    // Adding the action to the widget is what makes its shortcut work; the menu is filled
    // separately, so the two F3 actions below need no caption.
    auto add = [this](const QString& caption, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(caption, this);
        action->setShortcut(keys);
        // The shortcut works while the log or a widget inside it has the focus, so the same keys
        // keep their meaning elsewhere in the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    copyAction_ = add(QStringLiteral("Copy"), QKeySequence::Copy, &TLogMemo::copy);
    selectAllAction_ = add(QStringLiteral("Select All"), QKeySequence::SelectAll, &TLogMemo::selectAll);
    findAction_ = add(QStringLiteral(u"Find\u2026"), QKeySequence::Find, &TLogMemo::ShowFindBar);
    // triggered hands its checked state to the slot as `on`; this relies on the action being made
    // checkable below.
    hexAction_ = add(QStringLiteral("Hex"), QKeySequence(), &TLogMemo::SetHex);
    timestampsAction_ = add(QStringLiteral("Timestamps"), QKeySequence(), &TLogMemo::SetTimestamps);
    saveAction_ = add(QStringLiteral(u"Save Log\u2026"), QKeySequence::Save, &TLogMemo::SaveLog);
    limitAction_ = add(QString(), QKeySequence(), &TLogMemo::AskLimit);
    splitAction_ = add(QStringLiteral("Split at Line Ends"), QKeySequence(), &TLogMemo::SetSplit);
    SetLimitBytes(limit_.Bytes());  // its caption shows the limit
    hexAction_->setCheckable(true);
    timestampsAction_->setCheckable(true);
    splitAction_->setCheckable(true);

    // With no bar yet, or no text in it, there is nothing to repeat, so F3 opens the bar instead.
    auto findAgain = [this](bool backwards) {
        if (!findBar_ || findBar_->Text()->text().isEmpty())
            return ShowFindBar();
        FindFromBar(backwards);
    };
    add(QString(), QKeySequence(Qt::Key_F3), [findAgain] { findAgain(false); });
    add(QString(), QKeySequence(Qt::SHIFT | Qt::Key_F3), [findAgain] { findAgain(true); });
}

QMenu* TLogMemo::CreateContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    copyAction_->setEnabled(anchor_ != caret_);
    menu->addAction(copyAction_);
    menu->addAction(selectAllAction_);
    menu->addSeparator();
    menu->addAction(findAction_);
    menu->addSeparator();
    menu->addAction(hexAction_);
    menu->addAction(timestampsAction_);
    menu->addSeparator();
    menu->addAction(saveAction_);
    menu->addAction(limitAction_);
    menu->addSeparator();
    menu->addAction(splitAction_);
    if (!appended_.isEmpty())
        menu->addSeparator();
    // The entries belong to others; one deleted meanwhile has become a null QPointer and is passed
    // over.
    for (QAction* action : appended_)
        if (action)
            menu->addAction(action);
    return menu;
}

void TLogMemo::AppendMenuEntry(QAction* action) { appended_ << action; }

void TLogMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu(this);
    // popup returns at once, so the menu must free itself on closing; otherwise one more child of
    // the log would pile up with each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- lines ---

void TLogMemo::AppendLine(const QByteArray& line)
{
    // What the program writes is not held to the limit, though the memory it takes leaves less
    // room for received data.
    log_->AppendWritten(line, QDateTime::currentMSecsSinceEpoch());
}

void TLogMemo::AppendReceived(const QByteArray& bytes, const QDateTime& arrival)
{
    // Split at line ends, each byte may be a line of its own: its rows (4
    // bytes, twice that while their list grows) and its share of the index
    // of frames come with it.
    constexpr qint64 kMostPerSplitByte = 10;
    // The estimate is for the worst case, made before the bytes are stored: with the split on, a
    // chunk of 4096 bytes is weighed as 40960.
    const qint64 more = log_->Wanted().split ? bytes.size() * kMostPerSplitByte : bytes.size();
    // A chunk is taken whole or left out whole. Leaving it out still calls ShowLimit, so the
    // counts in the warning go up with each one.
    if (!limit_.Admits(MemoryBytes(), more)) {
        limit_.Refuse(bytes.size());
        ShowLimit();
        return;
    }
    log_->AppendReceived(bytes, logdoc::EpochMs(arrival));
}

void TLogMemo::Appended(qsizetype line)
{
    // The row counts take the line first, so that whoever textChanged reaches finds rows and
    // document in step.
    rows_.Append(line);
    FollowLater();
    announcer_.Appended(line);
    emit textChanged();
}

void TLogMemo::Grew(qsizetype line)
{
    rows_.Regrow(line);
    // The kept layout is that of the shorter line, and Laid would go on returning it.
    laid_.remove(line);
    FollowLater();
    announcer_.Appended(line);
    emit textChanged();
}

void TLogMemo::FollowLater()
{
    // The scroll bar follows once per turn of the event loop, not once per
    // line: setting its range costs more than the rest of an append.
    if (!scrollPending_) {
        QScrollBar* bar = verticalScrollBar();
        scrollPending_ = true;
        // Must be read at the first line of the turn, while the bar still has its old range. A bar
        // at 100 of 100 follows to 105 when five rows come; one scrolled back to 60 stays at 60.
        followPending_ = bar->value() >= bar->maximum();
        QMetaObject::invokeMethod(this, &TLogMemo::ApplyScroll, Qt::QueuedConnection);
        viewport()->update();
    }
}

void TLogMemo::ApplyScroll()
{
    // Relayout, resizeEvent and ScrollTo call this directly when they can't wait for the queued
    // call, which then finds the flag down and does nothing.
    if (!scrollPending_)
        return;
    scrollPending_ = false;
    UpdateScrollRange();
    // Has to come after the new range is set, since the bar cuts a value off at its maximum.
    if (followPending_)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogMemo::Clear()
{
    // The announcer is asked while the lines are still there, and told of the removal once the
    // document is empty.
    const qint64 told = announcer_.Forget();
    log_->Clear();
    announcer_.Removed(told);
    // The C library keeps freed heap memory for the process; a large log
    // left most of its pages there. Hand them back to the system, once the
    // view has let go of what it held for the lines too.
    QTimer::singleShot(0, this, &serial::backend::ReturnFreedMemory);
}

void TLogMemo::Cleared()
{
    rows_.Clear();
    laid_ = QHash<qsizetype, LaidLine>();  // assigning frees the block; clear() would keep it
    // Both places may point at lines that are gone; a default place is valid in an empty log too.
    anchor_ = caret_ = LogPlace();
    // A queued ApplyScroll then has nothing to do and can't move the emptied view by the old
    // followPending_.
    scrollPending_ = false;
    // Reset before ShowLimit, which reads limit_ to decide whether the warning goes away.
    limit_.Reset();
    ShowLimit();
    UpdateScrollRange();
    viewport()->update();
    emit textChanged();
}

QByteArray TLogMemo::Line(int index) const
{
    if (index < 0 || index >= LineCount())
        return {};
    const ShownLine shown = Shown(index);
    QByteArray scratch;
    // toByteArray makes a copy, so the result outlives scratch. An index outside the log gave an
    // empty array above, which an empty line gives as well.
    const QByteArray bytes = shown.Slice(0, shown.Size(), scratch).toByteArray();
    return shown.Received() ? logdoc::RenderControlChars(bytes) : bytes;
}

QList<QByteArray> TLogMemo::Lines() const
{
    QList<QByteArray> lines;
    lines.reserve(LineCount());
    for (int i = 0; i < LineCount(); ++i)
        lines << Line(i);
    return lines;
}

QString TLogMemo::toPlainText() const { return TextBetween(0, TextLength()); }

QString TLogMemo::SelectedText() const { return TextBetween(OffsetOf(SelectionStart()), OffsetOf(SelectionEnd())); }

qint64 TLogMemo::RowCount(int line) const { return layout_.RowCount(Shown(line)); }

void TLogMemo::SetHex(bool on)
{
    // The whole set is read, one flag changed and the set handed back, so the other options stay
    // as last asked for. SetTimestamps and SetSplit work the same way.
    LogOptions options = log_->Wanted();
    options.hex = on;
    SetOptions(options);
}

void TLogMemo::SetTimestamps(bool on)
{
    LogOptions options = log_->Wanted();
    options.timestamps = on;
    SetOptions(options);
}

void TLogMemo::SetSplit(bool on)
{
    LogOptions options = log_->Wanted();
    options.split = on;
    SetOptions(options);
}

void TLogMemo::SetOptions(LogOptions options)
{
    // Keeps the menu's ticks right when the options are set from code. setChecked does not emit
    // triggered, so this does not call the Set methods again.
    hexAction_->setChecked(options.hex);
    timestampsAction_->setChecked(options.timestamps);
    splitAction_->setChecked(options.split);
    log_->SetOptions(options);
}

// --- text by offset ---

QString TLogMemo::TextBetween(qint64 from, qint64 to) const { return logdoc::BytesToDisplay(log_->TextBetween(from, to)); }

LogPlace TLogMemo::End() const { return log_->End(); }

// --- selection ---

void TLogMemo::Select(LogPlace from, LogPlace to)
{
    // `from` may lie after `to`, as in a drag upwards. The order is kept, because a later
    // shift-click extends from the anchor; SelectionStart and SelectionEnd sort the two.
    anchor_ = from;
    caret_ = to;
    viewport()->update();
}

void TLogMemo::selectAll() { Select(LogPlace(), End()); }

void TLogMemo::copy()
{
    // Without a selection the clipboard keeps what it had.
    if (anchor_ != caret_)
        QApplication::clipboard()->setText(SelectedText());
}

// --- layout ---

void TLogMemo::Relayout()
{
    // Lines still waiting for the scroll bar are settled first, or atBottom below would be read
    // from a bar that is behind.
    ApplyScroll();
    // A viewport narrower than its margins would give a negative width: 6 pixels less 8 is -2,
    // taken as 1.
    layout_.SetWidth(qMax(1, viewport()->width() - 2 * kMargin));
    laid_ = QHash<qsizetype, LaidLine>();
    // Split at line ends or not, the lines are others: a selection stays
    // inside the log.
    anchor_ = std::min(anchor_, End());
    caret_ = std::min(caret_, End());
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    // The line at the top stays there; only the lines shown are counted.
    qsizetype top = rows_.LineNear(bar->value());
    const qsizetype linesBefore = rows_.Lines();
    rows_.Reset();
    if (linesBefore > 0 && linesBefore != log_->Count() && log_->Count() > 0)  // split or joined again: about as far down
        top = qMin(qsizetype(double(top) * double(log_->Count()) / double(linesBefore)), log_->Count() - 1);
    // Counts the rows of the last page before the range is set, so that the view lands on the true
    // end.
    if (atBottom)
        rows_.CountLast(PageRows());
    UpdateScrollRange();
    if (atBottom)
        bar->setValue(bar->maximum());
    else if (log_->Count() > 0)
        bar->setValue(int(rows_.FirstRowOf(top)));
    viewport()->update();
}

void TLogMemo::FollowCountedRows()
{
    // Lowered first, so that a later paint which changes the total can queue this call again.
    rowsChanged_ = false;
    QScrollBar* bar = verticalScrollBar();
    // Read before the range changes: a longer range would make a view at the end look scrolled
    // back.
    const bool atBottom = bar->value() >= bar->maximum();
    UpdateScrollRange();
    if (atBottom)
        bar->setValue(bar->maximum());
}

// Whole rows that fit: 300 pixels at 16 a row give 18. At least 1, so a very low view still pages.
int TLogMemo::PageRows() const { return qMax(1, viewport()->height() / layout_.RowHeight()); }

void TLogMemo::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    {
        // Both bars are always shown, so a new range leaves the scroll area
        // nothing to lay out; told of it, it would raise both bars and paint
        // them once more for every line. Whoever shrinks the range repaints
        // the rows itself.
        const QSignalBlocker quiet(bar);
        // The largest value is the row at the top of the last page: 1000 rows with 20 to a page
        // give 0 to 980.
        bar->setRange(0, int(qMax<qint64>(0, TotalRows() - PageRows())));
    }
    bar->setPageStep(PageRows());
    bar->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);  // rows wrap at the width
}

// The reference points into laid_, where a later call for another line may clear or move the
// entries, so use it up before asking for the next line.
const LaidLine& TLogMemo::Laid(qsizetype line, const ShownLine& shown) const
{
    auto found = laid_.constFind(line);
    if (found != laid_.constEnd())
        return *found;
    // At the limit all entries go at once, which needs no record of their age; the lines on screen
    // are laid out again as they are painted.
    if (laid_.size() >= kLaidLines)
        laid_.clear();
    return *laid_.insert(line, LaidLine(layout_, shown));
}

void TLogMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    ApplyScroll();
    PlaceBars();
    // The wrapping depends on the width alone, so a change of height just needs a new range and,
    // at the end of the log, a new value.
    if (qMax(1, viewport()->width() - 2 * kMargin) != layout_.Width())
        return Relayout();
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    UpdateScrollRange();
    if (atBottom)
        bar->setValue(bar->maximum());
}

void TLogMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Character widths and row height come from the font, so the layout takes it before the
        // rows are worked out anew.
        layout_.SetFont(font());
        Relayout();
    }
}

// The bar counts rows, not pixels, so the painted content can't simply be shifted by the
// difference; paintEvent starts afresh from the bar's value.
void TLogMemo::scrollContentsBy(int, int) { viewport()->update(); }

// --- painting ---

void TLogMemo::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setFont(font());
    // Kept for ShowCountedRows at the end, as painting may count lines and so change the total.
    const qint64 total = rows_.Total();
    const qint64 top = verticalScrollBar()->value();
    qsizetype line = rows_.LineAt(top);
    // How many rows of the first line lie above the view: with the bar at 100 and a line that
    // begins at row 97, painting starts at its fourth row. Later lines start at row 0.
    qint64 row = log_->Count() > 0 ? qMax<qint64>(0, top - rows_.FirstRowOf(line)) : 0;
    qreal y = 0;
    for (; line < log_->Count() && y < viewport()->height(); ++line, row = 0) {
        const ShownLine shown = Shown(line);
        const LaidLine& laid = Laid(line, shown);
        if (row >= laid.Rows())
            continue;  // past the end of the log
        // Whether the line has ended is tested after drawing, so an empty line still gets its one
        // pass; a very long line stops at the foot of the view.
        for (qint64 at = laid.RowStart(layout_, shown, row); y < viewport()->height();) {
            const qint64 next = layout_.NextRowStart(shown, at);
            DrawRow(painter, shown, line, at, next, y);
            y += layout_.RowHeight();
            if (next >= shown.End())
                break;
            at = next;
        }
        rows_.Count(line);  // the lines below the first are counted too
    }
    ShowCountedRows(total);
}

void TLogMemo::ShowCountedRows(qint64 totalBefore) const
{
    // The scroll bar must not move in the middle of a paint, so the change is queued; rowsChanged_
    // keeps it to one queued call until FollowCountedRows has run.
    if (rows_.Total() == totalBefore || rowsChanged_)
        return;
    rowsChanged_ = true;
    QMetaObject::invokeMethod(const_cast<TLogMemo*>(this), &TLogMemo::FollowCountedRows, Qt::QueuedConnection);
}

void TLogMemo::DrawRow(QPainter& painter, const ShownLine& shown, qsizetype line, qint64 from, qint64 to, qreal y) const
{
    const LogPlace start = SelectionStart();
    const LogPlace end = SelectionEnd();
    // The selection is half open: the byte at its end is not part of it, so equal ends select
    // nothing.
    auto selected = [&](qint64 at) { return LogPlace{line, at} >= start && LogPlace{line, at} < end; };
    const QPalette& colours = palette();
    const qreal baseline = y + layout_.Ascent();

    qreal x = kMargin;
    qreal runX = x;
    QByteArray run;
    bool runSelected = false;
    // Draws the bytes gathered since runX in one go. A run ends where the selection begins or ends
    // and before a chip: "ab", a chip and "cd" give text, chip, text. Its width is the sum of the
    // single advances, which is why the constructor turns kerning off.
    auto flush = [&] {
        if (run.isEmpty())
            return;
        if (runSelected)
            painter.fillRect(QRectF(runX, y, x - runX, layout_.RowHeight()), colours.highlight());
        painter.setPen(colours.color(runSelected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPointF(runX, baseline), logdoc::BytesToDisplay(run));
        run.clear();
    };
    shown.ForEach(from, to, [&](qint64 at, unsigned char c) {
        const bool inSelection = selected(at);
        const qreal advance = layout_.Advance(c);
        if (IsChipByte(c)) {
            // The waiting text is drawn before the chip, as x moves past the chip below and flush
            // takes a run's width from x.
            flush();
            if (inSelection)
                painter.fillRect(QRectF(x, y, advance, layout_.RowHeight()), colours.highlight());
            painter.setPen(colours.color(inSelection ? QPalette::HighlightedText : QPalette::Text));
            DrawChip(painter, QRectF(x, baseline - layout_.Ascent(), advance, layout_.Ascent()), font(), c);
        } else {
            if (inSelection != runSelected || run.isEmpty()) {
                flush();
                runX = x;
                runSelected = inSelection;
            }
            run += char(c);
        }
        x += advance;
        if (IsChipByte(c))
            runX = x;
        return true;
    });
    flush();
    // A selection that goes on past this line's end shows a little beyond it.
    if (to >= shown.End() && selected(shown.End()))
        painter.fillRect(QRectF(x, y, layout_.Advance(' '), layout_.RowHeight()), colours.highlight());
}

// --- mouse and keys ---

LogPlace TLogMemo::PlaceAt(QPoint point) const
{
    if (log_->Count() == 0)
        return {};
    const qint64 total = rows_.Total();
    // A point above the view, as in a drag upwards, counts as its first row.
    const qint64 row = verticalScrollBar()->value() + qMax(0, point.y()) / layout_.RowHeight();
    if (row >= total)
        return End();
    const qsizetype line = rows_.LineAt(row);
    // May count lines and change the total, hence the comparison with the total read before.
    const qint64 first = rows_.FirstRowOf(line);
    ShowCountedRows(total);
    const ShownLine shown = Shown(line);
    // The counts may just have shifted the rows, so the row is kept within the line.
    const qint64 from = Laid(line, shown).RowStart(layout_, shown, qMin(row - first, Laid(line, shown).Rows() - 1));
    const qint64 to = layout_.NextRowStart(shown, from);
    // Stays at the row's end if the point lies right of all its characters.
    qint64 place = to;
    qreal x = kMargin;
    shown.ForEach(from, to, [&](qint64 at, unsigned char c) {
        // The nearer edge wins: a character 8 pixels wide that starts at x = 4 gives the place
        // before it up to x = 7, and the place after it from x = 8.
        if (point.x() < x + layout_.Advance(c) / 2) {
            place = at;
            return false;
        }
        x += layout_.Advance(c);
        return true;
    });
    return {line, place};
}

void TLogMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const LogPlace place = PlaceAt(event->position().toPoint());
    // With Shift the old anchor stays, so the selection grows or shrinks to the clicked place.
    Select(event->modifiers() & Qt::ShiftModifier ? anchor_ : place, place);
}

void TLogMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    QScrollBar* bar = verticalScrollBar();
    // Beyond an edge each move event scrolls one row, before PlaceAt runs, so the selection
    // reaches into the row just brought into view.
    if (point.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (point.y() > viewport()->height())
        bar->setValue(bar->value() + 1);
    Select(anchor_, PlaceAt(point));
}

void TLogMemo::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;  // the log is read-only: Enter here does nothing, and never reaches the window
    default:
        // Keys not handled here go on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

void TLogMemo::ScrollTo(LogPlace place)
{
    ApplyScroll();
    const ShownLine shown = Shown(place.line);
    const LaidLine& laid = Laid(place.line, shown);
    qint64 row = 0;
    // Walks the row starts until one lies beyond the place. With rows starting at 0, 80 and 160,
    // place 100 passes 80 and stops at 160, which leaves row 1. The last row has no next start to
    // test.
    for (qint64 at = 0; row + 1 < laid.Rows(); ++row) {
        at = layout_.NextRowStart(shown, at);
        if (at > place.position)
            break;
    }
    const qint64 total = rows_.Total();
    row += rows_.FirstRowOf(place.line);
    // Finding the line's first row may have counted more rows. The range must follow now, not
    // queued, or setValue below could be cut off at the old maximum.
    if (rows_.Total() != total)
        FollowCountedRows();
    QScrollBar* bar = verticalScrollBar();
    // A row already in view leaves the bar alone; another is put about mid-page: row 500 with 20
    // rows to a page sets the bar to 490.
    if (row < bar->value() || row >= bar->value() + PageRows())
        bar->setValue(int(qMax<qint64>(0, row - PageRows() / 2)));
}

// --- the find bar ---

LogFindBar* TLogMemo::FindBar()
{
    if (!findBar_) {
        findBar_ = new LogFindBar(this);
        findBar_->hide();
        Dock(findBar_, 1);
        connect(findBar_, &LogFindBar::Search, this, &TLogMemo::FindFromBar);
        connect(findBar_, &LogFindBar::Closed, this, [this] { ShowFindBarAt(false); });
        // A search for text no longer asked for is given up.
        connect(findBar_->Text(), &QLineEdit::textChanged, this, &TLogMemo::StopFinding);
        connect(findBar_->HexBytes(), &QCheckBox::toggled, this, &TLogMemo::StopFinding);
    }
    return findBar_;
}

void TLogMemo::ShowFindBar() { ShowFindBarAt(true); }

void TLogMemo::ShowFindBarAt(bool shown)
{
    // Closing the bar also gives up a search still running from it.
    if (!shown)
        StopFinding();
    FindBar()->setVisible(shown);
    // Comes after setVisible, because PlaceBars looks at the bar's visibility to decide whether it
    // needs room.
    PlaceBars();
    if (shown) {
        findBar_->Text()->setFocus();
        findBar_->Text()->selectAll();
    } else {
        setFocus();
    }
}

void TLogMemo::Dock(QWidget* bar, int below)
{
    // In the column that holds the log, next to it; a log on its own keeps
    // the bar inside itself (PlaceBars).
    QWidget* holder = parentWidget();
    auto* column = holder ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    // indexOf gives -1 when the log is not directly in that column. For a log at index 2, below =
    // 0 inserts at 2 and pushes the log down, below = 1 inserts at 3, right after it.
    if (column && column->indexOf(this) >= 0) {
        // setParent hides a widget, so a bar has to be shown after docking, as ShowLimit and
        // ShowFindBarAt do.
        bar->setParent(holder);
        column->insertWidget(column->indexOf(this) + below, bar);
    }
}

void TLogMemo::PlaceBars()
{
    // A bar kept inside a log on its own takes room from the text area: the
    // limit's warning at its head, the find bar at its foot.
    auto ours = [this](QWidget* bar) { return bar && bar->parentWidget() == this; };
    // A bar docked in the column is placed by that layout and needs no margins here.
    if (!ours(limitBar_) && !ours(findBar_))
        return;
    // The warning wraps, so its height depends on the width it gets. isHidden, unlike isVisible,
    // does not depend on the window being shown yet.
    const int top = ours(limitBar_) && !limitBar_->isHidden() ? limitBar_->heightForWidth(viewport()->width()) : 0;
    const int bottom = ours(findBar_) && findBar_->isVisible() ? findBar_->sizeHint().height() : 0;
    setViewportMargins(0, top, 0, bottom);
    // Read after the margins are set, as they move the viewport. QRect::bottom is the last pixel
    // row inside: a text area from 30, 200 high, ends at 229, so the find bar starts at 230.
    const QRect text = viewport()->geometry();
    if (top > 0)
        limitBar_->setGeometry(text.left(), text.top() - top, text.width(), top);
    if (bottom > 0)
        findBar_->setGeometry(text.left(), text.bottom() + 1, text.width(), bottom);
    UpdateScrollRange();  // the text area's height changed
}

}  // namespace terminal
