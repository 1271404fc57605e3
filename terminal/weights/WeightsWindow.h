#pragma once
// The Weights window: what the scale on the interactive port weighs, decoded
// from the received data. It takes that data from the port's subscription
// only while it is shown, so with it closed nothing of it runs. Non-modal;
// the main window stays as it is.
#include "serial/ComPort.h"
#include "weights/WeightDecoder.h"
#include "weights/session/WeightSession.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace terminal {

class RequestSender;
class ScaleFinder;
class StatisticsView;
class TrendPlot;
class WeightReadout;

class WeightsWindow : public QWidget {
    Q_OBJECT
public:
    // `port` may go before the window does.
    explicit WeightsWindow(serial::TComPort* port, QWidget* parent = nullptr);
    ~WeightsWindow() override;

    // Readings from wherever they were decoded, as the port's data gives them.
    void Take(const std::vector<weights::Reading>& readings);
    // Writes the readings kept as CSV; a failure shows the error box with
    // the reason and leaves any file there as it was.
    bool SaveTo(const QString& path);
    // Puts the latest value, as sent, on the clipboard.
    void CopyValue();

    const weights::WeightSession& Session() const { return session_; }
    WeightReadout* Readout() const { return readout_; }
    TrendPlot* Plot() const { return plot_; }
    StatisticsView* Statistics() const { return statistics_; }
    RequestSender* Sender() const { return sender_; }
    ScaleFinder* Finder() const { return finder_; }
    QComboBox* FormatChoice() const { return formatChoice_; }
    QComboBox* SpanChoice() const { return spanChoice_; }
    QSpinBox* HoldChoice() const { return hold_; }
    // "Comma status line, 9.8 readings/s" and the failed frames, as shown.
    QString FormatText() const;
    QString FailedText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Received(const serial::ReceivedChunk& chunk);
    void SendRequest(const QByteArray& request);
    void PinFormat(int index);
    void ShowState();
    void ShowReading();
    void ShowFigures();
    void ShowRate();
    void Unsubscribe();

    QPointer<serial::TComPort> port_;
    int subscription_ = 0;
    weights::WeightDecoder decoder_;
    weights::WeightSession session_;
    std::vector<weights::Reading> decoded_;
    weights::DecoderCounts shownCounts_;  // as the failed frames show them

    WeightReadout* readout_;
    QLabel* format_;
    QLabel* failed_;
    QComboBox* formatChoice_;
    QSpinBox* hold_;
    StatisticsView* statistics_;
    QComboBox* spanChoice_;
    QPushButton* copy_;
    QPushButton* save_;
    TrendPlot* plot_;
    RequestSender* sender_;
    ScaleFinder* finder_;
    QTimer* rateClock_;
    QTimer* figuresDue_;  // the figures of readings taken since they were last shown
};

}  // namespace terminal
