// The window's handlers for the port itself, the log and sending.
#include "terminal/widgets/ComSetupDialog.h"
#include "terminal/ByteEdit.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"

#include <QCheckBox>
#include <QDateTime>
#include <QPushButton>
#include <QThread>

namespace terminal {
namespace {

const QString kSettingsKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Quelt");

}  // namespace

void TForm1::Button_OpenClick()
{
    if (ComPort->Connected())
        ComPort->ClosePort();
    else
        ComPort->OpenPort();
}

void TForm1::Button_SettingsClick() { terminal::ShowSettingsDialog(*ComPort); }

void TForm1::ComPortOpen() { Button_Open->setText(QStringLiteral("Close")); }

void TForm1::ComPortClose()
{
    if (Button_Open)
        Button_Open->setText(QStringLiteral("Open"));
}

void TForm1::Bt_LoadClick() { ComPort->LoadFromRegistry(kSettingsKey); }

void TForm1::Bt_StoreClick() { ComPort->SaveToRegistry(kSettingsKey); }

void TForm1::Button1Click() { Memo->Clear(); }

void TForm1::Button7Click() { close(); }

void TForm1::ComPortRxChar(int)
{
    // Let the rest of a burst arrive so it lands on one line.
    QThread::msleep(250);
    // The log has the chunk from the port as the read returns (LogReceived).
    ComPort->ReadText(ComPort->WaitingCount());
    QThread::msleep(100);
}

void TForm1::LogReceived(const serial::ReceivedChunk& chunk)
{
    // Stamped when the first byte came, so the handler's pause does not
    // count; an empty line is stamped when it is written.
    Memo->AppendReceived(chunk.bytes,
                         chunk.pieces.empty() ? QDateTime::currentDateTime() : chunk.pieces.front().arrival);
}

void TForm1::Button_SendClick()
{
    QByteArray text = Edit_Data->Bytes();
    if (NewLine_CB->isChecked())
        text += "\r\n";
    ComPort->WriteText(text);
}

void TForm1::Button5Click(QPushButton* sender)
{
    Edit_Data->SetBytes(Edit_Data->Bytes() + char(sender->property("Tag").toInt()));
}

}  // namespace terminal
