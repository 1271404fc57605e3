/*
 * Compares the last character's code with '.', after ruling out empty text.
 */
#include "ui/ErrorBoxText.h"

namespace ui {

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

}  // namespace ui
