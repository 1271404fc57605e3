// The system's error numbers are the C library's (errno): what each means,
// and which number each kind of error the program finds itself gets.
#include "serial/backend/SerialBackend.h"

#include <cerrno>
#include <cstring>

namespace serial::backend {

// The kind is what callers can branch on, while the number is kept unchanged for SystemErrorText.
// Zero gives the default Error, meaning no error, and a number not listed becomes Failed with its
// number kept. ENODEV, for example, gives Absent with ENODEV, not with the ENOENT that ErrorOf
// picks.
Error SystemError(int code)
{
    switch (code) {
    case 0: return {};
    case ENOENT:
    case ENODEV:
    case ENXIO: return {ErrorKind::Absent, code};
    case EBUSY:
    case EAGAIN: return {ErrorKind::Busy, code};
    case ENOTTY: return {ErrorKind::NotATerminal, code};
    case ETIMEDOUT: return {ErrorKind::TimedOut, code};
    case EIO:
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENETDOWN:
    case EHOSTDOWN: return {ErrorKind::Gone, code};
    case EBADF: return {ErrorKind::Closed, code};
    case EACCES:
    case EPERM: return {ErrorKind::Denied, code};
    case ECONNREFUSED: return {ErrorKind::Refused, code};
    case EHOSTUNREACH:
    case ENETUNREACH: return {ErrorKind::Unreachable, code};
    case EPROTONOSUPPORT:
    case EOPNOTSUPP: return {ErrorKind::Unsupported, code};
    case EINVAL: return {ErrorKind::Invalid, code};
    case ECANCELED: return {ErrorKind::Cancelled, code};
    default: return {ErrorKind::Failed, code};
    }
}

// Gives an error the program found itself a number, so that it has a system text too. Failed
// shares EIO with Gone, so the kind cannot be told from the number alone: pass the whole Error on.
Error ErrorOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None: return {};
    case ErrorKind::Absent: return {kind, ENOENT};
    case ErrorKind::Busy: return {kind, EAGAIN};
    case ErrorKind::NotATerminal: return {kind, ENOTTY};
    case ErrorKind::TimedOut: return {kind, ETIMEDOUT};
    case ErrorKind::Gone: return {kind, EIO};
    case ErrorKind::Closed: return {kind, EBADF};
    case ErrorKind::Denied: return {kind, EACCES};
    case ErrorKind::Refused: return {kind, ECONNREFUSED};
    case ErrorKind::Unreachable: return {kind, EHOSTUNREACH};
    case ErrorKind::Unsupported: return {kind, EPROTONOSUPPORT};
    case ErrorKind::Invalid: return {kind, EINVAL};
    case ErrorKind::Cancelled: return {kind, ECANCELED};
    case ErrorKind::Failed: break;
    }
    return {ErrorKind::Failed, EIO};
}

// Only the number decides the text, so Failed and Gone from ErrorOf read alike; the string copies
// strerror's buffer, which a later call may overwrite.
std::string SystemErrorText(Error error) { return std::strerror(error.code); }

}  // namespace serial::backend
