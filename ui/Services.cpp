/*
 * Sends error boxes, messages and event processing through one replaceable object, falling back on
 * a Qt-backed one.
 */
#include "Services.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace ui {
namespace {

class QtServices final : public Services {
public:
    void ShowError(const QString& message) override
    {
        QMessageBox::critical(QApplication::activeWindow(), ApplicationTitle(), ErrorBoxText(message));
    }
    void ShowMessage(const QString& text) override
    {
        // No parent: a parentless box is centred on the screen.
        QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
        box.exec();
    }
    void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

QtServices qtServices;
// Null selects qtServices. Only the pointer is kept, so an installed object must stay alive until
// it is replaced.
Services* current = nullptr;

}  // namespace

Services& Current() { return current ? *current : qtServices; }

void SetCurrent(Services* services) { current = services; }

QString ApplicationTitle() { return QStringLiteral("Zorvalt"); }

void RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        // Looked up at the time of the failure, so a handler that changed the services has its
        // error shown by the new ones.
        Current().ShowError(QString::fromUtf8(e.what()));
    }
}

}  // namespace ui
