#pragma once
// The log: a read-only, block-based plain text control (one block per line,
// a huge line split into bounded blocks)
// that stays fast with hundreds of thousands of lines. Lines are byte
// strings; control bytes in them show as chips (ControlChips.h).
#include <QByteArray>
#include <QList>
#include <QPlainTextEdit>

namespace terminal {

class TLogMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TLogMemo(QWidget* parent = nullptr);

    // Adds `line` as the new last line; an empty line counts as a line.
    void AppendLine(const QByteArray& line);
    // Removes every line.
    void Clear();

    int LineCount() const { return static_cast<int>(firstBlocks_.size()); }
    QByteArray Line(int index) const;
    QList<QByteArray> Lines() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    // A line longer than this is kept as several text blocks: the text
    // control lays out a whole block at once, and one block of millions of
    // characters costs seconds and hundreds of MiB each time it is laid out.
    static constexpr qsizetype BlockBytes = 64 * 1024;

    // The first block of each line. The document always has one block, so
    // it cannot tell "no lines" from "one empty line" by itself.
    QList<int> firstBlocks_;
};

}  // namespace terminal
