#pragma once
// zorvalt-probe run as a person or a script runs it: a process of its own,
// in the test's environment (its private port map), with a bounded wait.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <vector>

namespace probeclitest {

struct ProgramRun {
    int exitCode = -1;  // -1: it did not end by itself within the wait
    QByteArray out;
    QByteArray err;
};

inline constexpr int kProgramLimitMs = 60000;

inline void Start(QProcess& program, const QStringList& arguments)
{
    program.start(QStringLiteral(ZORVALT_PROBE_EXE), arguments);
    program.waitForStarted(kProgramLimitMs);
}

inline ProgramRun Finish(QProcess& program, int limitMs = kProgramLimitMs)
{
    ProgramRun run;
    if (program.waitForFinished(limitMs) && program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    else
        program.kill();
    program.waitForFinished(kProgramLimitMs);
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

inline ProgramRun RunProgram(const QStringList& arguments)
{
    QProcess program;
    Start(program, arguments);
    return Finish(program);
}

// Each line of standard output as a JSON object (an empty one for a line
// that is none).
inline std::vector<QJsonObject> JsonLines(const QByteArray& out)
{
    std::vector<QJsonObject> lines;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty())
            lines.push_back(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

}  // namespace probeclitest
