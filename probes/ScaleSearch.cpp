#include "ScaleSearch.h"

#include "ProbeForm.h"
#include "ui/Services.h"

#include <exception>

namespace probes {
namespace {

constexpr int kLastPortNumber = 16;

}  // namespace

QByteArray SearchScalePort(ProbeForm& form, const ScaleSearchVariant& variant)
{
    QByteArray answer;
    // An open link from the last search is asked again before anything else.
    if (variant.firstAttemptAlways || form.Link)
        answer = variant.query();
    for (int n = 1; answer.isEmpty() && n <= kLastPortNumber; ++n) {
        try {
            form.Link.reset();
            form.PortName = QStringLiteral("COM%1").arg(n);
            ui::Current().ProcessMessages();
            // Read again after the pump: a search started from it may have moved on.
            if (!serial::PortPresent(form.PortName + QLatin1Char(':')))
                continue;
            for (const int baud : variant.bauds) {
                form.Link.reset();
                form.Baud = baud;
                answer = variant.query();
                if (!answer.isEmpty() || form.SettingsUnanswered())
                    break;
            }
        } catch (const std::exception&) {
            // One port's trouble must not end the walk: go on with the next.
        }
    }
    if (answer.isEmpty())
        return {};
    return form.PortName.toLatin1() + '[' + QByteArray::number(form.Baud) + ']';
}

QByteArray SearchResultLine(const QByteArray& result)
{
    // "Znalazłem" with the Windows-1250 byte of "ł".
    return QByteArrayLiteral("Znalaz\xB3" "em Port[Baud rate]:") + result;
}

}  // namespace probes
