#pragma once
// Asks a request-and-answer scale for its weight: a request typed like the
// send box (control characters from buttons or the list of common ones),
// sent once or every N ms while the user has it running. It only says what
// to send; the window writes it to the port.
#include <QByteArray>
#include <QGroupBox>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTimer;

namespace terminal {

class TByteEdit;

class RequestSender : public QGroupBox {
    Q_OBJECT
public:
    explicit RequestSender(QWidget* parent = nullptr);

    TByteEdit* Request() const { return request_; }
    QComboBox* Common() const { return common_; }
    QSpinBox* Interval() const { return interval_; }
    QPushButton* SendOnce() const { return sendOnce_; }
    QPushButton* Repeat() const { return repeat_; }
    bool Repeating() const;
    // Stops sending every N ms (the window hidden, a send failed).
    void StopRepeating();

signals:
    void Send(const QByteArray& request);

private:
    void SetRepeating(bool on);

    QComboBox* common_;
    TByteEdit* request_;
    QSpinBox* interval_;
    QPushButton* sendOnce_;
    QPushButton* repeat_;
    QTimer* timer_;
};

}  // namespace terminal
