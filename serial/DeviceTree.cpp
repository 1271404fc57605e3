/*
 * Translates device paths between the system's names and a tree rooted elsewhere by adding or
 * cutting one prefix, which is empty for the system itself.
 */
#include "serial/DeviceTree.h"

#include "serial/backend/SerialBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace serial {

DeviceTree::DeviceTree(const QString& root)
    : root_(QDir::cleanPath(root))
{
    if (root_ == QStringLiteral("/") || root_ == QStringLiteral("."))
        root_.clear();
}

QString DeviceTree::Path(const QString& systemPath) const { return root_ + systemPath; }

QString DeviceTree::SystemPath(const QString& path) const
{
    if (root_.isEmpty())
        return path;
    // The added '/' keeps siblings out: with root /tmp/t, /tmp/tty/x is not inside.
    if (!path.startsWith(root_ + QLatin1Char('/')))
        return {};
    return path.mid(root_.size());
}

bool DeviceTree::IsTerminalNode(const QString& path) const
{
    if (!root_.isEmpty())
        return QFileInfo(path).isFile();
    return backend::IsSerialDevice(QFile::encodeName(path).toStdString());
}

}  // namespace serial
