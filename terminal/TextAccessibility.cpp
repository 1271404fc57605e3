/*
 * Gives the log and the send box a text interface for Qt's accessibility, through a factory that
 * picks the adapter by class name. The adapters keep no text or selection of their own but read
 * the widget at the time of the call. LogText turns offsets into places in the memo and back;
 * SendBoxText works with cursors on the edit's document. TextBase reduces some requests to the
 * calls these two implement.
 */
#include "terminal/TextAccessibility.h"

#include "terminal/ByteEdit.h"
#include "log/DisplayText.h"
#include "terminal/ControlChips.h"
#include "terminal/LogMemo.h"

#include <QAccessibleWidget>
#include <QTextCursor>

namespace terminal {

namespace {

// Text interface parts both controls share: attributes and geometry are not
// told.
class TextBase : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    using QAccessibleWidget::QAccessibleWidget;

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two bases the text interface lies at another address than the
        // object, and the caller takes the void pointer as the interface itself.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        // The value is the whole text, fetched through the range call that the derived class
        // implements.
        if (type == QAccessible::Value)
            return text(0, characterCount());
        return QAccessibleWidget::text(type);
    }
    using QAccessibleTextInterface::text;

    // There is one selection at most, so adding one replaces it.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Putting the cursor where it already is leaves it with nothing selected.
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        // No attributes, yet the range is set to the whole text, as one run.
        return {};
    }
};

class LogText final : public TextBase {
public:
    explicit LogText(TLogMemo* memo)
        : TextBase(memo, QAccessible::EditableText)
    {
    }
    using TextBase::text;  // the widget's texts (name, value) beside the range

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The role given to the base is that of editable text; this state, and the lack of the
        // editable interface, tell that the log cannot be changed.
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // An index other than 0, or an empty selection, is answered with 0 and 0.
        if (selectionIndex == 0 && selectionCount() == 1) {
            *startOffset = int(Memo()->OffsetOf(Memo()->SelectionStart()));
            *endOffset = int(Memo()->OffsetOf(Memo()->SelectionEnd()));
        }
    }
    int selectionCount() const override { return Memo()->SelectionStart() != Memo()->SelectionEnd() ? 1 : 0; }
    void setSelection(int, int startOffset, int endOffset) override
    {
        Memo()->Select(Memo()->PlaceAtOffset(startOffset), Memo()->PlaceAtOffset(endOffset));
    }
    // The log's cursor is taken to be the end of its selection.
    int cursorPosition() const override { return int(Memo()->OffsetOf(Memo()->SelectionEnd())); }
    void setCursorPosition(int position) override
    {
        const LogPlace place = Memo()->PlaceAtOffset(position);
        Memo()->Select(place, place);
    }
    QString text(int startOffset, int endOffset) const override { return Memo()->TextBetween(startOffset, endOffset); }
    // The interface counts in int, so a longer log is told as INT_MAX characters.
    int characterCount() const override { return int(qMin<qint64>(Memo()->TextLength(), INT_MAX)); }
    void scrollToSubstring(int startIndex, int) override { Memo()->ScrollTo(Memo()->PlaceAtOffset(startIndex)); }

private:
    TLogMemo* Memo() const { return static_cast<TLogMemo*>(widget()); }
};

class SendBoxText final : public TextBase, public QAccessibleEditableTextInterface {
public:
    explicit SendBoxText(TByteEdit* edit)
        : TextBase(edit, QAccessible::EditableText)
    {
    }
    using TextBase::text;  // the widget's texts (name, value) beside the range

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        // The plain text interface is still answered by the base; without this call it would be
        // lost.
        return TextBase::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = false;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    // One character per byte, a chip being one character too, so offsets
    // are the document's positions.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const QTextCursor cursor = Edit()->textCursor();
        const bool any = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = any ? cursor.selectionStart() : 0;
        *endOffset = any ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return Edit()->textCursor().hasSelection() ? 1 : 0; }
    void setSelection(int, int startOffset, int endOffset) override { Edit()->setTextCursor(Cursor(startOffset, endOffset)); }
    // This may be either end of the selection: one made from 9 back to 4 has its cursor at 4,
    // while selection() tells 4 and 9.
    int cursorPosition() const override { return Edit()->textCursor().position(); }
    void setCursorPosition(int position) override { Edit()->setTextCursor(Cursor(position, position)); }
    QString text(int startOffset, int endOffset) const override
    {
        // The text is built anew from the bytes at each call; offsets 2 to 5 take three
        // characters.
        return logdoc::BytesToDisplay(Edit()->Bytes()).mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Edit()->Bytes().size()); }
    // Done by moving the cursor, so a selection is dropped.
    void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }

    // Deleting replaces a range with nothing, and inserting replaces an empty range, so both share
    // the limits and conversion of replaceText.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // A cursor of its own on the document, so the edit's visible cursor is not first moved to
        // the range.
        QTextCursor cursor = Cursor(startOffset, endOffset);
        InsertBytes(cursor, logdoc::DisplayToBytes(text));
    }

private:
    TByteEdit* Edit() const { return static_cast<TByteEdit*>(widget()); }
    QTextCursor Cursor(int from, int to) const
    {
        const int last = characterCount();
        QTextCursor cursor(Edit()->document());
        // Qt ignores a position outside the document and leaves the cursor where it was, so both
        // are limited first: with 5 bytes, -1 to 9 becomes 0 to 5.
        cursor.setPosition(qBound(0, from, last));
        // The anchor stays at `from`, so a `to` below it selects backwards with the cursor at the
        // lower end.
        cursor.setPosition(qBound(0, to, last), QTextCursor::KeepAnchor);
        return cursor;
    }
};

// Qt asks with the object's class name and then those of its base classes, so a subclass of either
// widget is found too. A match also makes the static cast valid.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String(TLogMemo::staticMetaObject.className()))
        return new LogText(static_cast<TLogMemo*>(object));
    if (className == QLatin1String(TByteEdit::staticMetaObject.className()))
        return new SendBoxText(static_cast<TByteEdit*>(object));
    // Null lets Qt go on to other factories for the remaining widgets.
    return nullptr;
}

}  // namespace

void InstallTextAccessibility()
{
    // A local static is initialised on the first call alone, and that is what installs the
    // factory; the value itself serves no other end.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace terminal
