// The registry file: key texts, value types, merging writes, and files that
// must never be overwritten.
#include "serial/RegistryFile.h"
#include "tests/store/FileFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using serial::RegistryFile;
using serial::RegistryRoot;
using serial::RegistryType;
using storetest::ReadBytes;
using storetest::ReadObject;
using storetest::WriteBytes;

namespace {

// Each doubled backslash is one in the key itself. In the JSON texts below it is doubled again, by
// JSON's own escaping.
const QString kKey = QStringLiteral("Software\\Quelt\\ComPort");

QString LocalMachineFile(const testsupport::IsolatedEnvironment& env)
{
    // The file name is the root's name, so each root has a file of its own in the settings folder.
    return env.SettingsDir() + QStringLiteral("/HKEY_LOCAL_MACHINE.json");
}

TEST(RegistryKeyText, SplitsAtFirstBackslashAndAppendsTheSubkey)
{
    struct Case {
        const char* text;
        RegistryRoot root;
        const char* path;
    };
    // A known root name before the first backslash is cut off, whatever its case, and a trailing
    // backslash does not lead to a doubled one. HKEY_USERS lands in the current user's root. A
    // text without a root, like "Software", is kept whole as the path under that same root.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Quelt", RegistryRoot::LocalMachine, "Software\\Quelt\\ComPort"},
        {"hkey_Local_Machine\\Software\\Quelt\\", RegistryRoot::LocalMachine, "Software\\Quelt\\ComPort"},
        {"HKEY_CURRENT_USER\\A\\B", RegistryRoot::CurrentUser, "A\\B\\ComPort"},
        {"HKEY_USERS\\A", RegistryRoot::CurrentUser, "A\\ComPort"},
        {"Software", RegistryRoot::CurrentUser, "Software\\ComPort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const serial::RegistryKeyName key = serial::SplitKeyText(QString::fromUtf8(c.text), QStringLiteral("ComPort"));
        EXPECT_EQ(key.root, c.root);
        EXPECT_EQ(key.path.toStdString(), c.path);
    }
}

TEST(RegistryValueType, FollowsTheJsonType)
{
    struct Case {
        const char* json;
        RegistryType type;
    };
    // DWord covers whole numbers from 0 to 4294967295, which is 2^32 - 1. One more, a negative
    // number or a fraction is Other, and so are booleans, null, arrays and objects.
    const Case cases[] = {
        {"\"COM1\"", RegistryType::String}, {"\"\"", RegistryType::String},
        {"0", RegistryType::DWord},         {"4294967295", RegistryType::DWord},
        {"4294967296", RegistryType::Other}, {"-1", RegistryType::Other},
        {"1.5", RegistryType::Other},       {"true", RegistryType::Other},
        {"null", RegistryType::Other},      {"[9600]", RegistryType::Other},
        {"{}", RegistryType::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Wrapped in an object because a Qt JSON document has an object or an array at its top,
        // not a bare value.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("{\"v\":") + c.json + "}");
        ASSERT_TRUE(doc.isObject());
        EXPECT_EQ(serial::TypeOf(doc.object().value(QStringLiteral("v"))), c.type);
    }
}

TEST(RegistryFile, ReadsAKeyWithoutRegardToCase)
{
    testsupport::IsolatedEnvironment env;
    RegistryFile file(RegistryRoot::LocalMachine);
    // No file yet means Absent, which is kept apart from Corrupt: the first allows a write, the
    // second forbids it.
    EXPECT_EQ(file.Read(kKey).state, RegistryFile::State::Absent);

    // The stored key and its value name are both spelled differently from what is asked for, so
    // each lookup has to ignore case.
    WriteBytes(LocalMachineFile(env), R"({"software\\QUELT\\comport": {"port": "COM4"}, "Other": {}})");
    const RegistryFile::Key key = file.Read(kKey);
    ASSERT_EQ(key.state, RegistryFile::State::Found);
    EXPECT_EQ(serial::FindValue(key.values, QStringLiteral("Port")), QJsonValue(QStringLiteral("COM4")));
    EXPECT_FALSE(serial::FindValue(key.values, QStringLiteral("BaudRate")).has_value());
    EXPECT_EQ(file.Read(QStringLiteral("Software\\Nothing")).state, RegistryFile::State::Absent);
}

TEST(RegistryFile, CreatesAPrivateDirectoryAndFile)
{
    QTemporaryDir base;
    testsupport::IsolatedEnvironment env;
    const QString dir = base.path() + QStringLiteral("/config/zorvalt");
    // Neither "config" nor "zorvalt" exists yet, so the write has to create two levels. The
    // variable is set before the file object is made and after the environment, whose own settings
    // folder it replaces.
    qputenv("ZORVALT_SETTINGS_DIR", dir.toLocal8Bit());

    RegistryFile file(RegistryRoot::CurrentUser);
    ASSERT_TRUE(file.Write(kKey, {{QStringLiteral("Port"), QStringLiteral("COM2")}}));

    EXPECT_EQ(file.FilePath(), dir + QStringLiteral("/HKEY_CURRENT_USER.json"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    // The mask leaves only the permission bits: the folder and the file must be open to their
    // owner and to nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(file.FilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadObject(file.FilePath()),
              QJsonObject({{kKey, QJsonObject{{QStringLiteral("Port"), QStringLiteral("COM2")}}}}));
}

TEST(RegistryFile, WriteReplacesOnlyItsValuesAndKeepsEverythingElse)
{
    testsupport::IsolatedEnvironment env;
    // The key holds "port" and "PORT" side by side. Writing "Port" must replace both with one
    // entry, while the key keeps its stored spelling and CustomBaudRate, the other key and the
    // note survive.
    WriteBytes(LocalMachineFile(env), R"({
        "SOFTWARE\\Quelt\\ComPort": {"port": "COM9", "PORT": "COM8", "CustomBaudRate": 12345},
        "Software\\Other": {"List": [1, 2]},
        "Note": "kept as it is"
    })");

    RegistryFile file(RegistryRoot::LocalMachine);
    ASSERT_TRUE(file.Write(kKey, {{QStringLiteral("Port"), QStringLiteral("COM1")},
                                  {QStringLiteral("BaudRate"), QStringLiteral("9600")}}));

    const QJsonObject expected{
        {QStringLiteral("SOFTWARE\\Quelt\\ComPort"),
         QJsonObject{{QStringLiteral("Port"), QStringLiteral("COM1")},
                     {QStringLiteral("BaudRate"), QStringLiteral("9600")},
                     {QStringLiteral("CustomBaudRate"), 12345}}},
        {QStringLiteral("Software\\Other"), QJsonObject{{QStringLiteral("List"), QJsonArray{1, 2}}}},
        {QStringLiteral("Note"), QStringLiteral("kept as it is")},
    };
    // Compares parsed objects, so the order of entries and the white space in the file do not
    // matter.
    EXPECT_EQ(ReadObject(file.FilePath()), expected);
    // An empty write only makes sure the key exists.
    ASSERT_TRUE(file.Write(QStringLiteral("Software\\New"), {}));
    // The new key is found although it has no values, and adding it leaves the earlier key as it
    // was.
    EXPECT_EQ(file.Read(QStringLiteral("Software\\New")).state, RegistryFile::State::Found);
    EXPECT_EQ(file.Read(kKey).values, expected.value(QStringLiteral("SOFTWARE\\Quelt\\ComPort")).toObject());
}

TEST(RegistryFile, NeverOverwritesAFileThatDoesNotParse)
{
    // Some of these are valid JSON of the wrong shape: an array at the top, or a key that holds a
    // string. They count as corrupt as well, and so does an empty file, unlike a missing one.
    const QByteArray contents[] = {
        "not json at all",
        "",
        "{\"Software\\\\Quelt\\\\ComPort\": {\"Port\": \"COM1\"",  // cut short
        "[\"Port\", \"COM1\"]",
        "{\"Software\\\\Quelt\\\\ComPort\": \"COM1\"}",            // the key is no object
        "\xEF\xBB\xBF\xFF\xFE garbage",
    };
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        // A fresh environment for each content, so that no file is left over from the round
        // before.
        testsupport::IsolatedEnvironment env;
        const QString path = LocalMachineFile(env);
        WriteBytes(path, content);
        RegistryFile file(RegistryRoot::LocalMachine);

        EXPECT_EQ(file.Read(kKey).state, RegistryFile::State::Corrupt);
        EXPECT_FALSE(file.Write(kKey, {{QStringLiteral("Port"), QStringLiteral("COM2")}}));
        // Even a write without values, which would only create the key, is refused. The byte
        // comparison below proves that the file was not rewritten in any form.
        EXPECT_FALSE(file.Write(kKey, {}));
        EXPECT_EQ(ReadBytes(path), content);
    }
}

TEST(RegistryFile, RefusesWhatIsNotAnOrdinaryFile)
{
    testsupport::IsolatedEnvironment env;
    const QString path = LocalMachineFile(env);
    RegistryFile file(RegistryRoot::LocalMachine);

    // A FIFO would block a reader for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(file.Read(kKey).state, RegistryFile::State::Corrupt);
    EXPECT_FALSE(file.Write(kKey, {}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // A write that put a new file in place by renaming would have replaced the FIFO, so its type
    // is checked as well as the refusal.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // All three cases use the same path, so each has to clear it for the next.
    ASSERT_TRUE(QFile::remove(path));

    ASSERT_TRUE(QDir().mkdir(path));
    // A folder at the file's path is reported as Corrupt rather than Absent, so the write below is
    // refused and the folder stays.
    EXPECT_EQ(file.Read(kKey).state, RegistryFile::State::Corrupt);
    EXPECT_FALSE(file.Write(kKey, {}));
    EXPECT_TRUE(QFileInfo(path).isDir());
    ASSERT_TRUE(QDir().rmdir(path));

    // Far too large to be ours: left alone rather than read into memory.
    QFile huge(path);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Starts with a valid "{}" and is then stretched to 67108864 bytes.
    ASSERT_TRUE(huge.write("{}") == 2 && huge.resize(64 * 1024 * 1024));
    huge.close();
    EXPECT_EQ(file.Read(kKey).state, RegistryFile::State::Corrupt);
    EXPECT_FALSE(file.Write(kKey, {}));
    // The full size is still there, so the refused write neither cut the file short nor replaced
    // it.
    EXPECT_EQ(QFileInfo(path).size(), 64 * 1024 * 1024);
}

TEST(RegistryFile, WriteFailsWhereTheDirectoryCannotBeMade)
{
    testsupport::IsolatedEnvironment env;
    // A plain file stands where a parent folder is needed. Creating a folder below it fails for
    // every user, even root, which taking away permissions would not ensure.
    const QString blocker = env.SettingsDir() + QStringLiteral("/plain-file");
    WriteBytes(blocker, "x");
    qputenv("ZORVALT_SETTINGS_DIR", (blocker + QStringLiteral("/zorvalt")).toLocal8Bit());

    RegistryFile file(RegistryRoot::LocalMachine);
    EXPECT_FALSE(file.Write(kKey, {{QStringLiteral("Port"), QStringLiteral("COM1")}}));
    // Nothing can exist at that path, so reading reports Absent and not Corrupt, although writing
    // is impossible.
    EXPECT_EQ(file.Read(kKey).state, RegistryFile::State::Absent);
    EXPECT_EQ(ReadBytes(blocker), QByteArray("x"));
}

}  // namespace
