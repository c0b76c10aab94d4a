/*
 * Keeps one form field's text with its own undo history and connects that text to an
 * ExactTextEdit. User edits come in through userEdit(), are cut to the limit and recorded as one
 * step each. Undo and redo go through storeRestored(), which exposes the caret position for the
 * duration of the change signal. store() emits textChanged only when the text really changes, and
 * bindTextEditor's show() relies on that to avoid an echo loop.
 */
#include "EditedText.h"

#include "UserCharacters.h"
#include "app/ExactTextEdit.h"
#include "app/Shortcuts.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <algorithm>

namespace tsy
{

namespace
{

class UndoKeyFilter : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // If ShortcutOverride is ignored, the editor does not claim the key, so the undo and redo
        // shortcuts go on to the form's actions.
        if (event->type() == QEvent::ShortcutOverride) {
            const QKeySequence keys(static_cast<QKeyEvent *>(event)->keyCombination());
            if (keys == shortcutKeys(Shortcut::undo) || keys == shortcutKeys(Shortcut::redo)) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

EditedText::EditedText(const QString &initial, qsizetype limit, QObject *parent)
    : QObject(parent), m_text(initial), m_limit(limit)
{
}

void EditedText::userEdit(const QString &text)
{
    // An unchanged text, such as the editor echoing back what show() just set, records no step.
    if (text == m_text)
        return;
    // A negative limit means the field has no limit.
    const bool tooLong = m_limit >= 0 && exceedsUserCharacters(text, m_limit);
    const QString stored = tooLong ? cutToUserCharacters(text, m_limit) : text;
    m_history.record(m_text, stored);
    store(stored);
    if (tooLong)
        Q_EMIT limitExceeded();
}

void EditedText::setDirect(const QString &text)
{
    // The history's steps stay valid only if they apply to the current
    // text, so a direct change starts a new history.
    m_history.clear();
    store(text);
}

void EditedText::undo()
{
    if (m_history.canUndo())
        storeRestored(m_history.undo(m_text));
}

void EditedText::redo()
{
    if (m_history.canRedo())
        storeRestored(m_history.redo(m_text));
}

void EditedText::storeRestored(const QString &text)
{
    // The caret is set only while store() emits, so show() places the caret after the text that
    // was put back; afterwards it is -1 again.
    m_restoredCaret = m_history.caretAfterLastStep();
    store(text);
    m_restoredCaret = -1;
}

void EditedText::store(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}

void bindTextEditor(ExactTextEdit *editor, EditedText *text)
{
    // The editor's own undo is switched off so that only EditedText's history applies.
    editor->setUndoRedoEnabled(false);
    const auto show = [editor, text](const QString &value) {
        // This early return stops the loop: setExactText would otherwise raise exactTextChanged,
        // which calls userEdit.
        if (editor->exactText() == value)
            return;
        const int position =
            text->restoredCaret() >= 0 ? static_cast<int>(text->restoredCaret()) : editor->textCursor().position();
        editor->setExactText(value);
        QTextCursor cursor = editor->textCursor();
        // characterCount() counts the final paragraph separator, so the highest caret position is
        // count-1. For example, a caret at 10 on a new 4-character text (count 5) lands at 4.
        cursor.setPosition(std::min<int>(position, static_cast<int>(editor->document()->characterCount() - 1)));
        editor->setTextCursor(cursor);
    };
    show(text->text());
    QObject::connect(editor, &ExactTextEdit::exactTextChanged, text, &EditedText::userEdit);
    QObject::connect(text, &EditedText::textChanged, editor, show);
}

void routeUndoKeysToForm(QWidget *editor)
{
    editor->installEventFilter(new UndoKeyFilter(editor));
}

} // namespace tsy
