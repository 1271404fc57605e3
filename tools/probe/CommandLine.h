#pragma once
// The command line of zorvalt-probe: the command, its operands and options.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace probecli {

enum class Command { List, Search };
enum class SearchKind { Pos, Text };
enum class OutputStyle { People, Json };

struct Invocation {
    Command command = Command::List;
    SearchKind kind = SearchKind::Pos;
    QStringList ports;       // empty: the ports the window's search walks
    std::vector<int> rates;  // empty: the probe's own search rates
    OutputStyle style = OutputStyle::People;
};

// What the arguments ask for: help, a command, or a usage error.
struct ParsedCommandLine {
    bool help = false;
    std::optional<Invocation> invocation;
    QString error;  // set when neither of the above
};

// `arguments` without the program's name.
ParsedCommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();

}  // namespace probecli
