#include "tools/probe/CommandLine.h"

#include <QCommandLineParser>

namespace probecli {
namespace {

const QCommandLineOption kPorts(QStringLiteral("ports"), QString(), QStringLiteral("list"));
const QCommandLineOption kRates(QStringLiteral("rates"), QString(), QStringLiteral("list"));
const QCommandLineOption kJson(QStringLiteral("json"));
const QCommandLineOption kHelp(QStringList{QStringLiteral("h"), QStringLiteral("help")});

ParsedCommandLine UsageError(const QString& text)
{
    ParsedCommandLine parsed;
    parsed.error = text;
    return parsed;
}

// A comma-separated list without empty entries; nothing when it has one.
std::optional<QStringList> ListOf(const QString& value)
{
    QStringList items = value.split(QLatin1Char(','));
    for (QString& item : items) {
        item = item.trimmed();
        if (item.isEmpty())
            return std::nullopt;
    }
    return items;
}

std::optional<std::vector<int>> RatesOf(const QString& value)
{
    const auto items = ListOf(value);
    if (!items)
        return std::nullopt;
    std::vector<int> rates;
    for (const QString& item : *items) {
        bool number = false;
        const int rate = item.toInt(&number);
        if (!number || rate <= 0)
            return std::nullopt;
        rates.push_back(rate);
    }
    return rates;
}

std::optional<SearchKind> SearchKindOf(const QString& name)
{
    if (name == QLatin1String("pos"))
        return SearchKind::Pos;
    if (name == QLatin1String("text"))
        return SearchKind::Text;
    return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({kPorts, kRates, kJson, kHelp});
    if (!parser.parse(QStringList{QStringLiteral("zorvalt-probe")} + arguments))
        return UsageError(parser.errorText());
    if (parser.isSet(kHelp))
        return ParsedCommandLine{true, std::nullopt, {}};

    const QStringList operands = parser.positionalArguments();
    if (operands.isEmpty())
        return UsageError(QStringLiteral("no command given"));
    Invocation run;
    run.style = parser.isSet(kJson) ? OutputStyle::Json : OutputStyle::People;
    const QString& command = operands.front();
    if (command == QLatin1String("list")) {
        if (operands.size() > 1)
            return UsageError(QStringLiteral("list takes no operands"));
        if (parser.isSet(kPorts) || parser.isSet(kRates))
            return UsageError(QStringLiteral("--ports and --rates belong to search"));
        run.command = Command::List;
        return ParsedCommandLine{false, run, {}};
    }
    if (command != QLatin1String("search"))
        return UsageError(QStringLiteral("unknown command: ") + command);

    const auto kind = operands.size() == 2 ? SearchKindOf(operands[1]) : std::nullopt;
    if (!kind)
        return UsageError(QStringLiteral("search takes one of: pos, text"));
    run.command = Command::Search;
    run.kind = *kind;
    if (parser.isSet(kPorts)) {
        const auto ports = ListOf(parser.value(kPorts));
        if (!ports)
            return UsageError(QStringLiteral("--ports: a comma-separated list of port names, such as COM1,COM3"));
        run.ports = *ports;
    }
    if (parser.isSet(kRates)) {
        const auto rates = RatesOf(parser.value(kRates));
        if (!rates)
            return UsageError(QStringLiteral("--rates: a comma-separated list of baud rates, such as 9600,4800"));
        run.rates = *rates;
    }
    return ParsedCommandLine{false, run, {}};
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: zorvalt-probe list [--json]\n"
        "       zorvalt-probe search pos|text [--ports COM1,COM3,...] [--rates 9600,4800,...] [--json]\n"
        "\n"
        "The scale probes of Zorvalt without its window.\n"
        "\n"
        "Commands:\n"
        "  list         the present ports, described as the settings dialog describes them\n"
        "  search pos   looks for a POS scale as the window's POS search button does\n"
        "  search text  looks for a text-command scale as the window's text search button does\n"
        "\n"
        "Options:\n"
        "  --ports LIST  the ports to search, in order (default COM1 to COM16)\n"
        "  --rates LIST  the baud rates to try on each port, in order (default: the search's own)\n"
        "  --json        one JSON object per line instead of text for people\n"
        "  -h, --help    this text\n"
        "\n"
        "Exit status: 0 found (or listed), 1 nothing found, 2 usage error, 3 port error.\n"
        "Ctrl-C ends a search at once; every line gets its settings back.\n");
}

}  // namespace probecli
