/*
 * Builds the port name list once, on the first call.
 */
#include "SearchedPorts.h"

#include <QStringList>

namespace probes {
namespace {

constexpr int kLastPortNumber = 16;

}  // namespace

std::span<const QString> SearchedComPorts()
{
    // Static because the returned span points into this list.
    static const QStringList ports = [] {
        QStringList names;
        for (int n = 1; n <= kLastPortNumber; ++n)
            names << QStringLiteral("COM%1").arg(n);
        return names;
    }();
    return ports;
}

}  // namespace probes
