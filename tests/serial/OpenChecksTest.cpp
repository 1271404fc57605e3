// What is never opened: anything but a terminal device, the console under
// any name, a port another program holds through a lock file.
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "serial/backend/SystemFiles_linux.h"
#include "tests/support/RawPty.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>

using namespace serial;
using testsupport::RawPty;

namespace {

class OpenChecks : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    QTemporaryDir fake;

    ~OpenChecks() override { backend::SetSystemFiles({}); }

    void Link(const QString& com, const QString& target) { ASSERT_TRUE(env.MapPort(com, target)); }
    void Write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // "136:5" for /dev/pts/5.
    static QByteArray NumbersOf(const QString& path)
    {
        struct stat st {};
        ::stat(path.toLocal8Bit().constData(), &st);
        return QByteArray::number(major(st.st_rdev)) + ':' + QByteArray::number(minor(st.st_rdev));
    }
    static bool Opens(const QString& name, serial::backend::Error* error)
    {
        *error = {};
        return OpenNamedDevice(name, error) != nullptr;
    }
    // Opens on a thread of its own: an open that hangs is freed by `release`
    // and gives nothing, so the test fails instead of hanging.
    static std::optional<bool> OpensInTime(const QString& name, serial::backend::Error* error, const std::function<void()>& release)
    {
        std::packaged_task<bool()> open([&] { return Opens(name, error); });
        auto opened = open.get_future();
        std::thread opener(std::move(open));
        const bool inTime = opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!inTime)
            release();
        opener.join();
        return inTime ? std::optional(opened.get()) : std::nullopt;
    }
    // Lock files go to a directory of the test's own, never the system's.
    QString LockFileFor(const RawPty& pty)
    {
        backend::SystemFiles files;
        files.lockDirectories = {fake.path().toStdString()};
        backend::SetSystemFiles(files);
        QString lockName = pty.SlavePath().mid(5);  // /dev/pts/3 -> LCK..pts_3
        lockName.replace('/', '_');
        return fake.path() + "/LCK.." + lockName;
    }
};

TEST_F(OpenChecks, AFifoWithABlockedWriterIsNeverOpened)
{
    const QString fifo = env.PortsDir() + "/COM3";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    std::atomic<bool> released{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);  // blocks until someone reads
        released = true;
        if (fd >= 0) {
            [[maybe_unused]] auto n = ::write(fd, "data", 4);
            ::close(fd);
        }
    });

    serial::backend::Error error;
    EXPECT_FALSE(Opens("COM3", &error));
    EXPECT_EQ(error.code, ENOTTY);
    EXPECT_FALSE(PortPresent("COM3"));
    SerialLink link;
    link.OpenDevice("COM3");
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(ListPresentPorts().contains("COM3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(released.load()) << "an open attempt released the FIFO's writer";

    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(reader);
}

TEST_F(OpenChecks, TheConsoleIsKnownByItsDeviceNumberUnderAnyName)
{
    RawPty pty(env.PortsDir(), "COM1");
    Link("COM2", pty.SlavePath());  // a second name for the same device
    backend::SystemFiles files;
    files.consoles = (fake.path() + "/consoles").toStdString();
    Write(fake.path() + "/consoles", "pts -W- (EC p a)    " + NumbersOf(pty.SlavePath()) + "\n");
    backend::SetSystemFiles(files);
    for (const char* name : {"COM1", "COM2"}) {
        SCOPED_TRACE(name);
        serial::backend::Error error;
        EXPECT_FALSE(Opens(name, &error));
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_FALSE(PortPresent(name));
    }
    EXPECT_TRUE(IsSystemConsole(pty.SlavePath()));
    EXPECT_TRUE(ListPresentPorts().isEmpty());

    // Where the system does not say, the usual console devices stay refused.
    files.consoles = (fake.path() + "/none").toStdString();
    files.sys = (fake.path() + "/none").toStdString();
    backend::SetSystemFiles(files);
    EXPECT_FALSE(IsSystemConsole(pty.SlavePath()));
    if (QFile::exists("/dev/ttyS0")) {
        EXPECT_TRUE(IsSystemConsole("/dev/ttyS0"));
    }
    EXPECT_TRUE(PortPresent("COM1"));
}

TEST_F(OpenChecks, ADeviceNodeWithTheConsolesNumbersIsRefused)
{
    const QString node = fake.path() + "/not-a-console";
    if (::mknod(node.toLocal8Bit().constData(), S_IFCHR | 0600, makedev(5, 1)) < 0)
        GTEST_SKIP() << "creating device nodes needs root";
    Link("COM4", node);
    serial::backend::Error error;
    EXPECT_FALSE(Opens("COM4", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(PortPresent("COM4"));
    EXPECT_TRUE(IsSystemConsole(node));
}

TEST_F(OpenChecks, APortHeldThroughALiveLockFileIsBusy)
{
    RawPty pty(env.PortsDir(), "COM1");
    const QString lock = LockFileFor(pty);

    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);

    struct Case {
        const char* what;
        QByteArray content;
        bool busy;
    };
    const Case cases[] = {
        {"live owner", QByteArray::number(::getppid()).rightJustified(10) + "\n", true},
        {"dead owner", QByteArray::number(dead).rightJustified(10) + "\n", false},
        {"no pid at all", "garbage\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(lock, c.content);
        serial::backend::Error error;
        EXPECT_EQ(Opens("COM1", &error), !c.busy);
        EXPECT_EQ(error.code, c.busy ? EWOULDBLOCK : 0);
        EXPECT_EQ(PortPresent("COM1"), !c.busy);
    }
}

// Anyone may write to the lock directory. An entry that is not a plain file
// names no owner, like one without a process id: it never holds the port,
// and looking at it neither hangs nor reads without end.
TEST_F(OpenChecks, ALockEntryThatIsNoPlainFileNamesNoOwner)
{
    RawPty pty(env.PortsDir(), "COM1");
    const QByteArray lock = LockFileFor(pty).toLocal8Bit();
    const QString liveOwner = fake.path() + "/owner";
    Write(liveOwner, QByteArray::number(::getppid()).rightJustified(10) + "\n");

    struct Case {
        const char* what;
        std::function<bool()> make;
    };
    // In this order, and each failure ends the test: the endless file is only
    // looked at once a link is known not to be followed.
    const Case cases[] = {
        {"a FIFO nobody writes to", [&] { return ::mkfifo(lock.constData(), 0600) == 0; }},
        {"a link to a file naming a live owner",
         [&] { return ::symlink(liveOwner.toLocal8Bit().constData(), lock.constData()) == 0; }},
        {"a link to an endless file", [&] { return ::symlink("/dev/zero", lock.constData()) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(lock.constData());
        ASSERT_TRUE(c.make());
        serial::backend::Error error;
        // A reader stuck in the FIFO's open is let go by a writer that comes and goes.
        const auto opened = OpensInTime("COM1", &error, [&] {
            const int writer = ::open(lock.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        });
        ASSERT_TRUE(opened.has_value()) << "looking at the lock file did not end";
        ASSERT_TRUE(*opened);
        ASSERT_EQ(error.code, 0);
    }
}

}  // namespace
