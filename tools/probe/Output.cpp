/*
 * Writes each result as a line in the chosen style and keeps the rewritable progress line out of
 * its way. Result and Error erase a shown progress line first, since standard error often shares
 * the terminal. Each write is flushed, so a program reading through a pipe gets a line as soon as
 * it is made.
 */
#include "tools/probe/Output.h"

#include <QJsonDocument>
#include <unistd.h>

namespace probecli {
namespace {

// Back to the start of the line and the line cleared.
constexpr char kClearLine[] = "\r\033[K";

}  // namespace

Output::Output(OutputStyle style, std::FILE* out, std::FILE* err)
    : style_(style), out_(out), err_(err), terminal_(::isatty(::fileno(out)) == 1)
{
}

void Output::Write(std::FILE* file, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
    std::fflush(file);
}

void Output::ClearProgress()
{
    // Set only on a terminal, so a file or pipe never receives the escape sequence.
    if (!progressShown_)
        return;
    Write(out_, kClearLine);
    progressShown_ = false;
}

void Output::Progress(const QString& text)
{
    if (style_ != OutputStyle::People)
        return;
    if (!terminal_) {
        Write(out_, text.toLocal8Bit() + '\n');
        return;
    }
    // No line end: the cursor stays on this line for the next call to rewrite.
    Write(out_, kClearLine + text.toLocal8Bit());
    progressShown_ = true;
}

void Output::Result(const QString& forPeople, const QJsonObject& record, const QString& csv)
{
    ClearProgress();
    switch (style_) {
    case OutputStyle::Json: Write(out_, QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n'); break;
    case OutputStyle::Csv: Write(out_, csv.toUtf8() + '\n'); break;
    case OutputStyle::People: Write(out_, forPeople.toLocal8Bit() + '\n'); break;
    }
}

void Output::CsvHeader(const QString& header)
{
    if (style_ == OutputStyle::Csv)
        Write(out_, header.toUtf8() + '\n');
}

void Output::Error(const QString& text)
{
    ClearProgress();
    Write(err_, text.toLocal8Bit() + '\n');
}

}  // namespace probecli
