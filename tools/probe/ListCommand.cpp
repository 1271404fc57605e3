/*
 * Writes one result for each present port, padding the names so that the descriptions form a
 * column.
 */
#include "tools/probe/ListCommand.h"

#include "serial/PortDescriptions.h"
#include "serial/PortNames.h"
#include "tools/probe/Output.h"

#include <algorithm>

namespace probecli {

ExitCode ListPorts(Output& out, const serial::DeviceTree& tree)
{
    const QStringList ports = serial::ListPresentPorts(tree);
    qsizetype widest = 0;
    for (const QString& name : ports)
        widest = std::max(widest, name.size());
    // The description's further lines (a stable name) line up under its first.
    const QString indent(widest + 2, QLatin1Char(' '));
    for (const QString& name : ports) {
        const QString description = serial::PortListDescription(name, tree);
        QString forPeople = name.leftJustified(widest + 2) + description;
        // With names of 4 and 7 characters, widest is 7, so descriptions start after 9 characters
        // and their further lines get 9 spaces. The record below keeps the description without
        // this indent.
        forPeople.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        out.Result(forPeople, {{QStringLiteral("port"), name}, {QStringLiteral("description"), description}});
    }
    return ports.isEmpty() ? ExitCode::NothingFound : ExitCode::Found;
}

}  // namespace probecli
