#pragma once
// Winsock, started once for the program's sockets and name lookups, and its
// sockets kept in the int the neutral headers hold a descriptor in. A
// socket is a kernel handle, and 64-bit Windows keeps handles within 32
// bits so that 32- and 64-bit programs can share them: truncating one to an
// int and sign-extending it back is the conversion Windows documents.
#include <winsock2.h>

#include <cstdint>

namespace serial::backend {

// 0 once Winsock is started, else WSAStartup's error. Never cleaned up: a
// lookup may still run on its own thread when the program ends.
inline int WinsockStarted()
{
    static const int result = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return result;
}

inline SOCKET SocketOf(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }
inline int DescriptorOf(SOCKET s) { return static_cast<int>(static_cast<std::intptr_t>(s)); }

}  // namespace serial::backend
