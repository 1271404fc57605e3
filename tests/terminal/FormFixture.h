#pragma once
// A main window in an isolated environment, with recorded boxes and
// simulated devices that outlive the window.
#include "serial/ComPort.h"
#include "terminal/ByteEdit.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QByteArray>
#include <QList>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace terminaltest {

class FormTest : public ::testing::Test {
protected:
    devsim::Device& AddDevice(const QString& comName, std::unique_ptr<devsim::Personality> personality)
    {
        devices_.push_back(std::make_unique<devsim::Device>(env.PortsDir(), comName, std::move(personality)));
        return *devices_.back();
    }
    // Removes a device from the machine, as when an adapter is pulled.
    void RemoveDevice(const devsim::Device& device)
    {
        std::erase_if(devices_, [&](const auto& d) { return d.get() == &device; });
    }

    QString Caption() const { return form->Button_Open->text(); }
    QList<QByteArray> Lines() const { return form->Memo->Lines(); }
    bool WaitForLines(int count, int timeoutMs = 5000)
    {
        return testsupport::PumpUntil([&] { return form->Memo->LineCount() >= count; }, timeoutMs);
    }
    void OpenPort()
    {
        form->Button_Open->click();
        ASSERT_TRUE(form->ComPort->Connected()) << services.errors.join('\n').toStdString();
    }

    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;

private:
    std::vector<std::unique_ptr<devsim::Device>> devices_;

protected:
    std::unique_ptr<terminal::TForm1> form = std::make_unique<terminal::TForm1>();
};

// The text of an error of the port that comes from a failed system call.
inline ::testing::Matcher<std::string> PortError(const std::string& text)
{
    return ::testing::MatchesRegex(text + " \\(win error code: [0-9]+\\)");
}

}  // namespace terminaltest
