/*
 * Shows a reading as large digits with a row of status marks beneath, and reports it to assistive
 * technology. Show takes the reading in: it hands value and unit to the digits, redoes the marks
 * only when the words differ, and sends an event only when the description differs. The
 * accessibility class keeps no text of its own but asks the readout for its description, so that
 * must be stored before the event goes out.
 */
#include "terminal/weights/WeightReadout.h"

#include "terminal/weights/WeightDigits.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace terminal {
namespace {

class ReadoutAccessibility : public QAccessibleWidget {
public:
    explicit ReadoutAccessibility(WeightReadout* readout) : QAccessibleWidget(readout, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto* readout = static_cast<const WeightReadout*>(widget());
        if (kind == QAccessible::Name)
            return QStringLiteral("Weight");
        // Value and description give the same sentence, and before the first reading a phrase
        // stands in for the empty one.
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return readout->Description().isEmpty() ? QStringLiteral("no reading yet") : readout->Description();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* ReadoutFactory(const QString& className, QObject* object)
{
    // Qt passes the class name with its namespace, so renaming either must be followed here, or
    // the readout falls back to the plain widget interface. Returning null leaves the object to
    // other factories.
    if (className == QLatin1String("terminal::WeightReadout") && object && object->isWidgetType())
        return new ReadoutAccessibility(static_cast<WeightReadout*>(object));
    return nullptr;
}

// A colour that repeats what a mark's word says.
QLatin1String MarkColour(const QString& word)
{
    // The first test that fits decides, so the order matters. Case matters too: this needs the
    // word as the status gives it, not the capitalised text of the label.
    if (word.startsWith(QLatin1String("stable")))
        return QLatin1String("#1b7a1b");
    if (word.startsWith(QLatin1String("motion")))
        return QLatin1String("#b36b00");
    if (word.contains(QLatin1String("range")) || word == QLatin1String("busy"))
        return QLatin1String("#b00020");
    return QLatin1String("#1f4e9a");
}

}  // namespace

WeightReadout::WeightReadout(QWidget* parent)
    : QWidget(parent), digits_(new WeightDigits(this))
{
    // A static is initialised once, so the factory is installed with the first readout and not
    // again for each further one.
    static const bool installed = (QAccessible::installFactory(ReadoutFactory), true);
    Q_UNUSED(installed);
    setFocusPolicy(Qt::TabFocus);  // a screen reader user reaches it with Tab

    auto* marks = new QHBoxLayout;
    marks->addStretch(1);
    // The labels are made once and then shown or hidden as needed, so at most five words appear. A
    // hidden label takes no room, and the stretches on both sides keep the rest centred.
    for (int i = 0; i < 5; ++i) {
        auto* mark = new QLabel(this);
        mark->setVisible(false);
        QFont markFont = mark->font();
        markFont.setBold(true);
        mark->setFont(markFont);
        marks_ << mark;
        marks->addWidget(mark);
    }
    marks->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addWidget(digits_);
    column->addLayout(marks);
}

void WeightReadout::Show(const std::optional<weights::Reading>& reading, const weights::ReadingStatus& status)
{
    // Without a reading the last one stays on display, marks and description included.
    if (!reading)
        return;
    // A reading may come without a value; it shows dashes, and its marks and description are still
    // updated.
    digits_->Show(reading->value ? reading->value->Text() : QStringLiteral("-----"), reading->unit);
    const QStringList words = status.Words();
    if (words != words_)
        ShowMarks(words);
    const QString description = weights::Describe(reading->value, reading->unit, status);
    if (description == description_)
        return;
    description_ = description;
    // Told only when the text changes: a scale at rest repeats itself ten times a second.
    QAccessibleValueChangeEvent event(this, description_);
    QAccessible::updateAccessibility(&event);
}

void WeightReadout::ShowMarks(const QStringList& words)
{
    // Styling a label polishes it again: done only when the marks change,
    // not for each of the ten readings a second a scale at rest repeats.
    words_ = words;
    // Runs over all the labels, not just the words, so that leftovers are hidden: going from three
    // words to one hides the second and third.
    for (qsizetype i = 0; i < marks_.size(); ++i) {
        QLabel* mark = marks_[i];
        const bool shown = i < words.size();
        if (shown) {
            mark->setText(words[i].left(1).toUpper() + words[i].mid(1));
            mark->setStyleSheet(
                QStringLiteral("color: %1; border: 1px solid %1; padding: 1px 4px;").arg(MarkColour(words[i])));
        }
        mark->setVisible(shown);
    }
}

QString WeightReadout::ValueText() const { return digits_->Value(); }
QString WeightReadout::UnitText() const { return digits_->Unit(); }

QStringList WeightReadout::Marks() const
{
    QStringList words;
    for (QLabel* mark : marks_)
        if (!mark->isHidden())
            words << mark->text();
    return words;
}

}  // namespace terminal
