/*
 * Turns the program's arguments into an Invocation, or ends the process. One option table serves
 * both to register the options with Qt's parser and to refuse those that do not belong to the
 * chosen personality. The remaining text goes through Values, which decodes escapes and checks
 * ranges, into a maker looked up by the personality's name. Each refusal goes through Die, which
 * does not return, so the code after a check can rely on it. The personality is made last, once
 * the rest of the command line has been accepted.
 */
#include "tools/devsim/CommandLine.h"

#include "tools/devsim/Escapes.h"

#include "serial/backend/ConfigDirectory.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>

namespace devsim {

namespace {

// One row of the option table. The personalities list is enforced, not just documented:
// ParseCommandLine refuses an option given with a personality that is not in it.
struct OptionInfo {
    QString name;
    QString valueName;  // empty: a switch
    QString help;
    QString defaultValue;
    QStringList personalities;  // the ones it applies to; empty: all
};

// Named lists for the table's last column. They can be added together, as in kStream + kVanish for
// an option that two personalities share.
const QStringList kStream {QStringLiteral("stream")};
const QStringList kVanish {QStringLiteral("vanish")};
const QStringList kEnquiry {QStringLiteral("enquiry"), QStringLiteral("enquiry-nak")};
const QStringList kPos {QStringLiteral("pos")};
const QStringList kText {QStringLiteral("text")};
const QStringList kScales {QStringLiteral("pos"), QStringLiteral("text")};
const QStringList kStreamingScale {QStringLiteral("scale")};

// Built on the first call and shared afterwards. Defaults are written as the user would type them
// and take the same path as typed values, so the backslash escapes in the default pattern are
// decoded by Values::Bytes, and a default outside an option's range would be refused like any
// other value.
const std::vector<OptionInfo>& Options()
{
    static const std::vector<OptionInfo> options {
        {"ports", "DIR", "Port map directory to publish the link in (default: $ZORVALT_PORTS_DIR, else $XDG_CONFIG_HOME/zorvalt/ports, else ~/.config/zorvalt/ports; created if missing).", {}, {}},
        {"name", "COMn", "COM name to take, n = 1..256 (default: the first COMn without an entry in the directory). An existing entry of that name is refused unless --replace is given.", {}, {}},
        {"replace", {}, "Replace an existing entry of the --name given; it is gone for good once the device stops.", {}, {}},
        {"pattern", "BYTES", "stream, vanish: the bytes sent, repeated.", "0123456789\\r\\n", kStream + kVanish},
        {"total", "N", "stream: bytes to send in all; -1 sends without end.", "-1", kStream},
        {"rate", "N", "stream: bytes per second; 0 sends as fast as the terminal takes them. At a rate, bytes still unread past 256 KiB are dropped, as a UART overruns.", "100", kStream},
        {"count", "N", "vanish: bytes to send before vanishing.", "1000", kVanish},
        {"dc1", "BYTES", "enquiry, enquiry-nak: text between STX and ETX answering DC1.", "DC1 OK", kEnquiry},
        {"dc2", "BYTES", "enquiry, enquiry-nak: text between STX and ETX answering DC2.", "DC2 OK", kEnquiry},
        {"baud", "N", "pos, text: the one rate (with 8N1) at which the scale answers; scale: the rate it sends at.", "9600", kScales + kStreamingScale},
        {"wrong-line-reply", "BYTES", "pos, text: sent for each chunk received at any other line setting (default: nothing).", {}, kScales},
        {"handshake", "BYTE", "pos: first byte after a request: 0x06 sends the reply, 0x0F asks for the request again and then sends 06 and the reply, any other value is sent alone.", "0x06", kPos},
        {"identity", "BYTES", "pos: payload of the reply frame.", "ZORVALT-POS-SCALE-01", kPos},
        {"bad-replies", "K", "pos: the first K replies carry check bytes that do not match.", "0", kPos},
        {"silent-after-handshake", {}, "pos: answer each request with the handshake byte alone.", {}, kPos},
        {"reply", "BYTES", "text: the reply to each command line.", "12345", kText},
        {"mode", "MODE", "text: line (reply and CR), no-cr (reply alone) or echo (every byte received at the scale's line sent back).", "line", kText},
        {"format", "DPS", "scale: data bits, parity (N, O, E, M, S) and stop bits it sends with, e.g. 7E1.", "8N1", kStreamingScale},
        {"frame", "FRAME", "scale: status-word, status-word-short, comma, balance or plain.", "comma", kStreamingScale},
        {"checksum", {}, "scale: status-word frames end with a checksum byte.", {}, kStreamingScale},
        {"bad-checksum-every", "K", "scale: every K-th frame's checksum does not match (0: none).", "0", kStreamingScale},
        {"fps", "N", "scale: frames per second; a frame longer than the line allows follows the last at once.", "10", kStreamingScale},
        {"decimals", "N", "scale: decimal places, 0 to 5.", "2", kStreamingScale},
        {"unit", "UNIT", "scale: kg, g, lb, oz, t or pcs.", "kg", kStreamingScale},
        {"weight", "W", "scale: the weight on it at the start.", "0", kStreamingScale},
        {"tare", "W", "scale: the tare; not 0, the scale shows net.", "0", kStreamingScale},
        {"loads", "W,W,...", "scale: loads placed in turn, one every --load-every ms, over and over.", {}, kStreamingScale},
        {"load-every", "MS", "scale: time between loads.", "5000", kStreamingScale},
        {"settle", "MS", "scale: motion after a load is placed.", "1500", kStreamingScale},
    };
    return options;
}

// Shown by --help. The personality names also stand in the positional argument's help and in
// MakePersonality's map, and nothing ties the three together, so a new personality has to be added
// to each.
const char kDescription[] =
    "Publishes a pseudo-terminal under a COM name in a port map directory and\n"
    "plays a device on it until SIGINT or SIGTERM, then removes the link.\n"
    "Prints the name taken, e.g. \"COM3 -> /dev/pts/5\".\n"
    "\n"
    "Personalities:\n"
    "  silent       never answers\n"
    "  echo         sends every chunk received straight back\n"
    "  stream       sends --pattern repeated, --total bytes at --rate bytes/s\n"
    "  vanish       sends --count bytes of --pattern, waits until they are read\n"
    "               (at most 2 s), then closes the terminal and removes the link\n"
    "  enquiry      ENQ -> ACK, DC1 -> STX --dc1 ETX, DC2 -> STX --dc2 ETX\n"
    "  enquiry-nak  as enquiry, but ENQ -> NAK\n"
    "  pos          POS scale: request C3 04 data X C3 02 -> handshake, then\n"
    "               C3 04 --identity K1 K2 C3 02\n"
    "  text         text-command scale: each line ending in CR -> --reply\n"
    "  scale        streaming scale: sends its weight in --frame frames, --fps a\n"
    "               second, at --baud and --format\n"
    "\n"
    "stream, vanish and scale start once the program has opened and configured\n"
    "the port (the device waits at 50 baud until the rate changes). BYTES take\n"
    "the escapes \\r \\n \\t \\0 \\\\ and \\xHH.";

// Ends with status 2, which sets a bad command line apart from --help, which exits with 0. Since
// it never returns, callers may use a value right after the check that guards it.
[[noreturn]] void Die(const QString& message)
{
    std::fprintf(stderr, "zorvalt-devsim: %s\nTry --help.\n", qPrintable(message));
    std::exit(2);
}

QString DefaultPortsDir()
{
    // A variable that is set but empty counts as not set.
    const QString fromEnv = qEnvironmentVariable("ZORVALT_PORTS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return serial::backend::ConfigDirectory() + QStringLiteral("/ports");
}

// Typed access to the parsed options. It keeps a reference, so the parser must outlive it;
// ParseCommandLine uses it only within the call that makes the personality.
class Values {
public:
    explicit Values(const QCommandLineParser& parser) : parser_(parser) {}

    QByteArray Bytes(const QString& name) const
    {
        // An option without a default that was not given yields an empty string here, so for
        // example an absent --wrong-line-reply becomes no bytes.
        const auto bytes = DecodeEscapes(parser_.value(name));
        if (!bytes)
            Die(QStringLiteral("--%1: bad escape in \"%2\"").arg(name, parser_.value(name)));
        return *bytes;
    }

    // Both limits are allowed values. Text that is empty, malformed or too large for long long
    // clears ok and is refused like a value out of range.
    long long Number(const QString& name, long long min, long long max) const
    {
        bool ok = false;
        // Base 0 takes the base from the prefix: 0x0F is 15, and a leading zero means octal, so
        // 010 is 8.
        const long long value = parser_.value(name).toLongLong(&ok, 0);
        if (!ok || value < min || value > max)
            Die(QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(min).arg(max));
        return value;
    }

    int Int(const QString& name, long long min) const
    {
        // Number has already refused anything above the largest int, so the cast loses nothing as
        // long as min itself fits an int.
        return static_cast<int>(Number(name, min, std::numeric_limits<int>::max()));
    }

    // True only if the option was given on the command line; a default does not count.
    bool IsSet(const QString& name) const { return parser_.isSet(name); }
    QString Text(const QString& name) const { return parser_.value(name); }

private:
    const QCommandLineParser& parser_;
};

// The value named `text` among `choices`, or the end with `refusal`.
template <typename T>
T Choose(const std::map<QString, T>& choices, const QString& text, const char* refusal)
{
    // The match is exact, including case. The refusal spells out the choices by hand, so it must
    // be changed together with the map.
    const auto it = choices.find(text);
    if (it == choices.end())
        Die(QString::fromLatin1(refusal));
    return it->second;
}

TextScaleOptions::Mode ParseMode(const QString& text)
{
    using Mode = TextScaleOptions::Mode;
    static const std::map<QString, Mode> modes {
        {QStringLiteral("line"), Mode::ReplyLine},
        {QStringLiteral("no-cr"), Mode::ReplyWithoutCr},
        {QStringLiteral("echo"), Mode::Echo},
    };
    return Choose(modes, text, "--mode must be line, no-cr or echo");
}

FrameFormat ParseFrame(const QString& text)
{
    static const std::map<QString, FrameFormat> frames {
        {QStringLiteral("status-word"), FrameFormat::StatusWord},
        {QStringLiteral("status-word-short"), FrameFormat::StatusWordShort},
        {QStringLiteral("comma"), FrameFormat::CommaStatus},
        {QStringLiteral("balance"), FrameFormat::BalanceReply},
        {QStringLiteral("plain"), FrameFormat::PlainNumber},
    };
    return Choose(frames, text, "--frame must be status-word, status-word-short, comma, balance or plain");
}

// "7E1": the line the scale sends with, at `baud`.
Line ParseFormat(const QString& text, int baud)
{
    // The pattern is anchored and takes one character for each part, so "7E" and "7E11" are
    // refused. Lower case passes because the text is put in upper case first.
    static const QRegularExpression format(QStringLiteral("^([5-8])([NOEMS])([12])$"));
    const auto match = format.match(text.toUpper());
    if (!match.hasMatch())
        Die(QStringLiteral("--format must be data bits 5-8, parity N, O, E, M or S and stop bits 1 or 2, e.g. 7E1"));
    // "7E1" at 9600 gives {9600, 7, 'E', 1}. The pattern guarantees that each captured part is
    // present, so at(0) and toInt need no check.
    return {baud, match.captured(1).toInt(), match.captured(2).at(0).toLatin1(), match.captured(3).toInt()};
}

// "-12.3" at 2 decimals is -1230 counts; more places than the scale shows
// are refused rather than rounded.
long long ParseCounts(const QString& name, const QString& text, int decimals)
{
    // Nine digits before the point and at most five decimals, the limit MakeScale sets, stay below
    // 10 to the 14th, well within long long. The digits after the point may be missing, so "12."
    // is accepted.
    static const QRegularExpression number(QStringLiteral("^(-?)([0-9]{1,9})(?:\\.([0-9]*))?$"));
    const auto match = number.match(text);
    if (!match.hasMatch() || match.captured(3).size() > decimals)
        Die(QStringLiteral("--%1 must be a number with at most %2 decimal places").arg(name).arg(decimals));
    long long counts = match.captured(2).toLongLong();
    // Appends one digit for each decimal place and fills missing ones with zero. For "-12.3" at 2
    // decimals, 12 becomes 123 and then 1230, and the sign is put on at the end.
    for (int i = 0; i < decimals; ++i)
        counts = counts * 10 + (i < match.captured(3).size() ? match.captured(3).at(i).digitValue() : 0);
    return match.captured(1).isEmpty() ? counts : -counts;
}

// Gathers and cross-checks the options of the streaming scale. The decimals have to be read before
// the weight, the tare and the loads, because ParseCounts turns each of these into whole counts at
// that precision.
std::unique_ptr<Personality> MakeScale(const Values& v)
{
    StreamingScaleOptions o;
    o.line = ParseFormat(v.Text("format"), v.Int("baud", 1));
    o.format = ParseFrame(v.Text("frame"));
    o.checksum = v.IsSet("checksum");
    o.badChecksumEvery = v.Int("bad-checksum-every", 0);
    const bool statusWord = o.format == FrameFormat::StatusWord || o.format == FrameFormat::StatusWordShort;
    // Tested before the next check, so that with --bad-checksum-every on another frame the message
    // names the frame and does not send the user to add --checksum first.
    if ((o.checksum || o.badChecksumEvery > 0) && !statusWord)
        Die(QStringLiteral("only status-word frames carry a checksum"));
    if (o.badChecksumEvery > 0 && !o.checksum)
        Die(QStringLiteral("--bad-checksum-every needs --checksum"));
    o.framesPerSecond = v.Int("fps", 1);
    o.decimals = static_cast<int>(v.Number("decimals", 0, 5));
    // Compared exactly, so "KG" is refused.
    static const QStringList units {"kg", "g", "lb", "oz", "t", "pcs"};
    if (!units.contains(v.Text("unit")))
        Die(QStringLiteral("--unit must be kg, g, lb, oz, t or pcs"));
    o.unit = v.Text("unit").toLatin1();
    o.weight = ParseCounts("weight", v.Text("weight"), o.decimals);
    o.tare = ParseCounts("tare", v.Text("tare"), o.decimals);
    o.settleMs = v.Int("settle", 0);
    std::vector<long long> loads;
    // Without the option the list stays empty. An empty piece, as in "1,,2", is passed on and
    // refused by ParseCounts, since it has no digit.
    if (v.IsSet("loads"))
        for (const QString& load : v.Text("loads").split(','))
            loads.push_back(ParseCounts("loads", load, o.decimals));
    // --load-every is checked even when no loads are given; its least value is 1 ms.
    return MakeStreamingScale(o, loads, v.Int("load-every", 1));
}

// Looks up the maker for the name and runs that one alone, so the values of the other
// personalities are neither decoded nor checked.
std::unique_ptr<Personality> MakePersonality(const QString& kind, const Values& v)
{
    using Maker = std::function<std::unique_ptr<Personality>()>;
    // Not static, unlike the maps above: the makers capture v by reference and are valid only
    // during this call.
    const std::map<QString, Maker> makers {
        {QStringLiteral("silent"), [] { return MakeSilent(); }},
        {QStringLiteral("echo"), [] { return MakeEcho(); }},
        {QStringLiteral("stream"),
         [&] { return MakeStreamer(v.Bytes("pattern"), v.Number("total", -1, std::numeric_limits<long long>::max()), v.Int("rate", 0)); }},
        {QStringLiteral("vanish"), [&] { return MakeVanishing(v.Bytes("pattern"), v.Number("count", 0, std::numeric_limits<long long>::max())); }},
        {QStringLiteral("enquiry"), [&] { return MakeEnquiry(false, v.Bytes("dc1"), v.Bytes("dc2")); }},
        {QStringLiteral("enquiry-nak"), [&] { return MakeEnquiry(true, v.Bytes("dc1"), v.Bytes("dc2")); }},
        {QStringLiteral("pos"),
         [&] {
             PosScaleOptions o;
             o.baud = v.Int("baud", 1);
             // The range 0 to 255 keeps every byte value possible and makes the cast exact.
             o.handshake = static_cast<unsigned char>(v.Number("handshake", 0, 255));
             o.identity = v.Bytes("identity");
             o.badReplies = v.Int("bad-replies", 0);
             o.silentAfterHandshake = v.IsSet("silent-after-handshake");
             o.wrongLineReply = v.Bytes("wrong-line-reply");
             return MakePosScale(o);
         }},
        {QStringLiteral("text"),
         [&] {
             TextScaleOptions o;
             o.baud = v.Int("baud", 1);
             o.reply = v.Bytes("reply");
             o.mode = ParseMode(v.Text("mode"));
             o.wrongLineReply = v.Bytes("wrong-line-reply");
             return MakeTextScale(o);
         }},
        {QStringLiteral("scale"), [&] { return MakeScale(v); }},
    };
    const auto it = makers.find(kind);
    if (it == makers.end())
        Die(QStringLiteral("unknown personality \"%1\"").arg(kind));
    // The maker runs while v is still alive, and any bad value ends the program from inside this
    // call.
    return it->second();
}

}  // namespace

// The order of the checks decides which message a user sees: syntax first, then help and version,
// the personality, options that do not fit it, the COM name, and last the option values
// themselves.
Invocation ParseCommandLine(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("personality"),
                                 QStringLiteral("silent, echo, stream, vanish, enquiry, enquiry-nak, pos, text or scale."));
    for (const auto& info : Options()) {
        QCommandLineOption option(info.name, info.help);
        if (!info.valueName.isEmpty())
            option.setValueName(info.valueName);
        // Only a default that is not empty is registered and added to the help text; for the
        // others value() gives an empty string.
        if (!info.defaultValue.isEmpty()) {
            option.setDefaultValue(info.defaultValue);
            option.setDescription(info.help + QStringLiteral(" Default: ") + info.defaultValue);
        }
        parser.addOption(option);
    }
    // parse, not process: a bad option ends like every other bad command line.
    if (!parser.parse(app.arguments()))
        Die(parser.errorText());
    // parse() only records these options, so they are acted on here. They come before the check
    // for a personality, so --help works alone. Both show functions exit.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        Die(QStringLiteral("give exactly one personality"));
    const QString kind = positional.first();
    for (const auto& info : Options()) {
        // Only options actually given are tested, so the defaults of other personalities do no
        // harm. For example, "echo --fps 5" ends here because fps lists only scale.
        if (parser.isSet(info.name) && !info.personalities.isEmpty() && !info.personalities.contains(kind))
            Die(QStringLiteral("--%1 does not apply to %2").arg(info.name, kind));
    }

    Invocation run;
    run.portsDir = parser.isSet(QStringLiteral("ports")) ? parser.value(QStringLiteral("ports")) : DefaultPortsDir();
    if (parser.isSet(QStringLiteral("name"))) {
        // Allows one to three digits without a leading zero, which rules out COM0 and COM007; the
        // comparison below then refuses 257 to 999.
        static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto match = comName.match(parser.value(QStringLiteral("name")));
        if (!match.hasMatch() || match.captured(1).toInt() > 256)
            Die(QStringLiteral("--name must be COM1 to COM256"));
        // Rebuilt from the number, so "com7" is stored as "COM7".
        run.comName = QStringLiteral("COM") + match.captured(1);
    } else if (parser.isSet(QStringLiteral("replace"))) {
        // With no name the first free one is taken, so there would be no entry to replace.
        Die(QStringLiteral("--replace needs --name"));
    }
    if (parser.isSet(QStringLiteral("replace")))
        run.existingEntry = ExistingEntry::Replace;
    // The temporary Values lasts until the end of this statement, which is as long as the makers
    // need it.
    run.personality = MakePersonality(kind, Values(parser));
    return run;
}

}  // namespace devsim
