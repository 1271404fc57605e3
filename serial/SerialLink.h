#pragma once
// The blocking serial link of a probe form. No operation throws: each
// records its outcome in LastErrorCode (0 for success) and LastErrorText.
#include "serial/backend/SerialBackend.h"
#include "serial/backend/SerialTexts.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace serial {

class SerialLink {
public:
    static constexpr int OK = backend::LinkCode::OK;
    static constexpr int NotConnected = backend::LinkCode::NotConnected;
    static constexpr int Timeout = backend::LinkCode::Timeout;
    static constexpr int FramingError = backend::LinkCode::FramingError;
    static constexpr int OverrunError = backend::LinkCode::OverrunError;
    static constexpr int ParityError = backend::LinkCode::ParityError;
    static constexpr int TxQueueFull = backend::LinkCode::TxQueueFull;

    static constexpr int WriteLimitMs = 30000;

    SerialLink();
    ~SerialLink();  // discards both queues, drops RTS and DTR, gives the line back as found
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens `name` exclusively, discards what is waiting, raises DTR and RTS.
    void OpenDevice(const QString& name);
    // parity: 'N', 'O', 'E', 'M' or 'S'; stopCode: 0 one, 1 one and a half, 2 two.
    void Configure(int baud, int dataBits, char parity, int stopCode, bool softwareFlow, bool hardwareFlow);

    // Lets go of the device as freeing the link does; the link is then as
    // one that never opened.
    void Close();

    bool WaitWritable(int limitMs);
    bool WaitReadable(int limitMs);
    void PutText(const QByteArray& data);
    void PutByte(std::uint8_t byte);
    std::uint8_t TakeByte(int limitMs);
    QByteArray TakeCount(int count, int limitMs);
    // Bytes before the first `terminator`; what follows it stays buffered.
    // On time-out (limitMs of silence, or the optional bounds on the total
    // length and total time) returns empty, keeps everything buffered, 9997.
    QByteArray TakeUntil(int limitMs, const QByteArray& terminator, int maxLength = 0, int maxTotalMs = 0);
    int PendingCount();

    bool IsOpen() const { return device_ != nullptr; }
    int LastErrorCode() const { return lastErrorCode_; }
    QString LastErrorText() const { return lastErrorText_; }
    // The system's error behind the last result; none when the result is OK
    // or one of the link's own codes.
    backend::Error LastSystemError() const { return lastSystemError_; }

    static QString TextForCode(int code);

private:
    void SetResult(int code);
    void SetResult(backend::Error error);
    bool Ready();  // sets 9994 and returns false when not open
    bool CheckLineErrors();  // sets a line-error code and returns false on new errors
    // Moves what the driver holds into the own buffer, waiting up to
    // limitMs for the first byte. Returns false on time-out or failure.
    bool Fill(int limitMs);

    std::unique_ptr<backend::Device> device_;
    QByteArray buffer_;
    std::optional<backend::LineErrorCounters> counters_;
    int lastErrorCode_ = 0;
    QString lastErrorText_ = QStringLiteral("OK");
    backend::Error lastSystemError_;
};

// True when the device exists and can be opened exclusively at this moment.
bool PortPresent(const QString& name);

}  // namespace serial
