#pragma once
// The registry stand-in: one JSON file per root key in the settings
// directory, mapping a key path written with backslashes
// ("Software\Quelt\ComPort") to an object of values. Writes are atomic and
// serialised by a lock file; a file that does not parse is never written.
// The directory is used only while it belongs to the user and nobody else
// can write to it, and a file that is a symbolic link is never followed.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace serial {

enum class RegistryRoot { LocalMachine, CurrentUser };

// $ZORVALT_SETTINGS_DIR, else $XDG_CONFIG_HOME/zorvalt (~/.config/zorvalt).
QString SettingsDirectory();

// A key text such as "HKEY_LOCAL_MACHINE\Software\Quelt" split at its first
// backslash into the root (HKEY_CURRENT_USER unless the first part names
// HKEY_LOCAL_MACHINE, in any case) and the path, with `subkey` appended.
struct RegistryKeyName {
    RegistryRoot root = RegistryRoot::CurrentUser;
    QString path;
};
RegistryKeyName SplitKeyText(const QString& keyText, const QString& subkey);

// A value's type follows its JSON type: a string is a string value, an
// integer 0..4294967295 a 32-bit integer value, anything else another type.
enum class RegistryType { String, DWord, Other };
RegistryType TypeOf(const QJsonValue& value);

// The value named `name`, matched without regard to case as the registry
// does; nothing when the key has no such value.
std::optional<QJsonValue> FindValue(const QJsonObject& key, const QString& name);

class RegistryFile {
public:
    explicit RegistryFile(RegistryRoot root);
    QString FilePath() const { return path_; }

    enum class State {
        Found,       // the key is there; `values` holds it
        Absent,      // no file yet, or no such key in it
        Unreadable,  // the file is there but cannot be read
        Corrupt,     // not a regular file, too large, not a JSON object, or the key is no object
        Refused,     // the directory is not the user's alone, or the file is a symbolic link
    };
    struct Key {
        State state = State::Absent;
        QJsonObject values;
    };
    // Key paths match without regard to case.
    Key Read(const QString& keyPath) const;

    // Sets `values` in the key, creating the key, the file and the directory
    // when missing, and leaves every other value and key as it is. All or
    // nothing: on false the file is as it was.
    bool Write(const QString& keyPath, const QJsonObject& values);

    // The lock file that serialises writes of every instance.
    QString LockPath() const { return path_ + QStringLiteral(".lock"); }

private:
    QString directory_;
    QString path_;
};

}  // namespace serial
