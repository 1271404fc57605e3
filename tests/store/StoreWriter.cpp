// Helper for the store's process tests: writes the settings key over and
// over, as another instance of the program storing would.
//   zorvalt-store-writer NAME COUNT PADDING
// Write i (0..COUNT-1) sets NAME = i, "Last" and "Mirror" = "NAME:i" and
// "Padding" = PADDING copies of one letter chosen by i, then prints i.
// Exits 1 as soon as a write fails, and 3 when its own previous write is no
// longer in the file: another instance wrote back a value it read before.
#include "serial/RegistryFile.h"
#include "tests/store/WriterRecord.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
