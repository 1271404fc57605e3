#include "tools/devsim/LineReader.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace devsim {

namespace {

char ParityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB))
        return 'N';
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? 'M' : 'S';
    return (cflag & PARODD) ? 'O' : 'E';
}

int DataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

}  // namespace

std::optional<Line> ReadLine(int masterFd)
{
    // On a master, TCGETS2 answers with the slave's settings; the kernel keeps
    // c_ospeed as a number for Bnnn constants and BOTHER alike.
    struct termios2 t {};
    if (ioctl(masterFd, TCGETS2, &t) != 0)
        return std::nullopt;
    Line line;
    line.baud = static_cast<int>(t.c_ospeed);
    line.dataBits = DataBitsOf(t.c_cflag);
    line.parity = ParityOf(t.c_cflag);
    line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return line;
}

}  // namespace devsim
