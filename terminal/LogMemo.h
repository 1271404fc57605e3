#pragma once
// The log: a read-only view over a compact store of what came and what the
// program wrote (LogStore.h). Only the rows on screen are laid out and
// drawn, so appending, scrolling and repainting cost the same with ten lines
// or ten million. Lines wrap at the view's width with no break added;
// control bytes show as chips (ControlChips.h). Its context menu copies,
// finds, switches hex and timestamps and saves the log.
#include "terminal/LogAnnouncer.h"
#include "terminal/LogLayout.h"
#include "terminal/LogLimit.h"
#include "terminal/LogStore.h"
#include "terminal/LogText.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <functional>

class QAction;
class QMenu;

namespace terminal {

class LogLimitBar;
class TLogFindBar;

// A place between two characters of the log: a line and a position in it.
struct TLogPlace {
    qsizetype line = 0;
    qint64 position = 0;
    auto operator<=>(const TLogPlace&) const = default;
};

class TLogMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogMemo(QWidget* parent = nullptr);
    ~TLogMemo() override;

    // Adds `line`, text the program writes, as the new last line; an empty
    // line counts as a line.
    void AppendLine(const QByteArray& line);
    // Adds a received chunk as the new last line; `arrival` is when its
    // first byte came. A full log leaves it out and says so (LogLimit.h).
    void AppendReceived(const QByteArray& bytes, const QDateTime& arrival);
    // Removes every line and gives their memory back; a full log takes
    // received data again.
    void Clear();

    const LogLimit& Limit() const { return limit_; }
    void SetLimitBytes(qint64 bytes);
    // What the lines and their layout hold in memory.
    qint64 MemoryBytes() const;
    // The warning a full log shows; none before the log was first full.
    QWidget* LimitBar() const;

    int LineCount() const { return int(store_.Count()); }
    // A line's text: a written line as written, a received chunk as
    // RenderControlChars spells it.
    QByteArray Line(int index) const;
    QList<QByteArray> Lines() const;
    const TLogStore& Store() const { return store_; }

    // What the view shows: lines as shown, joined by line feeds.
    QString toPlainText() const;
    QString SelectedText() const;
    // The rows a line takes on screen at the view's width.
    qint64 RowCount(int line) const;

    TLogOptions Options() const { return options_; }
    void SetHex(bool on);
    void SetTimestamps(bool on);

    // The context menu: "Copy", "Select All", "Find…", "Hex", "Timestamps",
    // "Save Log…", "Log Limit…".
    QMenu* CreateContextMenu(QWidget* parent);
    // Made when first asked for, so it is not in the window's tab order
    // before it is used.
    TLogFindBar* FindBar();

    // Selects the next (or previous) match of `text` as shown, or of the
    // bytes `text` writes as hex pairs, after (before) the selection,
    // wrapping at the ends, and scrolls it into view. False when there is
    // none (or the hex pairs do not read).
    bool Find(const QString& text, bool hexBytes, bool backwards);

    // Writes the lines as shown (UTF-8, a line feed after each) or the
    // received chunks' bytes, atomically. A failure shows the error box with
    // the reason and leaves any file there as it was.
    bool SaveTo(const QString& path, bool receivedBytes);
    // How "Save Log…" asks for a file: gives the chosen path (empty when
    // cancelled) and sets `filter` to the chosen one of `filters`.
    using SaveDialog = std::function<QString(QWidget* parent, const QStringList& filters, QString* filter)>;
    static void SetSaveDialog(SaveDialog dialog);  // nullptr: the file dialog

    // The shown text as one string for assistive technologies: character
    // offsets across the whole log, a line feed between lines.
    qint64 TextLength() const;
    QString TextBetween(qint64 from, qint64 to) const;
    qint64 OffsetOf(TLogPlace place) const;
    TLogPlace PlaceAtOffset(qint64 offset) const;
    TLogPlace SelectionStart() const { return std::min(anchor_, caret_); }
    TLogPlace SelectionEnd() const { return std::max(anchor_, caret_); }
    void Select(TLogPlace from, TLogPlace to);
    void ScrollTo(TLogPlace place);

public slots:
    void selectAll();
    void copy();
    void ShowFindBar();
    void SaveLog();
    void AskLimit();

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void CreateActions();
    void Appended();
    void ApplyScroll();
    void Relayout();
    void UpdateScrollRange();
    int PageRows() const;
    qint64 TotalRows() const { return rowEnds_.isEmpty() ? 0 : rowEnds_.last(); }
    qint64 FirstRowOf(qsizetype line) const { return line == 0 ? 0 : rowEnds_[line - 1]; }
    const TLaidLine& Laid(qsizetype line, const TShownLine& shown) const;
    TShownLine Shown(qsizetype line) const { return TShownLine(store_, line, options_); }
    void DrawRow(QPainter& painter, const TShownLine& shown, qsizetype line, qint64 from, qint64 to, qreal y) const;
    TLogPlace PlaceAt(QPoint point) const;
    void ShowFindBarAt(bool shown);
    void FindFromBar(bool backwards);
    // Puts a bar above (below = 0) or below (1) the log.
    void Dock(QWidget* bar, int below);
    void PlaceBars();
    void ShowLimit();
    TLogPlace End() const;

    TLogStore store_;
    TLogOptions options_;
    TLogLayout layout_;
    QList<quint32> rowEnds_;  // rows of lines 0..i together, at the current width
    mutable QHash<qsizetype, TLaidLine> laid_;  // the lines painted lately
    mutable QList<qint64> textEnds_;            // shown characters up to each line's end, when asked for

    bool scrollPending_ = false;  // lines came since the scroll bar last followed
    bool followPending_ = false;  // the view was at the end when they began to come
    TLogPlace anchor_;
    TLogPlace caret_;

    QAction* copyAction_ = nullptr;
    QAction* selectAllAction_ = nullptr;
    QAction* findAction_ = nullptr;
    QAction* hexAction_ = nullptr;
    QAction* timestampsAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* limitAction_ = nullptr;
    TLogFindBar* findBar_ = nullptr;
    LogLimit limit_;
    LogLimitBar* limitBar_ = nullptr;
    TLogAnnouncer announcer_{this};  // last: gone first, so it never tells of a log half gone
};

}  // namespace terminal
