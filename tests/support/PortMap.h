#pragma once
// The one way tests put a device in the port map: COMn as a link to a
// device path or to a name with a scheme (rfc2217://..., loop://...).
#include <QDir>
#include <QFile>
#include <QString>

namespace testsupport {

// Makes `com` in `portsDir` a link to `target`, in place of any entry of
// that name. False when the link could not be made.
inline bool MapPort(const QString& portsDir, const QString& com, const QString& target)
{
    const QString entry = QDir(portsDir).filePath(com);
    QFile::remove(entry);
    return QFile::link(target, entry);
}

}  // namespace testsupport
