#include "tools/probe/CommandLine.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <utility>

namespace probecli {
namespace {

const QCommandLineOption kPorts(QStringLiteral("ports"), QString(), QStringLiteral("list"));
const QCommandLineOption kRates(QStringLiteral("rates"), QString(), QStringLiteral("list"));
const QCommandLineOption kJson(QStringLiteral("json"));
const QCommandLineOption kCsv(QStringLiteral("csv"));
const QCommandLineOption kRate(QStringLiteral("rate"), QString(), QStringLiteral("rate"));
const QCommandLineOption kFormat(QStringLiteral("format"), QString(), QStringLiteral("format"));
const QCommandLineOption kDecoder(QStringLiteral("decoder"), QString(), QStringLiteral("name"));
const QCommandLineOption kCount(QStringLiteral("count"), QString(), QStringLiteral("n"));
const QCommandLineOption kSeconds(QStringLiteral("seconds"), QString(), QStringLiteral("s"));

// The names --decoder takes, beside "auto".
struct DecoderName {
    const char* name;
    weights::FormatId format;
};
constexpr DecoderName kDecoderNames[] = {
    {"status-word", weights::FormatId::StatusWord},
    {"comma-status", weights::FormatId::CommaStatus},
    {"balance-reply", weights::FormatId::BalanceReply},
    {"plain-number", weights::FormatId::PlainNumber},
};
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

std::optional<int> PositiveNumber(const QString& text)
{
    bool number = false;
    const int value = text.toInt(&number);
    if (!number || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<CharacterFormat> FormatOf(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([5-8])([NOEMS])(1|1\\.5|2)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return CharacterFormat{match.captured(1).toInt(), match.captured(2).toUpper().front().toLatin1(), match.captured(3)};
}

// Nothing for "auto"; none at all for a name it does not know.
std::optional<std::optional<weights::FormatId>> DecoderOf(const QString& name)
{
    if (name == QLatin1String("auto"))
        return std::optional<weights::FormatId>();
    for (const DecoderName& known : kDecoderNames) {
        if (name == QLatin1String(known.name))
            return std::optional<weights::FormatId>(known.format);
    }
    return std::nullopt;
}

ParsedCommandLine ParseRead(const QCommandLineParser& parser, const QStringList& operands, Invocation run)
{
    if (operands.size() != 2)
        return UsageError(QStringLiteral("read takes one port, such as COM3"));
    if (parser.isSet(kPorts) || parser.isSet(kRates))
        return UsageError(QStringLiteral("--ports and --rates belong to search"));
    if (parser.isSet(kCount) && parser.isSet(kSeconds))
        return UsageError(QStringLiteral("--count and --seconds: one or the other"));
    ReadOptions& read = run.read;
    read.port = operands[1];
    if (parser.isSet(kRate)) {
        const auto rate = PositiveNumber(parser.value(kRate));
        if (!rate)
            return UsageError(QStringLiteral("--rate: a baud rate, such as 9600"));
        read.rate = *rate;
    }
    if (parser.isSet(kFormat)) {
        const auto format = FormatOf(parser.value(kFormat));
        if (!format)
            return UsageError(QStringLiteral("--format: data bits 5-8, parity N, O, E, M or S, stop bits 1, 1.5 or 2, such as 8N1"));
        read.format = *format;
    }
    if (parser.isSet(kDecoder)) {
        const auto decoder = DecoderOf(parser.value(kDecoder));
        if (!decoder)
            return UsageError(QStringLiteral("--decoder: auto, status-word, comma-status, balance-reply or plain-number"));
        read.decoder = *decoder;
    }
    for (const auto& [option, bound] : {std::pair{&kCount, &read.count}, std::pair{&kSeconds, &read.seconds}}) {
        if (!parser.isSet(*option))
            continue;
        *bound = PositiveNumber(parser.value(*option));
        if (!*bound)
            return UsageError(QStringLiteral("--") + option->names().front() + QStringLiteral(": a whole number above 0"));
    }
    run.command = Command::Read;
    return ParsedCommandLine{false, run, {}};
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
    parser.addOptions({kPorts, kRates, kJson, kCsv, kRate, kFormat, kDecoder, kCount, kSeconds, kHelp});
    if (!parser.parse(QStringList{QStringLiteral("zorvalt-probe")} + arguments))
        return UsageError(parser.errorText());
    if (parser.isSet(kHelp))
        return ParsedCommandLine{true, std::nullopt, {}};

    const QStringList operands = parser.positionalArguments();
    if (operands.isEmpty())
        return UsageError(QStringLiteral("no command given"));
    if (parser.isSet(kJson) && parser.isSet(kCsv))
        return UsageError(QStringLiteral("--json and --csv: one or the other"));
    Invocation run;
    run.style = parser.isSet(kJson) ? OutputStyle::Json : parser.isSet(kCsv) ? OutputStyle::Csv : OutputStyle::People;
    const QString& command = operands.front();
    if (command == QLatin1String("read"))
        return ParseRead(parser, operands, run);
    for (const QCommandLineOption* readOnly : {&kCsv, &kRate, &kFormat, &kDecoder, &kCount, &kSeconds}) {
        if (parser.isSet(*readOnly))
            return UsageError(QStringLiteral("--") + readOnly->names().front() + QStringLiteral(" belongs to read"));
    }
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
        "       zorvalt-probe read PORT [--rate 9600] [--format 8N1] [--decoder auto|NAME]\n"
        "                               [--count N | --seconds S] [--json | --csv]\n"
        "\n"
        "The scale probes of Zorvalt without its window.\n"
        "\n"
        "Commands:\n"
        "  list         the present ports, described as the settings dialog describes them\n"
        "  search pos   looks for a POS scale as the window's POS search button does\n"
        "  search text  looks for a text-command scale as the window's text search button does\n"
        "  read PORT    prints the weight readings a scale on PORT sends, as they arrive\n"
        "\n"
        "Options:\n"
        "  --ports LIST  the ports to search, in order (default COM1 to COM16)\n"
        "  --rates LIST  the baud rates to try on each port, in order (default: the search's own)\n"
        "  --rate R      read: the baud rate (default 9600)\n"
        "  --format F    read: data bits, parity, stop bits (default 8N1; 7E1, 8N2, ...)\n"
        "  --decoder D   read: auto (default: recognised from the stream), status-word,\n"
        "                comma-status, balance-reply or plain-number\n"
        "  --count N     read: end after N readings\n"
        "  --seconds S   read: end after S seconds\n"
        "  --json        one JSON object per line instead of text for people\n"
        "  --csv         read: one line of comma-separated values per reading\n"
        "  -h, --help    this text\n"
        "\n"
        "Exit status: 0 found (listed, read), 1 nothing found, 2 usage error, 3 port error.\n"
        "Ctrl-C ends a search or a read at once; every line gets its settings back.\n");
}

}  // namespace probecli
