#include "tools/probe/CommandLine.h"

#include <QCommandLineParser>
#include <climits>

namespace probecli {
namespace {

const QCommandLineOption kPorts(QStringLiteral("ports"), QString(), QStringLiteral("list"));
const QCommandLineOption kRates(QStringLiteral("rates"), QString(), QStringLiteral("list"));
const QCommandLineOption kFormats(QStringLiteral("formats"), QString(), QStringLiteral("list"));
const QCommandLineOption kJson(QStringLiteral("json"));
const QCommandLineOption kCsv(QStringLiteral("csv"));
const QCommandLineOption kRate(QStringLiteral("rate"), QString(), QStringLiteral("rate"));
const QCommandLineOption kFormat(QStringLiteral("format"), QString(), QStringLiteral("format"));
const QCommandLineOption kDecoder(QStringLiteral("decoder"), QString(), QStringLiteral("name"));
const QCommandLineOption kCount(QStringLiteral("count"), QString(), QStringLiteral("n"));
const QCommandLineOption kSeconds(QStringLiteral("seconds"), QString(), QStringLiteral("s"));

constexpr int kMostSeconds = 2'000'000;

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

// A whole number from 1 to `most`.
std::optional<int> PositiveNumber(const QString& text, int most = INT_MAX)
{
    bool number = false;
    const int value = text.toInt(&number);
    if (!number || value <= 0 || value > most)
        return std::nullopt;
    return value;
}

std::optional<std::vector<int>> RatesOf(const QString& value)
{
    const auto items = ListOf(value);
    if (!items)
        return std::nullopt;
    std::vector<int> rates;
    for (const QString& item : *items) {
        const auto rate = PositiveNumber(item);
        if (!rate)
            return std::nullopt;
        rates.push_back(*rate);
    }
    return rates;
}


std::optional<std::vector<probes::CharacterFormat>> FormatsOf(const QString& value)
{
    const auto items = ListOf(value);
    if (!items)
        return std::nullopt;
    std::vector<probes::CharacterFormat> formats;
    for (const QString& item : *items) {
        const auto format = probes::CharacterFormat::Parse(item);
        if (!format)
            return std::nullopt;
        formats.push_back(*format);
    }
    return formats;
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

// Takes the values of the options given, each through its parser; the
// first value that does not parse leaves a usage error naming its option.
class OptionValues {
public:
    explicit OptionValues(const QCommandLineParser& parser) : parser_(parser) {}

    template <typename Target, typename Parse>
    void Take(const QCommandLineOption& option, Parse parse, Target& target, const QString& expected)
    {
        if (!error_.isEmpty() || !parser_.isSet(option))
            return;
        if (const auto value = parse(parser_.value(option)))
            target = *value;
        else
            error_ = QStringLiteral("--") + option.names().front() + QStringLiteral(": ") + expected;
    }
    const QString& Error() const { return error_; }

private:
    const QCommandLineParser& parser_;
    QString error_;
};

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
    const auto positive = [](const QString& text) { return PositiveNumber(text); };
    // A timer's interval holds up to about 24 days of milliseconds.
    const auto seconds = [](const QString& text) { return PositiveNumber(text, kMostSeconds); };
    OptionValues values(parser);
    values.Take(kRate, positive, read.rate, QStringLiteral("a baud rate, such as 9600"));
    values.Take(kFormat, probes::CharacterFormat::Parse, read.format,
                QStringLiteral("data bits 5-8, parity N, O, E, M or S, stop bits 1, 1.5 or 2, such as 8N1"));
    values.Take(kDecoder, DecoderOf, read.decoder,
                QStringLiteral("auto, status-word, comma-status, balance-reply or plain-number"));
    values.Take(kCount, positive, read.count, QStringLiteral("a whole number above 0"));
    values.Take(kSeconds, seconds, read.seconds, QStringLiteral("a whole number from 1 to %1").arg(kMostSeconds));
    if (!values.Error().isEmpty())
        return UsageError(values.Error());
    run.command = Command::Read;
    return ParsedCommandLine{false, run, {}};
}

std::optional<SearchKind> SearchKindOf(const QString& name)
{
    if (name == QLatin1String("pos"))
        return SearchKind::Pos;
    if (name == QLatin1String("text"))
        return SearchKind::Text;
    if (name == QLatin1String("listen"))
        return SearchKind::Listen;
    return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({kPorts, kRates, kFormats, kJson, kCsv, kRate, kFormat, kDecoder, kCount, kSeconds, kHelp});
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
    if (parser.isSet(kFormats) && !(operands.size() == 2 && operands[1] == QLatin1String("listen")))
        return UsageError(QStringLiteral("--formats belongs to search listen"));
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
        return UsageError(QStringLiteral("search takes one of: pos, text, listen"));
    run.command = Command::Search;
    run.kind = *kind;
    OptionValues values(parser);
    values.Take(kPorts, ListOf, run.ports, QStringLiteral("a comma-separated list of port names, such as COM1,COM3"));
    values.Take(kRates, RatesOf, run.rates, QStringLiteral("a comma-separated list of baud rates, such as 9600,4800"));
    values.Take(kFormats, FormatsOf, run.formats,
                QStringLiteral("a comma-separated list of formats, data bits 5-8, parity N, O, E, M or S, "
                               "stop bits 1 or 2, such as 8N1,7E1"));
    if (!values.Error().isEmpty())
        return UsageError(values.Error());
    return ParsedCommandLine{false, run, {}};
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: zorvalt-probe list [--json]\n"
        "       zorvalt-probe search pos|text [--ports COM1,COM3,...] [--rates 9600,4800,...] [--json]\n"
        "       zorvalt-probe search listen [--ports ...] [--rates ...] [--formats 8N1,7E1,...] [--json]\n"
        "       zorvalt-probe read PORT [--rate 9600] [--format 8N1] [--decoder auto|NAME]\n"
        "                               [--count N | --seconds S] [--json | --csv]\n"
        "\n"
        "The scale probes of Zorvalt without its window.\n"
        "\n"
        "Commands:\n"
        "  list         the present ports, described as the settings dialog describes them\n"
        "  search pos   looks for a POS scale as the window's POS search button does\n"
        "  search text  looks for a text-command scale as the window's text search button does\n"
        "  search listen  looks for a scale that streams its weight, only listening: nothing\n"
        "               is sent; finds its rate, data bits, parity and stop bits\n"
        "  read PORT    prints the weight readings a scale on PORT sends, as they arrive\n"
        "\n"
        "Options:\n"
        "  --ports LIST  the ports to search, in order (default COM1 to COM16)\n"
        "  --rates LIST  the baud rates to try on each port, in order (default: the search's own)\n"
        "  --formats LIST  search listen: the character formats to consider\n"
        "                (default 8N1,7E1,7O1,8E1,8O1,7N2)\n"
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
