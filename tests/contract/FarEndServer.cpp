/*
 * Plays the remote side of serial ports with pseudo-terminals: Run accepts a client, Serve cuts
 * its bytes into lines, and Handle carries out each line and returns the one-line reply. The slots
 * belong to the server and not to a connection, so they outlast a client. They have no lock: the
 * thread in Run works on them, and the destructor may touch them only after Run has returned. Stop
 * just sets an atomic flag, which the loops notice after at most one slice of waiting.
 */
#include "tests/contract/FarEndServer.h"

#include "tests/contract/Hex.h"

#include <arpa/inet.h>
#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace contract {
namespace {

// Every wait of the server is in slices this long, so Stop is seen.
constexpr int kSliceMs = 100;

// True also on a hang-up or error, which poll reports unasked; the read or write that follows then
// finds out. A timeout and a failed poll both give false.
bool WaitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

FarEndServer::FarEndServer(std::string linkDir, std::string namePrefix)
    : linkDir_(std::move(linkDir)), namePrefix_(std::move(namePrefix))
{
    // The address keeps port 0, so the system picks a free port, and getsockname writes the chosen
    // one back for Port().
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener_, 4) < 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        throw std::runtime_error("far end: no loopback listener");
    port_ = ntohs(address.sin_port);
}

FarEndServer::~FarEndServer()
{
    // Close looks up a slot that already exists, so it adds nothing to the map while the loop
    // walks it.
    for (auto& [slot, unused] : slots_)
        Close(slot);
    ::close(listener_);
}

void FarEndServer::Run()
{
    while (!stop_) {
        if (!WaitFor(listener_, POLLIN, kSliceMs))
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            Serve(client);
            ::close(client);
        }
    }
}

void FarEndServer::Serve(int client)
{
    std::string pending;
    while (!stop_) {
        // Complete lines are answered before more is read. After "NAME 1\nLINE" arrives, NAME is
        // handled and "LINE" stays in `pending` until its newline comes.
        const auto end = pending.find('\n');
        if (end != std::string::npos) {
            const std::string reply = Handle(pending.substr(0, end)) + "\n";
            pending.erase(0, end + 1);
            // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
            // would end the test process.
            if (::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
                return;
            continue;
        }
        if (!WaitFor(client, POLLIN, kSliceMs))
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string FarEndServer::LinkOf(int slot) const { return linkDir_ + "/com" + std::to_string(slot); }

void FarEndServer::Close(int slot)
{
    // Resetting the slot to -1 makes a second Close harmless. The link is removed even for an
    // empty slot, since symlink in FRESH fails when the name exists.
    Slot& s = slots_[slot];
    if (s.master >= 0)
        ::close(s.master);
    if (s.slave >= 0)
        ::close(s.slave);
    s = Slot{};
    ::unlink(LinkOf(slot).c_str());
}

std::string FarEndServer::Handle(const std::string& request)
{
    std::istringstream in(request);
    std::string command;
    int slot = -1;
    if (!(in >> command >> slot) || slot < 0)
        return "ERR bad request";
    const std::string name = namePrefix_ + std::to_string(slot);
    // Answered before the slot is looked up, so it works for a slot with no device.
    if (command == "NAME")
        return "OK " + name;
    if (command == "FRESH") {
        Close(slot);
        Slot s;
        // O_NOCTTY keeps the terminal from becoming the controlling one of this process.
        // Non-blocking mode leaves all waiting to poll with its limits.
        s.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (s.master < 0 || ::grantpt(s.master) < 0 || ::unlockpt(s.master) < 0)
            return "ERR no pty";
        const std::string slavePath = ::ptsname(s.master);
        s.slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // Stored before the check, so that after a failure here the next Close of the slot still
        // releases both descriptors.
        slots_[slot] = s;
        if (s.slave < 0 || ::symlink(slavePath.c_str(), LinkOf(slot).c_str()) < 0)
            return "ERR no link";
        return "OK " + name;
    }
    // A slot never used is created here with master -1 and so refused like a closed one.
    const Slot s = slots_[slot];
    if (s.master < 0)
        return "ERR no device in slot";
    if (command == "VANISH") {
        Close(slot);
        return "OK";
    }
    if (command == "SEND") {
        std::string hex;
        in >> hex;
        const std::string bytes = FromHex(hex);
        std::size_t done = 0;
        // A full terminal buffer takes the bytes piece by piece; each piece may wait up to 1 s for
        // room before the reply becomes an error.
        while (done < bytes.size() && WaitFor(s.master, POLLOUT, 1000)) {
            const ssize_t n = ::write(s.master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done == bytes.size() ? "OK" : "ERR short write";
    }
    if (command == "RECV") {
        std::size_t count = 0;
        int ms = 0;
        in >> count >> ms;
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < count) {
            // Recomputed each turn, so that data trickling in cannot stretch the whole wait beyond
            // `ms`.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitFor(s.master, POLLIN, static_cast<int>(left.count())))
                break;
            char chunk[4096];
            // Never reads past `count`; the surplus stays in the terminal for the next RECV.
            const ssize_t n = ::read(s.master, chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0)
                break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        // Fewer bytes than asked are still OK, even none, and the caller judges the length.
        return "OK " + ToHex(got);
    }
    if (command == "LINE") {
        // termios2 carries the speed as a plain number, so a rate without a constant of its own,
        // such as 56000, can be read back.
        struct termios2 tio {};
        if (::ioctl(s.slave, TCGETS2, &tio) < 0)
            return "ERR no line";
        std::ostringstream line;
        // FarEnd::Line reads the fields in this same order. 38400 with RTS/CTS gives "OK 38400 0 1
        // 0 0".
        line << "OK " << tio.c_ospeed << ' ' << ((tio.c_cflag & CSTOPB) != 0) << ' ' << ((tio.c_cflag & CRTSCTS) != 0)
             << ' ' << ((tio.c_iflag & IXON) != 0) << ' ' << ((tio.c_iflag & IXOFF) != 0);
        return line.str();
    }
    return "ERR unknown command";
}

}  // namespace contract
