#pragma once
// The command line of zorvalt-probe: the command, its operands and options.
#include "probes/CharacterFormat.h"
#include "weights/Reading.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace probecli {

enum class Command { List, Search, Read };
enum class SearchKind { Pos, Text, Listen };
enum class OutputStyle { People, Json, Csv };

struct ReadOptions {
    QString port;
    int rate = 9600;
    probes::CharacterFormat format;  // 8N1 unless given
    std::optional<weights::FormatId> decoder;  // none: recognised from the stream
    std::optional<int> count;                  // readings, then the program ends
    std::optional<int> seconds;                // then the program ends
};

struct Invocation {
    Command command = Command::List;
    SearchKind kind = SearchKind::Pos;
    QStringList ports;       // empty: the ports the window's search walks
    std::vector<int> rates;  // empty: the probe's own search rates
    std::vector<probes::CharacterFormat> formats;  // listen; empty: the search's own
    OutputStyle style = OutputStyle::People;
    ReadOptions read;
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
