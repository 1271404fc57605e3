#include "ui/Services.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ui::ApplicationTitle());
    QWidget window;
    window.setWindowTitle(ui::ApplicationTitle());
    window.resize(849, 477);
    window.show();
    return app.exec();
}
