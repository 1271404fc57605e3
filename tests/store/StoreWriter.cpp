// Helper for the store's process tests: writes the settings key over and
// over, as another instance of the program storing would.
//   zorvalt-store-writer NAME COUNT PADDING
// Write i (0..COUNT-1) sets NAME = i, "Last" and "Mirror" = "NAME:i" and
// "Padding" = PADDING copies of one letter chosen by i, then prints i.
// Exits 1 as soon as a write fails, and 3 when its own previous write is no
// longer in the file: another instance wrote back a value it read before.
//   zorvalt-store-writer --slow NAME MS
// An instance whose one write takes long, on a file system where the lock
// file carries no kernel lock (some network and shared-folder mounts): it
// takes the store's lock, prints "locked", reads the file, waits MS, then
// writes it back with NAME = 1 and lets the lock go.
#include "serial/RegistryFile.h"
#include "tests/store/FileFixture.h"
#include "tests/store/WriterRecord.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>
#include <cstdio>

namespace {

// The lock file as QLockFile writes it, naming this process, but without
// the kernel lock it holds where it can: only the owner named counts.
bool LockWithoutKernelLock(const QString& path)
{
    QLockFile lock(path);
    if (!lock.tryLock(5000))
        return false;
    const QByteArray contents = storetest::ReadBytes(path);
    lock.unlock();
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(contents) == contents.size();
}

int WriteSlowly(const serial::RegistryFile& file, const QString& name, int ms)
{
    if (!LockWithoutKernelLock(file.LockPath()))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    QJsonObject root = storetest::ReadObject(file.FilePath());
    QThread::msleep(ms);
    QJsonObject key = root.value(storetest::kWriterKey).toObject();
    key.insert(name, 1);
    root.insert(storetest::kWriterKey, key);
    QSaveFile out(file.FilePath());
    const bool written = out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(root).toJson()) > 0 && out.commit();
    QFile::remove(file.LockPath());
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--slow")
        return WriteSlowly(serial::RegistryFile(serial::RegistryRoot::LocalMachine),
                           QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc != 4)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const long long count = QByteArray(argv[2]).toLongLong();
    const int padding = QByteArray(argv[3]).toInt();

    serial::RegistryFile file(serial::RegistryRoot::LocalMachine);
    for (long long i = 0; i < count; ++i) {
        if (i > 0 && file.Read(storetest::kWriterKey).values.value(name).toInteger(-1) != i - 1)
            return 3;
        if (!file.Write(storetest::kWriterKey, storetest::WriterRecord(name, i, padding)))
            return 1;
        std::printf("%lld\n", i);
        std::fflush(stdout);
    }
    return 0;
}
