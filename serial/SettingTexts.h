#pragma once
// The texts of the port's enumerated settings, as the settings dialog shows
// them and the settings store keeps them. Each list follows its enumeration,
// so a text's position is the enumerated value.
#include <QStringList>

namespace serial {

inline const QStringList kBaudRateTexts = {
    QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),    QStringLiteral("600"),
    QStringLiteral("1200"),   QStringLiteral("2400"),   QStringLiteral("4800"),   QStringLiteral("9600"),
    QStringLiteral("14400"),  QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
    QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000"),
};
inline const QStringList kDataBitsTexts = {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                           QStringLiteral("8")};
inline const QStringList kStopBitsTexts = {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
inline const QStringList kParityTexts = {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                         QStringLiteral("Mark"), QStringLiteral("Space")};
inline const QStringList kFlowControlTexts = {QStringLiteral("Hardware"), QStringLiteral("Software"),
                                              QStringLiteral("None"), QStringLiteral("Custom")};

}  // namespace serial
