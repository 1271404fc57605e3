/*
 * Words a log limit's state as a pale yellow warning label, hidden until Show is given a limit
 * that has been reached.
 */
#include "terminal/LogLimitBar.h"

#include <QLocale>

namespace terminal {

LogLimitBar::LogLimitBar(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("LogLimitBar"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setMargin(4);
    // A label paints no background of its own by default; without this the Window colour below
    // would not show.
    setAutoFillBackground(true);
    QPalette warning = palette();
    warning.setColor(QPalette::Window, QColor(255, 236, 170));
    warning.setColor(QPalette::WindowText, Qt::black);
    setPalette(warning);
    hide();
}

QString LogLimitBar::Text(const LogLimit& limit)
{
    // Fixed to English so the digits are grouped as the English sentence expects, 2048 as 2,048,
    // whatever the system's locale.
    const QLocale english(QLocale::English);
    return QStringLiteral("The log is full (limit %1 MiB) and takes no more received data: "
                          "%2 chunks (%3 bytes) left out so far. Save the log if you need it, "
                          "then clear it with \"Kasuj\".")
        .arg(english.toString(limit.Bytes() >> 20), english.toString(limit.RefusedChunks()),
             english.toString(limit.RefusedBytes()));
}

void LogLimitBar::Show(const LogLimit& limit)
{
    if (!limit.Reached()) {
        hide();
        return;
    }
    setText(Text(limit));
    show();
}

}  // namespace terminal
