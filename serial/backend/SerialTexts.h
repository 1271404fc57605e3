#pragma once
// Every text the serial layer reports, in one table: the interactive port's
// failed operations (shown with " (win error code: N)") and the blocking
// link's result codes.
#include <string>

namespace serial::backend {

enum class Operation { Open, SetState, SetTimeouts, Purge, ClearError, Read, Write };

inline const char* OperationText(Operation operation)
{
    switch (operation) {
    case Operation::Open: return "Unable to open com port";
    case Operation::SetState: return "SetCommState function failed";
    case Operation::SetTimeouts: return "SetCommTimeouts failed";
    case Operation::Purge: return "PurgeComm function failed";
    case Operation::ClearError: return "ClearCommError function failed";
    case Operation::Read: return "ReadFile function failed";
    case Operation::Write: return "WriteFile function failed";
    }
    return "";
}

// The link's own result codes; any other code is a system error number.
namespace LinkCode {
constexpr int OK = 0;
constexpr int NotConnected = 9994;
constexpr int Timeout = 9997;
constexpr int FramingError = 9999;
constexpr int OverrunError = 10000;
constexpr int ParityError = 10002;
constexpr int TxQueueFull = 10003;
}  // namespace LinkCode

// Null for a code that is the system's error number.
inline const char* LinkCodeText(int code)
{
    switch (code) {
    case LinkCode::OK: return "OK";
    case LinkCode::NotConnected: return "Instance not yet connected";
    case LinkCode::Timeout: return "Timeout during operation";
    case LinkCode::FramingError: return "Receive framing error";
    case LinkCode::OverrunError: return "Receive Overrun Error";
    case LinkCode::ParityError: return "Receive Parity Error";
    case LinkCode::TxQueueFull: return "Tranceive Queue is full";
    default: return nullptr;
    }
}

}  // namespace serial::backend
