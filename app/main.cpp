// Start-up and shutdown: the main window first, so closing it ends the
// program, then the probe forms; destruction in the reverse order.
#include "app/ProbeForms.h"
#include "app/QuitOnSignals.h"
#include "terminal/ComMainForm.h"
#include "terminal/weights/WeightsEntry.h"
#include "serial/backend/MemoryReturn.h"
#include "ui/Services.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    serial::backend::ReturnLargeBuffersWhenFreed();
    QApplication application(argc, argv);
    QApplication::setApplicationName(ui::ApplicationTitle());

    auto Form1 = std::make_unique<terminal::TForm1>();
    terminal::AddWeightsEntry(*Form1);
    auto probeForms = std::make_unique<app::ProbeForms>(*Form1);

    Form1->show();
    const app::QuitOnSignals quitOnSignals;
    const int result = application.exec();

    probeForms.reset();
    Form1.reset();  // controls first, then the port: an open port is released here
    return result;
}
