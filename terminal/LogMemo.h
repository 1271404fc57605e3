#pragma once
// The log: a read-only, block-based plain text control (one block per line)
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

    int LineCount() const { return lineCount_; }
    QByteArray Line(int index) const;
    QList<QByteArray> Lines() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The document always has one block, so it cannot tell "no lines" from
    // "one empty line": count the lines ourselves.
    int lineCount_ = 0;
};

}  // namespace terminal
