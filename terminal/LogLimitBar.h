#pragma once
// The warning the log shows once it is full: its limit, what it has left
// out since, and what to do. Hidden while the log takes everything.
#include "terminal/LogLimit.h"

#include <QLabel>

namespace terminal {

class LogLimitBar : public QLabel {
    Q_OBJECT
public:
    explicit LogLimitBar(QWidget* parent = nullptr);

    // Shows the bar while `limit` holds received data back, hides it else.
    void Show(const LogLimit& limit);
    static QString Text(const LogLimit& limit);
};

}  // namespace terminal
