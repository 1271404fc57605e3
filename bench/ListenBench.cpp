// The listening search: a simulated scale streaming comma status lines at
// ten frames a second (at 1200 baud and below they do not fit, and go out
// back to back), at each rate and character format of the search's lists,
// on one port among sixteen (the others absent but three quiet lines). Time
// to the result per case, the worst, and the cases not found.
//   zorvalt_bench_listen [--rates 9600,300] [--formats 8N1,7E1]
#include "BenchSupport.h"
#include "probes/ListeningSearch.h"
#include "serial/backend/LoopDevice.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tools/devsim/SimulatedScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

namespace {

class Quiet : public probes::ListenObserver {
public:
    void Listening(const QString&, int, const probes::CharacterFormat&) override {}
};

QStringList Option(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].split(u',') : QStringList();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const probes::ListenOptions defaults = probes::ListenOptions::Defaults();
    std::vector<int> rates = defaults.rates;
    if (const QStringList given = Option(app.arguments(), QStringLiteral("--rates")); !given.isEmpty()) {
        rates.clear();
        for (const QString& rate : given)
            rates.push_back(rate.toInt());
    }
    std::vector<probes::CharacterFormat> formats = defaults.formats;
    if (const QStringList given = Option(app.arguments(), QStringLiteral("--formats")); !given.isEmpty()) {
        formats.clear();
        for (const QString& name : given)
            if (const auto format = probes::CharacterFormat::Parse(name))
                formats.push_back(*format);
    }

    qint64 worstMs = 0;
    QString worst;
    QStringList missed;
    int port = 0;
    for (const int baud : rates)
        for (const probes::CharacterFormat& format : formats) {
            testsupport::IsolatedEnvironment env;
            devsim::StreamingScaleOptions options;
            options.line = {baud, format.dataBits, format.Name()[1].toLatin1(), format.Name()[2] == u'2' ? 2 : 1};
            options.framesPerSecond = 10;
            options.weight = 1234;
            const auto scale = devsim::SimulatedScale::Attach("bench", options);
            std::vector<std::shared_ptr<serial::backend::LoopLine>> quiet;
            for (const int n : {1, 2, 3}) {
                quiet.push_back(serial::backend::LoopLine::Of("quiet" + std::to_string(n)));
                quiet.back()->SetAnswer(serial::backend::LoopLine::Silent);
                env.MapPort(QStringLiteral("COM%1").arg(n), QStringLiteral("loop://quiet%1").arg(n));
            }
            // The scale moves from port to port, never onto a quiet one.
            const QString com = QStringLiteral("COM%1").arg(4 + port++ % 13);
            env.MapPort(com, QStringLiteral("scale://bench"));
            Quiet observer;
            QElapsedTimer clock;
            clock.start();
            const probes::ListenOutcome outcome = probes::ListenForScale(defaults, observer, {});
            const qint64 ms = clock.elapsed();
            const QString name = QStringLiteral("%1 %2").arg(baud).arg(format.Name());
            const bool right = outcome.found && outcome.found->port == com && outcome.found->baud == baud &&
                               outcome.found->format == format && scale->Heard().isEmpty();
            bench::Row(QStringLiteral("listen"), name + QStringLiteral(" on ") + com,
                       right ? QStringLiteral("%1 ms").arg(ms) : QStringLiteral("not found (%1 ms)").arg(ms));
            if (!right)
                missed << name;
            if (right && ms > worstMs) {
                worstMs = ms;
                worst = name;
            }
        }
    bench::Row(QStringLiteral("listen"), QStringLiteral("worst found"), QStringLiteral("%1 ms (%2)").arg(worstMs).arg(worst));
    bench::Row(QStringLiteral("listen"), QStringLiteral("not found"), missed.isEmpty() ? QStringLiteral("none") : missed.join(u", "));
    return missed.isEmpty() ? 0 : 1;
}
