// Search: both probe buttons of the main window walking COM1..COM16, every
// port present and silent, and a POS search that finds a scale on COM9 at
// 57600. The ideal time of a walk is the sum of the waits its exchanges
// prescribe (500 ms per attempt on a silent port); the rest is overhead.
//   zorvalt_bench_search [--ports 16] [--find-on 9]
#include "BenchSupport.h"
#include "app/ProbeForms.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <memory>
#include <vector>

namespace {

constexpr int kSilentAttemptMs = 500;  // the handshake wait, or the text probe's readable wait
constexpr int kPosRates = 12;
constexpr int kTextRates = 6;
constexpr int kFoundBaud = 57600;
constexpr int kFoundBaudIndex = 9;  // 57600 is the POS list's tenth rate
const QByteArray kResultLine = QByteArrayLiteral("Znalaz\xB3" "em Port[Baud rate]:");

struct Walk {
    QString name;
    QPushButton* terminal::TForm1::*button;
    int scaleOn;  // 0: none
    double idealSeconds;
    QByteArray line;  // what the button must log
};

}  // namespace

int main(int argc, char** argv)
{
    bench::PreferOffscreen();
    QApplication app(argc, argv);
    const int ports = bench::Option(app.arguments(), "--ports", "16").toInt();
    const int findOn = bench::Option(app.arguments(), "--find-on", "9").toInt();

    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    terminal::TForm1 form;
    bench::ShowOnScreen(form);

    const double silentAttempt = kSilentAttemptMs / 1000.0;
    const Walk walks[] = {
        {QStringLiteral("search POS, %1 silent ports").arg(ports), &terminal::TForm1::Button10, 0,
         ports * kPosRates * silentAttempt, kResultLine},
        {QStringLiteral("search text command, %1 silent ports").arg(ports), &terminal::TForm1::Button22, 0,
         ports * kTextRates * silentAttempt, kResultLine},
        {QStringLiteral("search POS, scale on COM%1 at %2").arg(findOn).arg(kFoundBaud), &terminal::TForm1::Button10,
         findOn, ((findOn - 1) * kPosRates + kFoundBaudIndex) * silentAttempt,
         kResultLine + "COM" + QByteArray::number(findOn) + '[' + QByteArray::number(kFoundBaud) + ']'},
    };

    bool allRight = true;
    for (const Walk& walk : walks) {
        std::vector<std::unique_ptr<devsim::Device>> devices;
        for (int n = 1; n <= std::max(ports, walk.scaleOn); ++n) {
            devsim::PosScaleOptions scale;
            scale.baud = kFoundBaud;
            devices.push_back(std::make_unique<devsim::Device>(
                env.PortsDir(), QStringLiteral("COM%1").arg(n),
                n == walk.scaleOn ? devsim::MakePosScale(scale) : devsim::MakeSilent()));
        }
        const app::ProbeForms probeForms(form);  // fresh forms: no link left from the last walk

        QElapsedTimer clock;
        clock.start();
        (form.*walk.button)->click();
        const double seconds = bench::Seconds(clock.nsecsElapsed());

        const bool right = form.Memo->LineCount() > 0 && form.Memo->Line(form.Memo->LineCount() - 1) == walk.line;
        allRight = allRight && right;
        bench::Row(walk.name, QStringLiteral("measured / ideal"),
                   QStringLiteral("%1 s / %2 s%3")
                       .arg(bench::Fixed(seconds, 2), bench::Fixed(walk.idealSeconds, 2),
                            right ? QString() : QStringLiteral(" (wrong result line)")));
        bench::Row(walk.name, QStringLiteral("overhead over the ideal"),
                   bench::Fixed((seconds / walk.idealSeconds - 1) * 100, 2) + " %");
    }
    bench::Row(QStringLiteral("search"), QStringLiteral("boxes shown"),
               QString::number(services.errors.size() + services.messages.size()));
    return allRight && services.errors.isEmpty() && services.messages.isEmpty() ? 0 : 1;
}
