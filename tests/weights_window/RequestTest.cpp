/*
 * Drives the request part of a WeightsWindow over an in-memory line and compares the bytes that
 * reach it. The port's name and LoopLine::Of name the same line, so whatever the window sends
 * shows up in Written(). The tests cover filling in a request, sending it once or repeatedly, and
 * a send that fails.
 */
#include "terminal/weights/RequestSender.h"
#include "terminal/weights/WeightsWindow.h"

#include "serial/backend/LoopDevice.h"
#include "terminal/ByteEdit.h"
#include "tests/support/TestEnvironment.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace terminal {
namespace {

using serial::backend::LoopLine;

struct RequestTest : ::testing::Test {
    RequestTest()
    {
        line->SetAnswer(LoopLine::Silent);
        port.SetPort("loop://scale");
    }
    // Members are built in this order and destroyed in reverse, so the port outlives the window
    // that holds its address.
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    std::shared_ptr<LoopLine> line = LoopLine::Of("scale");
    serial::TComPort port;
    WeightsWindow window{&port};
    RequestSender& sender = *window.Sender();
};

TEST_F(RequestTest, CommonRequestsAndControlKeysTypeTheRequest)
{
    const QByteArray expected[] = {"W\r", "S\r\n", "SI\r\n", "P\r\n", "\x05"};
    ASSERT_EQ(sender.Common()->count(), 6);
    // Entry 0 is skipped: it is where the choice returns after each pick, which leaves five
    // requests in six entries.
    for (int i = 1; i < sender.Common()->count(); ++i) {
        sender.Common()->activated(i);
        EXPECT_EQ(sender.Request()->Bytes(), expected[i - 1]) << sender.Common()->itemText(i).toStdString();
        EXPECT_EQ(sender.Common()->currentIndex(), 0);  // ready to choose again
    }
    sender.Request()->SetBytes("Q");
    for (QPushButton* key : sender.findChildren<QPushButton*>())
        if (key->text() == "STX" || key->text() == "CR")
            key->click();
    EXPECT_EQ(sender.Request()->Bytes(), "Q\r\x02");
}

TEST_F(RequestTest, SentOnceOrEveryIntervalOnlyWhileRunningAndShown)
{
    port.OpenPort();
    window.show();
    sender.Request()->SetBytes("S\r\n");
    sender.SendOnce()->click();
    EXPECT_EQ(line->Written(), "S\r\n");

    sender.Interval()->setValue(50);
    sender.Repeat()->click();
    EXPECT_TRUE(sender.Repeating());
    EXPECT_EQ(sender.Repeat()->text(), "Stop");
    EXPECT_EQ(line->Written(), "S\r\nS\r\n");  // the first at once
    ASSERT_TRUE(testsupport::PumpUntil([&] { return line->Written().size() >= 5 * 3; }, 5000));
    // If 15 bytes were written, five whole requests must be found; a torn or mixed request would
    // lower the count.
    EXPECT_EQ(QByteArray::fromStdString(line->Written()).count("S\r\n"), qsizetype(line->Written().size() / 3));

    window.hide();
    EXPECT_FALSE(sender.Repeating());
    EXPECT_EQ(sender.Repeat()->text(), "Start");
    EXPECT_TRUE(services.errors.isEmpty());
}

TEST_F(RequestTest, AFailedSendShowsOneErrorAndStopsRepeating)
{
    window.show();
    sender.Interval()->setValue(50);
    // The first send happens on the click itself, so the failure shows without waiting for the
    // interval.
    sender.Repeat()->click();  // the port is closed
    EXPECT_FALSE(sender.Repeating());
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(line->Written().empty());
}

}  // namespace
}  // namespace terminal
