// Other instances storing at the same time, and a store killed part way:
// the settings file must always parse and hold whole writes only.
#include "serial/RegistryFile.h"
#include "tests/store/WriterRecord.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

using serial::RegistryFile;
using serial::RegistryRoot;

namespace {

void StartWriter(QProcess& process, const QString& name, long long count, int padding)
{
    process.start(QStringLiteral(ZORVALT_STORE_WRITER),
                  {name, QString::number(count), QString::number(padding)});
    ASSERT_TRUE(process.waitForStarted(5000)) << qPrintable(process.errorString());
}

// An instance that holds the store's lock while its write takes `ms`.
void StartSlowWriter(QProcess& process, const QString& name, int ms)
{
    process.start(QStringLiteral(ZORVALT_STORE_WRITER), {QStringLiteral("--slow"), name, QString::number(ms)});
    ASSERT_TRUE(process.waitForStarted(5000)) << qPrintable(process.errorString());
    ASSERT_TRUE(process.waitForReadyRead(5000));
    ASSERT_EQ(process.readAllStandardOutput(), "locked\n");
}

// Makes the lock look taken `seconds` ago.
void AgeLock(const RegistryFile& file, int seconds)
{
    QFile lock(file.LockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

bool Finished(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(1);
}

// The highest write a writer reported done so far.
long long LastReported(QProcess& process)
{
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    return lines.last().isEmpty() ? -1 : lines.last().toLongLong();
}

TEST(StoreReliability, InstancesStoringAtOnceLeaveOneWholeFileAndLoseNoWrite)
{
    testsupport::IsolatedEnvironment env;
    constexpr long long kWrites = 60;
    constexpr int kPadding = 4096;
    QProcess a, b;
    StartWriter(a, QStringLiteral("A"), kWrites, kPadding);
    StartWriter(b, QStringLiteral("B"), kWrites, kPadding);

    // Read while they write: every state seen must be a whole file.
    RegistryFile file(RegistryRoot::LocalMachine);
    QDeadlineTimer deadline(60000);
    int seen = 0;
    while (!(Finished(a) && Finished(b))) {
        ASSERT_FALSE(deadline.hasExpired()) << "writers did not finish";
        const RegistryFile::Key key = file.Read(storetest::kWriterKey);
        ASSERT_NE(key.state, RegistryFile::State::Corrupt);
        ASSERT_NE(key.state, RegistryFile::State::Unreadable);
        if (key.state == RegistryFile::State::Found) {
            ASSERT_TRUE(storetest::IsWholeRecord(key.values, kPadding));
            ++seen;
        }
    }
    for (QProcess* writer : {&a, &b}) {
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0);
        EXPECT_EQ(LastReported(*writer), kWrites - 1);
    }
    EXPECT_GT(seen, 0);

    // Each writer's own value holds its last write: no update was lost to
    // the other instance's read-modify-write.
    const RegistryFile::Key key = file.Read(storetest::kWriterKey);
    ASSERT_EQ(key.state, RegistryFile::State::Found);
    EXPECT_TRUE(storetest::IsWholeRecord(key.values, kPadding));
    EXPECT_EQ(key.values.value(QStringLiteral("A")).toInteger(), kWrites - 1);
    EXPECT_EQ(key.values.value(QStringLiteral("B")).toInteger(), kWrites - 1);
}

TEST(StoreReliability, AStoreKilledAtAnyMomentLeavesAWholeFile)
{
    testsupport::IsolatedEnvironment env;
    // Large writes, so that many kills land inside one.
    constexpr int kPadding = 256 * 1024;
    constexpr int kRounds = 10;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseUs(0, 20000);

    RegistryFile file(RegistryRoot::LocalMachine);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const QString name = QStringLiteral("K%1").arg(round);
        QProcess writer;
        StartWriter(writer, name, 1'000'000'000, kPadding);
        // One whole write first: the lock the killed writer of the last
        // round left behind must not stop this one.
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << "no write after a killed writer";
        QThread::usleep(pauseUs(random));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(5000));

        const long long reported = LastReported(writer);
        const RegistryFile::Key key = file.Read(storetest::kWriterKey);
        ASSERT_EQ(key.state, RegistryFile::State::Found);
        ASSERT_TRUE(storetest::IsWholeRecord(key.values, kPadding));
        // Old or new, but never older than a write the writer said was done.
        EXPECT_TRUE(key.values.value(QStringLiteral("Last")).toString().startsWith(name + u':'));
        EXPECT_GE(key.values.value(name).toInteger(), reported);
    }
}

TEST(StoreReliability, AnInstanceWritingForSecondsKeepsTheLockUntilItIsDone)
{
    testsupport::IsolatedEnvironment env;
    RegistryFile file(RegistryRoot::LocalMachine);
    QProcess slow;
    StartSlowWriter(slow, QStringLiteral("Slow"), 1000);
    // Its write began seconds ago and it is still alive: the lock is held.
    AgeLock(file, 10);

    // Waits for the slow write instead of writing under it, so neither
    // write is lost.
    EXPECT_TRUE(file.Write(storetest::kWriterKey, {{QStringLiteral("Quick"), 1}}));
    ASSERT_TRUE(slow.waitForFinished(5000));
    EXPECT_EQ(slow.exitCode(), 0);
    const RegistryFile::Key key = file.Read(storetest::kWriterKey);
    EXPECT_EQ(key.values.value(QStringLiteral("Slow")).toInteger(), 1);
    EXPECT_EQ(key.values.value(QStringLiteral("Quick")).toInteger(), 1);
}

TEST(StoreReliability, AnAbandonedLockIsTakenAtOnce)
{
    struct Case {
        const char* what;
        bool ownerKilled;
        int ageSeconds;  // of the lock file, when the owner lives on
    };
    const Case cases[] = {
        {"owner killed", true, 0},
        {"owner alive, lock older than 30 s", false, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::IsolatedEnvironment env;
        RegistryFile file(RegistryRoot::LocalMachine);
        QProcess owner;
        StartSlowWriter(owner, QStringLiteral("Owner"), 60000);
        if (c.ownerKilled) {
            owner.kill();
            ASSERT_TRUE(owner.waitForFinished(5000));
        } else {
            AgeLock(file, c.ageSeconds);
        }
        ASSERT_TRUE(QFile::exists(file.LockPath()));

        // Taken within the store's few seconds of waiting, which a lock
        // counted as held would outlast by far.
        EXPECT_TRUE(file.Write(storetest::kWriterKey, {{QStringLiteral("Next"), 1}}));
        EXPECT_EQ(file.Read(storetest::kWriterKey).values.value(QStringLiteral("Next")).toInteger(), 1);
        owner.kill();
        owner.waitForFinished(5000);
    }
}

}  // namespace
