#pragma once
// A one-line text box whose content is a byte string: Windows-1250 text with
// control bytes shown as chips (ControlChips.h). Whatever is typed, pasted
// or dropped is taken as bytes, so Bytes() gives back exactly what is shown.
// Enter is left to the window (its default button).
#include <QByteArray>
#include <QPlainTextEdit>

namespace terminal {

class TByteEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TByteEdit(QWidget* parent = nullptr);

    QByteArray Bytes() const;
    void SetBytes(const QByteArray& bytes);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void InsertAtCursor(const QByteArray& bytes);
};

}  // namespace terminal
