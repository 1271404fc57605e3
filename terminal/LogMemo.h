#pragma once
// The log's painted view: a read-only view of the log document
// (log/LogDocument.h), which holds what came and what the program wrote.
// Only the rows on screen are laid out and drawn, so appending, scrolling,
// repainting and a change of width or options cost the same with ten lines
// or ten million (LogRows.h). Lines wrap at the view's width with no break
// added; control bytes show as chips (ControlChips.h). Its context menu
// copies, finds, switches hex, timestamps and the split at line ends, and
// saves the log; finding, saving and splitting a large log go on in steps
// while the window stays live.
#include "log/LogDocument.h"
#include "log/LogPlace.h"
#include "terminal/LaidLine.h"
#include "terminal/LogAnnouncer.h"
#include "terminal/LogLayout.h"
#include "terminal/LogLimit.h"
#include "terminal/LogRows.h"

#include "log/LogSave.h"
#include "log/LogSearch.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QProgressDialog;
class QTimer;

namespace terminal {

class LogLimitBar;
class LogFindBar;

using logdoc::LogOptions;
using logdoc::LogPlace;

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

    int LineCount() const { return int(log_->Count()); }
    // A line's text: a written line as written, a received chunk (or a
    // frame, split at line ends) as RenderControlChars spells it.
    QByteArray Line(int index) const;
    QList<QByteArray> Lines() const;
    const logdoc::LogStore& Store() const { return log_->Store(); }
    const logdoc::LogDocument& Document() const { return *log_; }

    // What the view shows: lines as shown, joined by line feeds.
    QString toPlainText() const;
    QString SelectedText() const;
    // The rows a line takes on screen at the view's width.
    qint64 RowCount(int line) const;

    LogOptions Options() const { return log_->Options(); }
    void SetHex(bool on);
    void SetTimestamps(bool on);
    // Received bytes one line per frame (log/LogFrames.h).
    void SetSplit(bool on);

    // The context menu: "Copy", "Select All", "Find…", "Hex", "Timestamps",
    // "Save Log…", "Log Limit…", "Split at Line Ends", then the entries
    // others appended.
    QMenu* CreateContextMenu(QWidget* parent);
    // Adds an entry after the menu's own, for a window that works on the
    // log's data (the Weights window). Not owned.
    void AppendMenuEntry(QAction* action);
    // Made when first asked for, so it is not in the window's tab order
    // before it is used.
    LogFindBar* FindBar();

    // Selects the next (or previous) match of `text` as shown, or of the
    // bytes `text` writes as hex pairs, after (before) the selection,
    // wrapping at the ends, and scrolls it into view. False when there is
    // none (or the hex pairs do not read). Runs to the end at once; the find
    // bar's search goes in steps.
    bool Find(const QString& text, bool hexBytes, bool backwards);
    // Whether the find bar's search still runs.
    bool Finding() const;

    // Writes the lines as shown (UTF-8, a line feed after each) or the
    // received chunks' bytes, atomically. A failure shows the error box with
    // the reason and leaves any file there as it was. Runs to the end at
    // once; "Save Log…" goes in steps.
    bool SaveTo(const QString& path, bool receivedBytes);
    // Whether a save from "Save Log…" still runs.
    bool Saving() const;
    // How "Save Log…" asks for a file: gives the chosen path (empty when
    // cancelled) and sets `filter` to the chosen one of `filters`.
    using SaveDialog = std::function<QString(QWidget* parent, const QStringList& filters, QString* filter)>;
    static void SetSaveDialog(SaveDialog dialog);  // nullptr: the file dialog

    // The shown text as one string for assistive technologies: character
    // offsets across the whole log, a line feed between lines.
    qint64 TextLength() const { return log_->TextLength(); }
    QString TextBetween(qint64 from, qint64 to) const;
    qint64 OffsetOf(LogPlace place) const { return log_->OffsetOf(place); }
    LogPlace PlaceAtOffset(qint64 offset) const { return log_->PlaceAtOffset(offset); }
    LogPlace SelectionStart() const { return std::min(anchor_, caret_); }
    LogPlace SelectionEnd() const { return std::max(anchor_, caret_); }
    void Select(LogPlace from, LogPlace to);
    void ScrollTo(LogPlace place);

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
    void SetOptions(LogOptions options);
    void Appended(qsizetype line);
    void Grew(qsizetype line);
    // The scroll bar follows the new rows at the next turn of the event loop.
    void FollowLater();
    void Cleared();
    void ApplyScroll();
    void Relayout();
    void UpdateScrollRange();
    // Puts the scroll range right after counted blocks changed the rows:
    // the end stays in view if it was. Painting asks for it after its turn.
    void FollowCountedRows();
    void ShowCountedRows(qint64 totalBefore) const;
    int PageRows() const;
    qint64 TotalRows() const { return rows_.Total(); }
    const LaidLine& Laid(qsizetype line, const ShownLine& shown) const;
    ShownLine Shown(qsizetype line) const { return log_->Shown(line); }
    void DrawRow(QPainter& painter, const ShownLine& shown, qsizetype line, qint64 from, qint64 to, qreal y) const;
    LogPlace PlaceAt(QPoint point) const;
    void ShowFindBarAt(bool shown);
    void FindFromBar(bool backwards);
    bool ShowFound(const logdoc::LogSearch& search);
    bool ShowSaved(const logdoc::LogSave& save, const QString& path);
    // The find bar's search and "Save Log…" go on in steps of kStepMs, one
    // after the other, while the event loop turns between them.
    void StepJobs();
    void StepFinding();
    void StopFinding();
    void StepSaving();
    void EndSaving();     // the save is over or given up
    void FinishSaving();  // writes what is left at once
    // Before the log empties or shows otherwise: a search of it as it was
    // goes, a save writes it out first.
    void StopSteps();
    // Puts a bar above (below = 0) or below (1) the log.
    void Dock(QWidget* bar, int below);
    void PlaceBars();
    void ShowLimit();
    LogPlace End() const;

    logdoc::LogDocument* log_;
    LogLayout layout_;
    mutable LogRows rows_{*log_, layout_};     // counted as they are shown
    mutable bool rowsChanged_ = false;         // counting shown rows changed the total
    mutable QHash<qsizetype, LaidLine> laid_;  // the lines painted lately

    bool scrollPending_ = false;  // lines came since the scroll bar last followed
    bool followPending_ = false;  // the view was at the end when they began to come
    LogPlace anchor_;
    LogPlace caret_;

    QAction* copyAction_ = nullptr;
    QAction* selectAllAction_ = nullptr;
    QAction* findAction_ = nullptr;
    QAction* hexAction_ = nullptr;
    QAction* timestampsAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* limitAction_ = nullptr;
    QAction* splitAction_ = nullptr;
    QList<QPointer<QAction>> appended_;
    LogFindBar* findBar_ = nullptr;
    static constexpr int kStepMs = 8;
    QTimer* steps_;
    std::unique_ptr<logdoc::LogSearch> search_;
    std::unique_ptr<logdoc::LogSave> save_;
    QString savePath_;
    QProgressDialog* saveProgress_ = nullptr;
    LogLimit limit_;
    LogLimitBar* limitBar_ = nullptr;
    LogAnnouncer announcer_{this};  // last: gone first, so it never tells of a log half gone
};

}  // namespace terminal
