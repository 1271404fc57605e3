/*
 * Gathers what to find and reports the user's wishes as signals; it does no searching itself. The
 * receiver reads the text and the hex choice from the widgets and answers with ShowProgress while
 * it works and SetFound at the end. Both write to the same status label, so the later call
 * replaces what the earlier one showed.
 */
#include "terminal/LogFindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace terminal {

LogFindBar::LogFindBar(QWidget* parent)
    : QWidget(parent), text_(new QLineEdit(this)), hexBytes_(new QCheckBox(QStringLiteral("Hex bytes"), this)),
      status_(new QLabel(this))
{
    setObjectName(QStringLiteral("LogFindBar"));
    setAutoFillBackground(true);
    text_->setObjectName(QStringLiteral("FindText"));
    text_->setPlaceholderText(QStringLiteral("Find in the log"));
    text_->setAccessibleName(QStringLiteral("Find in the log"));
    text_->setClearButtonEnabled(true);
    hexBytes_->setToolTip(QStringLiteral("Find the bytes written as hex pairs, as in 02 31 0D"));

    auto* previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(QStringLiteral("Previous match (Shift+Enter, Shift+F3)"));
    auto* next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(QStringLiteral("Next match (Enter, F3)"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral(u"\u2715"));
    close->setToolTip(QStringLiteral("Close (Escape)"));
    close->setAutoRaise(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(text_, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(hexBytes_);
    row->addWidget(status_);
    row->addWidget(close);

    connect(previous, &QToolButton::clicked, this, [this] { emit Search(true); });
    connect(next, &QToolButton::clicked, this, [this] { emit Search(false); });
    connect(close, &QToolButton::clicked, this, [this] { emit Closed(); });
    // A miss was about the old text or mode, so changing either clears it.
    connect(text_, &QLineEdit::textChanged, this, [this] { SetFound(true); });
    connect(hexBytes_, &QCheckBox::toggled, this, [this] { SetFound(true); });
}

void LogFindBar::SetFound(bool found)
{
    found_ = found;
    status_->setText(found ? QString() : QStringLiteral("Not found"));
    // Starts from the bar's palette, not the field's own, which may still be red from an earlier
    // miss.
    QPalette palette = text_->parentWidget()->palette();
    if (!found) {
        palette.setColor(QPalette::Base, QColor(255, 205, 205));
        // The pale red is fixed, so the text colour is too: a dark theme's light text would be
        // hard to read on it.
        palette.setColor(QPalette::Text, Qt::black);
    }
    text_->setPalette(palette);
}

// Leaves `found_` and the field's colour as they were; 0.426 shows as 43 %.
void LogFindBar::ShowProgress(double progress)
{
    status_->setText(QStringLiteral(u"Searching\u2026 %1 %").arg(qRound(progress * 100)));
}

// Keys the focused child leaves unhandled come up to the bar, so these work from the text field;
// the rest go on to the base class.
void LogFindBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        emit Search(event->modifiers() & Qt::ShiftModifier);
        return;
    case Qt::Key_Escape:
        emit Closed();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace terminal
