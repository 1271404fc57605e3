#include "tools/probe/ReadCommand.h"

#include "app/QuitOnSignals.h"
#include "serial/ComPort.h"
#include "tools/probe/Output.h"
#include "tools/probe/ReadingRecord.h"
#include "ui/ErrorBoxText.h"
#include "weights/PortReadings.h"

#include <QCoreApplication>
#include <QTimer>

namespace probecli {
namespace {

using namespace serial;

void SetRate(TComPort& port, int rate)
{
    for (int named = br110; named <= br256000; ++named) {
        if (BaudRateValue(TBaudRate(named)) == rate) {
            port.SetBaudRate(TBaudRate(named));
            return;
        }
    }
    port.SetCustomBaudRate(rate);
    port.SetBaudRate(brCustom);
}

TParityBits ParityOf(serial::backend::Parity parity)
{
    using serial::backend::Parity;
    switch (parity) {
    case Parity::Odd: return prOdd;
    case Parity::Even: return prEven;
    case Parity::Mark: return prMark;
    case Parity::Space: return prSpace;
    case Parity::None: break;
    }
    return prNone;
}

TStopBits StopBitsOf(serial::backend::StopBits stopBits)
{
    using serial::backend::StopBits;
    switch (stopBits) {
    case StopBits::OneAndHalf: return sbOne5StopBits;
    case StopBits::Two: return sbTwoStopBits;
    case StopBits::One: break;
    }
    return sbOneStopBit;
}

void SetUp(TComPort& port, const ReadOptions& options)
{
    port.BeginUpdate();
    port.SetPort(options.port);
    SetRate(port, options.rate);
    port.SetDataBits(TDataBits(options.format.dataBits - 5));
    port.SetParity(TComParity{ParityOf(options.format.parity), false});
    port.SetStopBits(StopBitsOf(options.format.stopBits));
    port.EndUpdate();
}

}  // namespace

ExitCode ReadReadings(const ReadOptions& options, Output& out)
{
    // Before the port opens, so that no signal finds the default action.
    const app::QuitOnSignals quitOnSignals;
    TComPort port;
    SetUp(port, options);
    // The terminal's receive handler reads what is waiting; the decoder gets it.
    port.OnRxChar = [&port](int) { port.ReadText(port.WaitingCount()); };
    int read = 0;
    const int limit = options.count.value_or(0);
    const weights::PortReadings readings(
        port,
        [&](const std::vector<weights::Reading>& got) {
            for (const weights::Reading& reading : got) {
                if (limit && read == limit)
                    return;
                out.Result(ReadingForPeople(reading), ReadingRecord(reading), ReadingCsvLine(reading));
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
    out.CsvHeader(ReadingCsvHeader());
    if (options.seconds)
        QTimer::singleShot(*options.seconds * 1000, &port, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    port.ClosePort();
    if (failed)
        return ExitCode::PortError;
    return read ? ExitCode::Found : ExitCode::NothingFound;
}

}  // namespace probecli
