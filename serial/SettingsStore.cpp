// Storing the port's basic settings under a registry key and loading them
// back.
#include "serial/ComPort.h"
#include "serial/RegistryFile.h"
#include "serial/SettingTexts.h"

#include <climits>

namespace serial {
namespace {

const QString kPort = QStringLiteral("Port");
const QString kBaudRate = QStringLiteral("BaudRate");
const QString kCustomBaudRate = QStringLiteral("CustomBaudRate");
const QString kStopBits = QStringLiteral("StopBits");
const QString kDataBits = QStringLiteral("DataBits");
const QString kParity = QStringLiteral("Parity");
const QString kFlowControl = QStringLiteral("FlowControl");

EComPort LoadFailed() { return EComPort(QStringLiteral("Failed to load settings")); }

// The values of the key as loading finds them. The key is created when
// missing; when it can be neither read nor created every value is missing.
// A file that does not parse, or one the store does not trust, fails the
// load before anything is set.
QJsonObject OpenKeyForLoad(const QString& keyText, const QString& subkey)
{
    const RegistryKeyName name = SplitKeyText(keyText, subkey);
    RegistryFile file(name.root);
    const RegistryFile::Key key = file.Read(name.path);
    switch (key.state) {
    case RegistryFile::State::Found:
        return key.values;
    case RegistryFile::State::Absent:
        file.Write(name.path, {});  // where it cannot be created, nothing is lost
        return {};
    case RegistryFile::State::Unreadable:
        return {};
    case RegistryFile::State::Corrupt:
    case RegistryFile::State::Refused:
        break;
    }
    throw LoadFailed();
}

// A text value; nothing when missing. A value of another type fails.
std::optional<QString> ReadText(const QJsonObject& key, const QString& name)
{
    const std::optional<QJsonValue> value = FindValue(key, name);
    if (!value)
        return std::nullopt;
    if (TypeOf(*value) != RegistryType::String)
        throw LoadFailed();
    return value->toString();
}

// The position of the text read in `texts`, ignoring case; `fallback` when
// the value is missing or matches none.
template <typename Enum>
Enum ReadChoice(const QJsonObject& key, const QString& name, const QStringList& texts, Enum fallback)
{
    const std::optional<QString> text = ReadText(key, name);
    if (!text)
        return fallback;
    for (qsizetype at = 0; at < texts.size(); ++at) {
        if (texts[at].compare(*text, Qt::CaseInsensitive) == 0)
            return static_cast<Enum>(at);
    }
    return fallback;
}

// A rate must be a positive int: a 32-bit value of 0 or above INT_MAX is
// refused instead of becoming a rate no device can run at.
int ReadCustomRate(const QJsonObject& key)
{
    const std::optional<QJsonValue> value = FindValue(key, kCustomBaudRate);
    if (!value || TypeOf(*value) != RegistryType::DWord)
        throw LoadFailed();
    const qint64 rate = value->toInteger();
    if (rate < 1 || rate > INT_MAX)
        throw LoadFailed();
    return static_cast<int>(rate);
}

// Sets each setting right after reading it, so a failure keeps those
// already set.
void LoadSettings(TComPort& port, const QJsonObject& key)
{
    port.SetPort(ReadText(key, kPort).value_or(QString()));
    port.SetBaudRate(ReadChoice(key, kBaudRate, kBaudRateTexts, br9600));
    if (port.BaudRate() == brCustom)
        port.SetCustomBaudRate(ReadCustomRate(key));
    port.SetStopBits(ReadChoice(key, kStopBits, kStopBitsTexts, sbOneStopBit));
    port.SetDataBits(ReadChoice(key, kDataBits, kDataBitsTexts, dbEight));
    TComParity parity = port.Parity();
    parity.Bits = ReadChoice(key, kParity, kParityTexts, prNone);
    port.SetParity(parity);
    TComFlowControl flow = port.FlowControl();
    flow.SetFlowControl(ReadChoice(key, kFlowControl, kFlowControlTexts, fcCustom));
    port.SetFlowControl(flow);
}

}  // namespace

void TComPort::SaveToRegistry(const QString& keyText)
{
    QJsonObject values{
        {kPort, Port()},
        {kBaudRate, kBaudRateTexts.at(BaudRate())},
        {kStopBits, kStopBitsTexts.at(StopBits())},
        {kDataBits, kDataBitsTexts.at(DataBits())},
        {kParity, kParityTexts.at(Parity().Bits)},
        {kFlowControl, kFlowControlTexts.at(FlowControl().GetFlowControl())},
    };
    // An earlier store's custom rate stays in the key when this one has none.
    if (BaudRate() == brCustom)
        values.insert(kCustomBaudRate, qint64(quint32(CustomBaudRate())));

    const RegistryKeyName name = SplitKeyText(keyText, Name());
    if (!RegistryFile(name.root).Write(name.path, values))
        throw EComPort(QStringLiteral("Failed to store settings"));
}

void TComPort::LoadFromRegistry(const QString& keyText)
{
    BeginUpdate();
    bool failed = false;
    try {
        LoadSettings(*this, OpenKeyForLoad(keyText, Name()));
    } catch (const std::exception&) {
        failed = true;
    }
    // Ended on every path: an open port gets what was set, even after a failure.
    try {
        EndUpdate();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed)
        throw LoadFailed();
}

}  // namespace serial
