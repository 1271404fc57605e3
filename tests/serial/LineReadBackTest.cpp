// The line a driver reads back after a set, compared with the line asked
// for. A pseudo-terminal takes every setting it keeps as given (and keeps 8
// data bits without parity whatever is asked), so a driver that disagrees
// cannot be made from one: the comparison is checked on its own here.
#include "serial/backend/TermiosReadBack.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using serial::backend::IsPseudoTerminalNumber;
using serial::backend::LineAsAsked;

// 9600 8N1 without flow control, raw.
struct termios2 Asked()
{
    struct termios2 t {};
    t.c_iflag = IGNBRK;
    t.c_cflag = CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT) | CS8;
    t.c_ispeed = t.c_ospeed = 9600;
    return t;
}

TEST(LineReadBack, EverySettingButARoundedRateMustComeBackAsAsked)
{
    const struct {
        const char* name;
        std::function<void(struct termios2&)> asked;
        std::function<void(struct termios2&)> driver;
        bool onSerialPort;
        bool onPseudoTerminal;
    } cases[] = {
        {"as asked", [](auto&) {}, [](auto&) {}, true, true},
        {"rate rounded by 1 %", [](auto&) {}, [](auto& t) { t.c_ospeed = 9696; }, true, true},
        {"rate 10 % off", [](auto&) {}, [](auto& t) { t.c_ospeed = 10560; }, false, false},
        {"rate refused", [](auto&) {}, [](auto& t) { t.c_ospeed = 0; }, false, false},
        {"7 data bits kept at 8", [](auto& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }, [](auto& t) {
             t.c_cflag = (t.c_cflag & ~CSIZE) | CS8; }, false, true},
        {"parity dropped", [](auto& t) { t.c_cflag |= PARENB; }, [](auto& t) { t.c_cflag &= ~PARENB; }, false,
         true},
        {"odd parity made even", [](auto& t) { t.c_cflag |= PARENB | PARODD; },
         [](auto& t) { t.c_cflag &= ~PARODD; }, false, true},
        {"mark parity made odd", [](auto& t) { t.c_cflag |= PARENB | PARODD | CMSPAR; },
         [](auto& t) { t.c_cflag &= ~CMSPAR; }, false, true},
        {"two stop bits made one", [](auto& t) { t.c_cflag |= CSTOPB; }, [](auto& t) { t.c_cflag &= ~CSTOPB; },
         false, false},
        {"hardware flow refused", [](auto& t) { t.c_cflag |= CRTSCTS; }, [](auto& t) { t.c_cflag &= ~CRTSCTS; },
         false, false},
        {"hardware flow added", [](auto&) {}, [](auto& t) { t.c_cflag |= CRTSCTS; }, false, false},
        {"XON/XOFF out refused", [](auto& t) { t.c_iflag |= IXON; }, [](auto& t) { t.c_iflag &= ~IXON; }, false,
         false},
        {"XON/XOFF in refused", [](auto& t) { t.c_iflag |= IXOFF; }, [](auto& t) { t.c_iflag &= ~IXOFF; }, false,
         false},
        {"other flags changed", [](auto&) {}, [](auto& t) { t.c_iflag |= IGNPAR; t.c_cflag &= ~CLOCAL; }, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct termios2 asked = Asked();
        c.asked(asked);
        struct termios2 got = asked;
        c.driver(got);
        EXPECT_EQ(LineAsAsked(asked, got, false), c.onSerialPort);
        EXPECT_EQ(LineAsAsked(asked, got, true), c.onPseudoTerminal);
    }
}

TEST(LineReadBack, PseudoTerminalsAreToldByTheirDeviceNumber)
{
    for (const unsigned major : {3u, 136u, 143u})
        EXPECT_TRUE(IsPseudoTerminalNumber(major)) << major;
    for (const unsigned major : {4u, 5u, 135u, 144u, 166u, 188u})  // ttyS, tty/console, ttyACM, ttyUSB
        EXPECT_FALSE(IsPseudoTerminalNumber(major)) << major;
}

}  // namespace
