#pragma once
// The few errors the in-process devices (loop://, replay://, scale://)
// answer, named by what happened, so that how an error is told lives in this
// one place.
#include "serial/backend/SerialBackend.h"

#include <memory>

namespace serial::backend::inprocess {

inline const Error kAbsent = ErrorOf(ErrorKind::Absent);
inline const Error kBusy = ErrorOf(ErrorKind::Busy);
inline const Error kGone = ErrorOf(ErrorKind::Gone);
inline const Error kClosed = ErrorOf(ErrorKind::Closed);
inline const Error kSettingRefused = ErrorOf(ErrorKind::Invalid);

// An open that did not happen, for `why`.
inline std::unique_ptr<Device> Refuse(Error why, Error* error)
{
    *error = why;
    return nullptr;
}

}  // namespace serial::backend::inprocess
