/*
 * Builds the controls of the request box and turns clicks and timer ticks into the Send signal.
 * The list, the control-character buttons and typing all end in the same byte edit, and its bytes
 * are read afresh at each send, so an edit made while repeating goes out with the next tick. The
 * checked state of the repeat button drives the timer: a click and a call to StopRepeating both
 * reach SetRepeating through its toggled signal.
 */
#include "terminal/weights/RequestSender.h"

#include "terminal/ByteEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace terminal {
namespace {

struct CommonRequest {
    const char* caption;
    const char* bytes;
};

// Requests many scales answer with their weight.
const CommonRequest kCommon[] = {
    {"W CR", "W\r"}, {"S CR LF", "S\r\n"}, {"SI CR LF", "SI\r\n"}, {"P CR LF", "P\r\n"}, {"ENQ", "\x05"},
};

struct ControlKey {
    const char* caption;
    char byte;
};

const ControlKey kControls[] = {{"CR", '\r'}, {"LF", '\n'}, {"ENQ", '\x05'}, {"STX", '\x02'}, {"ETX", '\x03'}, {"ESC", '\x1b'}};

}  // namespace

RequestSender::RequestSender(QWidget* parent)
    : QGroupBox(QStringLiteral("Request"), parent),
      common_(new QComboBox(this)),
      request_(new TByteEdit(this)),
      interval_(new QSpinBox(this)),
      sendOnce_(new QPushButton(QStringLiteral("Send Once"), this)),
      repeat_(new QPushButton(QStringLiteral("Start"), this)),
      timer_(new QTimer(this))
{
    common_->addItem(QStringLiteral(u"Common requests\u2026"));
    // These land at index 1 and up, behind the heading at index 0, which carries no bytes.
    // QByteArray takes each text up to its first zero byte, so a request with a zero inside would
    // be cut short here.
    for (const CommonRequest& common : kCommon)
        common_->addItem(QLatin1String(common.caption), QByteArray(common.bytes));
    common_->setAccessibleName(QStringLiteral("Common requests"));
    // The activated signal comes from the user's choice and not from setCurrentIndex, so going
    // back to the heading below does not run this again, and the same request can be picked twice
    // in a row.
    connect(common_, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            request_->SetBytes(common_->itemData(index).toByteArray());
        common_->setCurrentIndex(0);
    });
    request_->setAccessibleName(QStringLiteral("Request"));
    request_->setFixedHeight(QFontMetrics(request_->font()).height() + 10);
    request_->SetBytes("W\r");

    interval_->setRange(50, 600000);
    interval_->setValue(500);
    interval_->setSuffix(QStringLiteral(" ms"));
    interval_->setAccessibleName(QStringLiteral("Every"));
    repeat_->setCheckable(true);

    auto* controls = new QHBoxLayout;
    for (const ControlKey& key : kControls) {
        auto* button = new QPushButton(QLatin1String(key.caption), this);
        button->setAutoDefault(false);
        button->setMaximumWidth(QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("WWWW")));
        const char byte = key.byte;
        // Adds at the end of the request wherever the cursor stands: "W" and a click on CR give
        // "W\r".
        connect(button, &QPushButton::clicked, this, [this, byte] { request_->SetBytes(request_->Bytes() + byte); });
        controls->addWidget(button);
    }
    controls->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(common_, 0, 0);
    grid->addWidget(request_, 0, 1, 1, 3);
    grid->addLayout(controls, 1, 1, 1, 3);
    grid->addWidget(sendOnce_, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Every"), this), 2, 1, Qt::AlignRight);
    grid->addWidget(interval_, 2, 2);
    grid->addWidget(repeat_, 2, 3);
    grid->setColumnStretch(1, 1);

    connect(sendOnce_, &QPushButton::clicked, this, [this] { emit Send(request_->Bytes()); });
    connect(repeat_, &QPushButton::toggled, this, &RequestSender::SetRepeating);
    connect(timer_, &QTimer::timeout, this, [this] { emit Send(request_->Bytes()); });
    // On a running timer a new interval starts the wait over; on a stopped one it starts nothing.
    connect(interval_, &QSpinBox::valueChanged, timer_, [this](int ms) { timer_->setInterval(ms); });
}

bool RequestSender::Repeating() const { return timer_->isActive(); }

// Does nothing when the button is already up, since toggled is emitted only on a change.
void RequestSender::StopRepeating() { repeat_->setChecked(false); }

void RequestSender::SetRepeating(bool on)
{
    repeat_->setText(on ? QStringLiteral("Stop") : QStringLiteral("Start"));
    if (!on) {
        timer_->stop();
        return;
    }
    // The timer starts before the first request is sent: a receiver that calls StopRepeating from
    // within Send then stops a running timer. The other way round, the start would follow the
    // stop, and the timer would run under a button that reads "Start".
    timer_->start(interval_->value());
    emit Send(request_->Bytes());  // the first at once, not an interval later
}

}  // namespace terminal
