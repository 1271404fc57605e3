/*
 * Opens one port and lets the event loop drive the rest: arriving text goes through the decoder,
 * and its readings go to Output. The count, the time limit, a port error or a stop signal ends the
 * loop. The callbacks leave their outcome in read and failed, from which the exit status is worked
 * out afterwards.
 */
#include "tools/probe/ReadCommand.h"

#include "app/QuitOnSignals.h"
#include "probes/PortSettings.h"
#include "serial/ComPort.h"
#include "tools/probe/Output.h"
#include "tools/probe/ReadingRecord.h"
#include "ui/ErrorBoxText.h"
#include "weights/PortReadings.h"
#include "weights/ReadingText.h"

#include <QCoreApplication>
#include <QTimer>

namespace probecli {

using namespace serial;

ExitCode ReadReadings(const ReadOptions& options, Output& out)
{
    // Before the port opens, so that no signal finds the default action.
    const app::QuitOnSignals quitOnSignals;
    TComPort port;
    probes::SetLine(port, options.port, options.rate, options.format);
    // The terminal's receive handler reads what is waiting; the decoder gets it.
    port.OnRxChar = [&port](int) { port.ReadText(port.WaitingCount()); };
    int read = 0;
    const int limit = options.count.value_or(0);
    const weights::PortReadings readings(
        port,
        [&](const std::vector<weights::Reading>& got) {
            for (const weights::Reading& reading : got) {
                // quit() only asks the loop to end, so the rest of a batch is dropped here: a
                // count of 3 with 5 readings at once writes 3. A limit of 0 means no count was
                // given.
                if (limit && read == limit)
                    return;
                out.Result(weights::ReadingForPeople(reading), ReadingRecord(reading), ReadingCsvLine(reading));
                if (++read == limit)
                    QCoreApplication::quit();
            }
        },
        options.decoder);
    bool failed = false;
    QObject::connect(&port, &TComPort::ErrorRaised, &port, [&](const QString& message) {
        out.Error(ui::ErrorBoxText(message));
        failed = true;
        QCoreApplication::quit();
    });
    try {
        port.OpenPort();
    } catch (const EComPort& e) {
        out.Error(ui::ErrorBoxText(QString::fromLocal8Bit(e.what())));
        return ExitCode::PortError;
    }
    // Written after the open, so a port that does not open leaves no header behind.
    out.CsvHeader(ReadingCsvHeader());
    if (options.seconds)
        QTimer::singleShot(*options.seconds * 1000, &port, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    port.ClosePort();
    // A port failure outweighs readings already written.
    if (failed)
        return ExitCode::PortError;
    return read ? ExitCode::Found : ExitCode::NothingFound;
}

}  // namespace probecli
