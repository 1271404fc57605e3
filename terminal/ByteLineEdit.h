#pragma once
// A one-line text box whose content is a byte string. Control bytes are kept
// as they are and shown as control pictures; whatever is typed or pasted is
// brought to the same form at once, so Bytes() always gives what is shown.
#include <QByteArray>
#include <QLineEdit>

namespace terminal {

class TByteLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TByteLineEdit(QWidget* parent = nullptr);

    QByteArray Bytes() const;
    void SetBytes(const QByteArray& bytes);

private:
    void Normalise();
};

}  // namespace terminal
