#pragma once
// The log's find bar: what to find, as shown or as hex pairs of bytes, and
// whether the last search found it. Enter or F3 finds the next match,
// Shift+Enter or Shift+F3 the previous; Escape closes the bar, and stops a
// search that still runs.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace terminal {

class LogFindBar : public QWidget {
    Q_OBJECT
public:
    explicit LogFindBar(QWidget* parent = nullptr);

    QLineEdit* Text() const { return text_; }
    QCheckBox* HexBytes() const { return hexBytes_; }
    // Shows whether the last search found something; a miss turns the text
    // red and says so beside it.
    void SetFound(bool found);
    // A search that takes a while says how far it got, 0 to 1.
    void ShowProgress(double progress);
    bool Found() const { return found_; }

signals:
    void Search(bool backwards);
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* text_;
    QCheckBox* hexBytes_;
    QLabel* status_;
    bool found_ = true;
};

}  // namespace terminal
