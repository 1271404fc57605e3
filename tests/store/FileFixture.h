#pragma once
// Small helpers for tests that write settings files by hand.
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace storetest {

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The whole file as an object; empty when it does not parse.
inline QJsonObject ReadObject(const QString& path)
{
    return QJsonDocument::fromJson(ReadBytes(path)).object();
}

}  // namespace storetest
