#pragma once
// The readings over time, painted from the history: the last minutes or the
// whole session, with the value axis in the readings' unit. Each pixel
// column draws one line from the least to the greatest value that fell in
// it (ReadingHistory::Columns), so a whole shift costs what a minute does.
// Hovering shows the nearest reading's time and value.
#include <QWidget>
#include <optional>

namespace weights {
class ReadingHistory;
}

namespace terminal {

class TrendPlot : public QWidget {
    Q_OBJECT
public:
    explicit TrendPlot(const weights::ReadingHistory& history, QWidget* parent = nullptr);

    // The span shown up to the latest reading; 0 shows the whole session.
    void SetSpanMs(qint64 spanMs);
    qint64 SpanMs() const { return spanMs_; }
    // What hovering shows ("12:03:04.512  12.345 kg"), empty when nothing is near.
    const QString& HoverText() const { return hoverText_; }

    QSize sizeHint() const override { return {640, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct View {
        qint64 fromMs;
        qint64 toMs;
        QRect area;  // where the readings are drawn
    };
    View CurrentView() const;
    void Hover(int x);

    const weights::ReadingHistory& history_;
    qint64 spanMs_ = 5 * 60 * 1000;
    std::optional<qsizetype> hovered_;
    QString hoverText_;
};

}  // namespace terminal
