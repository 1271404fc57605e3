// The bench buttons: an enquiry/acknowledge exchange and two canned samples.
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "log/RenderControlChars.h"

#include <QThread>

namespace terminal {
namespace {

// Runs the bench exchanges on the window's own port, blocking the calling thread: write, sleep 150
// ms, then log what has arrived by then. Button2Click makes two enquiries in turn, the other two
// buttons send a canned sample. The port is opened if needed and left open.
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;
constexpr char kDc1 = 0x11;
constexpr char kDc2 = 0x12;
constexpr int kAnswerWaitMs = 150;

const QByteArray kSorvikKantuSample("?\r\n    9.54\r\n......\rP1,1\r\n");
// The literal is split because a hex escape takes in the hex digits that follow it, here the 21 of
// the time.
const QByteArray kSorvikDorskSample("\x1B" "21:03:40 W:   96.08 g\r\n");
const QByteArray kCannedPrefix("Odebralem :");

}  // namespace

void TForm1::OpenIfClosed()
{
    if (!ComPort->Connected())
        ComPort->OpenPort();
}

QByteArray TForm1::ReadWaiting() { return ComPort->ReadText(ComPort->WaitingCount()); }

void TForm1::EnquiryStep(char command, const QByteArray& prefix)
{
    ComPort->WriteText(QByteArray(1, kEnq));
    // Anything but a lone ACK (NAK, nothing) means no command; the byte is dropped.
    if (ComPort->ReadText(1) == QByteArray(1, kAck))
        ComPort->WriteText(QByteArray(1, command));
    // The wait and the log line follow even when no command was sent.
    QThread::msleep(kAnswerWaitMs);
    Memo->AppendLine(prefix + logdoc::RenderControlChars(ReadWaiting()));
}

void TForm1::CannedExchange(const QByteArray& sample)
{
    OpenIfClosed();
    ComPort->WriteText(sample);
    QThread::msleep(kAnswerWaitMs);
    Memo->AppendLine(kCannedPrefix + ReadWaiting());
}

void TForm1::Button2Click()
{
    OpenIfClosed();
    EnquiryStep(kDc1, "DC1==>");
    EnquiryStep(kDc2, "DC2==>");
}

void TForm1::Button4Click() { CannedExchange(kSorvikKantuSample); }

void TForm1::Button3Click() { CannedExchange(kSorvikDorskSample); }

}  // namespace terminal
