#pragma once
// Drives the settings dialog "Setup" as a technician would: Button_Settings
// shows it modally, the test acts on it, and it closes.
#include "terminal/ComMainForm.h"
#include "terminal/widgets/ComSetupDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace terminaltest {

inline void Choose(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " is not offered";
    list->setCurrentIndex(index);
}

// Runs `drive` on the dialog once Button_Settings has shown it modally,
// then clicks Button_Settings; returns when the dialog has closed.
inline void RunSettingsDialog(terminal::TForm1& form, const std::function<void(terminal::TComSetupDialog&)>& drive)
{
    bool driven = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<terminal::TComSetupDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            driven = true;
            drive(*dialog);
            if (dialog->isVisible())
                dialog->reject();  // a failed drive must not leave the test blocked
        }
    });
    poll.start();
    form.Button_Settings->click();
    EXPECT_TRUE(driven) << "no settings dialog was shown";
}

}  // namespace terminaltest
