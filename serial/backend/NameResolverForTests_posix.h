#pragma once
// For tests only: the call that asks the name service, so a test can stand
// in a name server that is slow, never answers or answers what it likes.
#include "serial/backend/NameLookup.h"

namespace serial::backend {

// 0 and the addresses, or getaddrinfo's error (EAI_AGAIN for a name server
// that did not answer in time).
using NameResolver = int (*)(const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out);

// nullptr gives the system's getaddrinfo back.
void SetNameResolverForTests(NameResolver resolver);

}  // namespace serial::backend
