#pragma once
// The platform's half of TcpConnection::Connect (TcpConnection.cpp): what
// the system's sockets need first, and the connect itself.
#include "serial/backend/NameLookup.h"

#include <chrono>
#include <vector>

namespace serial::backend {

// Readies the system's sockets (once): 0, or the error number.
int StartSockets();
// A socket connected to the first of `addresses` that answers before
// `deadline` (StaggeredConnect.h), or -1 with *failure.
int ConnectToFirst(const std::vector<SocketAddress>& addresses, std::chrono::steady_clock::time_point deadline,
                   int* failure);

}  // namespace serial::backend
