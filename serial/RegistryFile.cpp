#include "serial/RegistryFile.h"

#include "serial/backend/ConfigDirectory.h"
#include "serial/backend/UserIdentity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace serial {
namespace {

// Another instance holds the lock only for one small write. A lock left by
// a killed one is taken over at once when it names its dead owner; one whose
// owner still runs (or was killed before it wrote its id) only once it is
// kLockStaleMs old, far beyond any write, so a slow writer keeps it even
// where the file system gives the lock file no kernel lock.
constexpr int kLockWaitMs = 5000;
constexpr int kLockStaleMs = 30000;
// A lock file that names no owner was left by an instance killed while it
// created it; creating one takes far less than this.
constexpr qint64 kOwnerlessLockMs = 2000;
// Far above any settings file; keeps a stray huge file from eating memory.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
constexpr double kMaxDWord = 4294967295.0;

std::optional<QString> FindName(const QJsonObject& object, const QString& name)
{
    if (object.contains(name))
        return name;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return std::nullopt;
}

struct Document {
    RegistryFile::State state = RegistryFile::State::Absent;
    QJsonObject root;
};

// The whole file as an object. Only a regular file is ever opened, so a
// FIFO or a device under the file's name cannot block us, and a link is
// never followed: a write would replace whatever it points at.
Document ReadDocument(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return {RegistryFile::State::Refused, {}};
    if (!info.exists())
        return {RegistryFile::State::Absent, {}};
    if (!info.isFile() || info.size() > kMaxFileSize)
        return {RegistryFile::State::Corrupt, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {RegistryFile::State::Unreadable, {}};
    // Read what is there, one byte past the limit to see a file that grew;
    // asking for the whole limit would allocate it on every load. The size is
    // the opened file's: a store may have renamed a new one in since the look.
    const QByteArray bytes = file.read(std::min<qint64>(file.size(), kMaxFileSize) + 1);
    if (file.error() != QFileDevice::NoError)
        return {RegistryFile::State::Unreadable, {}};
    if (bytes.size() > kMaxFileSize)
        return {RegistryFile::State::Corrupt, {}};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {RegistryFile::State::Corrupt, {}};
    return {RegistryFile::State::Found, doc.object()};
}

// The directory is trusted only while it is the user's alone: where others
// can write, they could swap the file or plant a link between check and use.
bool OthersCanChange(const QFileInfo& directory)
{
    return !backend::OwnedByCurrentUser(directory)
        || (directory.permissions() & (QFile::WriteGroup | QFile::WriteOther));
}

// Created private to the user; an existing directory is left as it is.
bool EnsureDirectory(const QString& directory)
{
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Another instance may have created it meanwhile.
    return QDir().mkdir(directory, ownerOnly) || QFileInfo(directory).isDir();
}

// The new file is made beside the old one under a fresh name and renamed
// over it, which replaces a link rather than following it; only the save's
// open would follow one, and the caller has just found none in a directory
// nobody else can write to.
bool WriteDocument(const QString& path, const QJsonObject& root)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!out.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        out.cancelWriting();
        return false;
    }
    out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return out.commit();
}

}  // namespace

QString SettingsDirectory()
{
    const QString own = qEnvironmentVariable("ZORVALT_SETTINGS_DIR");
    if (!own.isEmpty())
        return own;
    return backend::ConfigDirectory();
}

RegistryKeyName SplitKeyText(const QString& keyText, const QString& subkey)
{
    const qsizetype slash = keyText.indexOf(QLatin1Char('\\'));
    const QString rootName = slash < 0 ? QString() : keyText.left(slash);
    RegistryKeyName key;
    key.root = rootName.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0
        ? RegistryRoot::LocalMachine
        : RegistryRoot::CurrentUser;
    key.path = keyText.mid(slash + 1);
    if (!key.path.isEmpty() && !key.path.endsWith(QLatin1Char('\\')))
        key.path += QLatin1Char('\\');
    key.path += subkey;
    return key;
}

RegistryType TypeOf(const QJsonValue& value)
{
    if (value.isString())
        return RegistryType::String;
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number >= 0 && number <= kMaxDWord && std::floor(number) == number)
            return RegistryType::DWord;
    }
    return RegistryType::Other;
}

std::optional<QJsonValue> FindValue(const QJsonObject& key, const QString& name)
{
    const std::optional<QString> found = FindName(key, name);
    if (!found)
        return std::nullopt;
    return key.value(*found);
}

RegistryFile::RegistryFile(RegistryRoot root)
    : directory_(SettingsDirectory())
{
    path_ = directory_ + (root == RegistryRoot::LocalMachine
                              ? QStringLiteral("/HKEY_LOCAL_MACHINE.json")
                              : QStringLiteral("/HKEY_CURRENT_USER.json"));
}

RegistryFile::Key RegistryFile::Read(const QString& keyPath) const
{
    const QFileInfo directory(directory_);
    if (directory.isDir() && OthersCanChange(directory))
        return {State::Refused, {}};
    const Document doc = ReadDocument(path_);
    if (doc.state != State::Found)
        return {doc.state, {}};
    const std::optional<QString> name = FindName(doc.root, keyPath);
    if (!name)
        return {State::Absent, {}};
    const QJsonValue key = doc.root.value(*name);
    if (!key.isObject())
        return {State::Corrupt, {}};
    return {State::Found, key.toObject()};
}

namespace {

bool TakeLock(QLockFile& lock, const QString& path)
{
    if (lock.tryLock(kLockWaitMs))
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    const QDateTime made = QFileInfo(path).lastModified();
    if (lock.error() != QLockFile::LockFailedError || lock.getLockInfo(&pid, &host, &application) || !made.isValid()
        || made.msecsTo(QDateTime::currentDateTime()) < kOwnerlessLockMs)
        return false;
    lock.removeStaleLockFile();
    return lock.tryLock(kLockWaitMs);
}

}  // namespace

bool RegistryFile::Write(const QString& keyPath, const QJsonObject& values)
{
    if (!EnsureDirectory(directory_) || OthersCanChange(QFileInfo(directory_)))
        return false;
    QLockFile lock(LockPath());
    lock.setStaleLockTime(kLockStaleMs);
    if (!TakeLock(lock, LockPath()))
        return false;

    // Read again under the lock, so a write of another instance is kept, and
    // right before the save, which would write through a link found here.
    const Document doc = ReadDocument(path_);
    if (doc.state != State::Found && doc.state != State::Absent)
        return false;
    QJsonObject root = doc.root;
    const QString name = FindName(root, keyPath).value_or(keyPath);
    const QJsonValue existing = root.value(name);
    if (!existing.isUndefined() && !existing.isObject())
        return false;

    QJsonObject key = existing.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        while (const std::optional<QString> old = FindName(key, it.key()))
            key.remove(*old);
        key.insert(it.key(), it.value());
    }
    root.insert(name, key);
    if (doc.state == State::Found && root == doc.root)
        return true;
    return WriteDocument(path_, root);
}

}  // namespace serial
