// The system's error numbers are Windows' own (GetLastError, and Winsock's
// WSAGetLastError for sockets): what each means, and which number each kind
// of error the program finds itself gets, as Windows would report it.
#include "serial/backend/SerialBackend.h"

#include <windows.h>

namespace serial::backend {

// Win32 and Winsock numbers do not overlap in this switch, so one function serves both
// GetLastError and WSAGetLastError. The number is kept beside the kind, so SystemErrorText can
// still give the exact cause: ERROR_SHARING_VIOLATION becomes Busy but keeps its own text. Zero is
// success, and a number not listed becomes Failed.
Error SystemError(int code)
{
    switch (code) {
    case 0: return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT: return {ErrorKind::Absent, code};
    // A COM port another program holds answers "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return {ErrorKind::Busy, code};
    case ERROR_INVALID_FUNCTION: return {ErrorKind::NotATerminal, code};
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
    case WSAETIMEDOUT:
    // WSATRY_AGAIN means a name lookup got no reply from an authoritative server, so it counts as
    // a timeout; WSAHOST_NOT_FOUND is a definite answer and counts as unreachable below.
    case WSATRY_AGAIN: return {ErrorKind::TimedOut, code};
    // What a USB adapter pulled while open answers.
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
    case WSAEDISCON:
    case WSAENETDOWN:
    case WSAEHOSTDOWN: return {ErrorKind::Gone, code};
    case ERROR_INVALID_HANDLE:
    case WSAENOTSOCK: return {ErrorKind::Closed, code};
    case ERROR_PRIVILEGE_NOT_HELD:
    case WSAEACCES: return {ErrorKind::Denied, code};
    case WSAECONNREFUSED: return {ErrorKind::Refused, code};
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA: return {ErrorKind::Unreachable, code};
    case ERROR_NOT_SUPPORTED:
    case WSAEPROTONOSUPPORT:
    case WSAEOPNOTSUPP: return {ErrorKind::Unsupported, code};
    case ERROR_INVALID_PARAMETER: return {ErrorKind::Invalid, code};
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED: return {ErrorKind::Cancelled, code};
    default: return {ErrorKind::Failed, code};
    }
}

// Each number picked here gives the same kind again through SystemError. Denied therefore uses
// ERROR_PRIVILEGE_NOT_HELD, since ERROR_ACCESS_DENIED reads as Busy, and Failed uses
// ERROR_IO_DEVICE, which falls to the default there.
Error ErrorOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None: return {};
    case ErrorKind::Absent: return {kind, ERROR_FILE_NOT_FOUND};
    case ErrorKind::Busy: return {kind, ERROR_ACCESS_DENIED};
    case ErrorKind::NotATerminal: return {kind, ERROR_INVALID_FUNCTION};
    case ErrorKind::TimedOut: return {kind, ERROR_TIMEOUT};
    case ErrorKind::Gone: return {kind, ERROR_BAD_COMMAND};
    case ErrorKind::Closed: return {kind, ERROR_INVALID_HANDLE};
    case ErrorKind::Denied: return {kind, ERROR_PRIVILEGE_NOT_HELD};
    case ErrorKind::Refused: return {kind, WSAECONNREFUSED};
    case ErrorKind::Unreachable: return {kind, WSAEHOSTUNREACH};
    case ErrorKind::Unsupported: return {kind, ERROR_NOT_SUPPORTED};
    case ErrorKind::Invalid: return {kind, ERROR_INVALID_PARAMETER};
    case ErrorKind::Cancelled: return {kind, ERROR_OPERATION_ABORTED};
    case ErrorKind::Failed: break;
    }
    return {ErrorKind::Failed, ERROR_IO_DEVICE};
}

std::string SystemErrorText(Error error)
{
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer; IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error.code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // Length 0 means failure, where text stays null and the number alone is reported, as Error
    // followed by the code.
    std::string result = length ? std::string(text, length) : "Error " + std::to_string(error.code);
    // The text was copied above, so the buffer can go; LocalFree accepts the null left by a failed
    // call.
    LocalFree(text);
    // The system's texts end in CR LF.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

}  // namespace serial::backend
