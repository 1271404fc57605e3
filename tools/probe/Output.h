#pragma once
// Where zorvalt-probe writes: results on standard output, for people, as
// one JSON object per line or as CSV; errors on standard error; progress for people
// as one line rewritten in place on a terminal, plain lines otherwise.
#include "tools/probe/CommandLine.h"

#include <QJsonObject>
#include <QString>
#include <cstdio>

namespace probecli {

class Output {
public:
    Output(OutputStyle style, std::FILE* out, std::FILE* err);

    OutputStyle Style() const { return style_; }
    // What is under way; nothing in JSON.
    void Progress(const QString& text);
    // A result: `forPeople` as a line, `record` as a JSON line, or `csv`.
    void Result(const QString& forPeople, const QJsonObject& record, const QString& csv = {});
    // The first line of CSV output; nothing in the other styles.
    void CsvHeader(const QString& header);
    void Error(const QString& text);

private:
    void ClearProgress();
    void Write(std::FILE* file, const QByteArray& bytes);

    OutputStyle style_;
    std::FILE* out_;
    std::FILE* err_;
    bool terminal_;
    bool progressShown_ = false;
};

}  // namespace probecli
