/*
 * Builds the action behind the Weights entry and reaches it by shortcut and by the log's menu.
 * Each trigger looks the window up among the log's children, so no pointer to it is kept here.
 */
#include "terminal/weights/WeightsEntry.h"

#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "terminal/weights/WeightsWindow.h"

#include <QAction>

namespace terminal {

QAction* AddWeightsEntry(TForm1& form)
{
    auto* action = new QAction(QStringLiteral(u"Weights\u2026"), &form);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    action->setShortcutContext(Qt::WindowShortcut);
    form.addAction(action);
    QObject::connect(action, &QAction::triggered, &form, [&form] {
        // A child of the log, which the main window destroys before its port.
        auto* window = form.Memo->findChild<WeightsWindow*>(QString(), Qt::FindDirectChildrenOnly);
        // A closed window is only hidden and is still found here.
        if (!window)
            window = new WeightsWindow(form.ComPort.get(), form.Memo);
        window->show();
        window->raise();
        window->activateWindow();
    });
    form.Memo->AppendMenuEntry(action);
    return action;
}

}  // namespace terminal
