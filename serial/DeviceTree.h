#pragma once
// Where the system's device information is read: the system's own `/`, or a
// directory laid out like it (as the platform's port files read it) so that
// tests describe and watch ports on a fake tree.
#include <QString>

namespace serial {

class DeviceTree {
public:
    // `root` "/" (or empty) is the system itself.
    explicit DeviceTree(const QString& root = QStringLiteral("/"));

    // Where `systemPath` (a device path as the system names it) lies in this tree.
    QString Path(const QString& systemPath) const;
    // What a path inside this tree is called on the system it stands for;
    // empty when the path lies outside the tree.
    QString SystemPath(const QString& path) const;
    // True when `path` (inside this tree) is a terminal device node, as the
    // serial backend tells it without opening anything. In a fake tree, whose
    // device nodes are plain files, any file counts.
    bool IsTerminalNode(const QString& path) const;

private:
    QString root_;  // without a trailing '/': empty for the system itself
};

}  // namespace serial
