// Any bytes as the machine settings file, loaded into a closed port. A load
// either fails with the port's own error, leaving the file as it was, or
// succeeds; then the settings stored from that port must load back unchanged.
#include "FuzzCheck.h"
#include "serial/ComPort.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

const QString kKeyText = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Quelt");

// The settings directory lives as long as the process.
QString SettingsFile()
{
    static QTemporaryDir directory;
    static const bool pointed = [] {
        fuzz::Require(directory.isValid(), "a temporary settings directory");
        qputenv("ZORVALT_SETTINGS_DIR", directory.path().toLocal8Bit());
        return true;
    }();
    (void)pointed;
    return directory.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.json"));
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    fuzz::Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the settings file can be written");
    fuzz::Require(file.write(bytes) == bytes.size(), "the whole input is written");
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    fuzz::Require(file.open(QIODevice::ReadOnly), "the settings file is still there");
    return file.readAll();
}

bool Load(serial::TComPort& port)
{
    try {
        port.LoadFromRegistry(kKeyText);
        return true;
    } catch (const serial::EComPort&) {
        return false;  // any other exception escapes and counts as a crash
    }
}

bool SameStoredSettings(const serial::TComPort& a, const serial::TComPort& b)
{
    return a.Port() == b.Port() && a.BaudRate() == b.BaudRate()
        && (a.BaudRate() != serial::brCustom || a.CustomBaudRate() == b.CustomBaudRate())
        && a.StopBits() == b.StopBits() && a.DataBits() == b.DataBits()
        && a.Parity().Bits == b.Parity().Bits
        && a.FlowControl().GetFlowControl() == b.FlowControl().GetFlowControl();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = SettingsFile();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    WriteFile(path, input);

    serial::TComPort loaded;
    if (!Load(loaded)) {
        fuzz::Require(ReadFile(path) == input, "a failed load leaves the file as it was");
        return 0;
    }
    fuzz::Require(loaded.BaudRate() != serial::brCustom || loaded.CustomBaudRate() > 0,
                  "a loaded custom rate is positive");

    try {
        loaded.SaveToRegistry(kKeyText);
    } catch (const serial::EComPort&) {
        fuzz::Require(false, "a file that loaded takes a store");
    }
    serial::TComPort reloaded;
    fuzz::Require(Load(reloaded), "what was stored loads");
    fuzz::Require(SameStoredSettings(loaded, reloaded), "what was stored loads unchanged");
    return 0;
}
