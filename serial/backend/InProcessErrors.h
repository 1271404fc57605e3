#pragma once
// The few errors the in-process devices (loop://, replay://) answer, named
// by what happened, so that how an error is told lives in this one place.
#include "serial/backend/SerialBackend.h"

#include <cerrno>
#include <memory>

namespace serial::backend::inprocess {

inline constexpr Error kAbsent = ENOENT;
inline constexpr Error kBusy = EWOULDBLOCK;
inline constexpr Error kGone = EIO;
inline constexpr Error kClosed = EBADF;
inline constexpr Error kSettingRefused = EINVAL;

// An open that did not happen, for `why`.
inline std::unique_ptr<Device> Refuse(Error why, Error* error)
{
    *error = why;
    return nullptr;
}

}  // namespace serial::backend::inprocess
