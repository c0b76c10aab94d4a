#pragma once

#include "TextUndoHistory.h"

#include <QObject>
#include <QString>
#include <functional>

namespace tsy
{

class ExactTextEdit;

// The text of one field of a small editor form, with its own undo history
// and an optional limit in user-perceived characters: each change the user
// makes is cut to the limit (limitExceeded) and recorded as one undo step;
// setDirect() changes the text without a step.
class EditedText : public QObject
{
    Q_OBJECT
  public:
    explicit EditedText(const QString &initial = {}, qsizetype limit = -1, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void userEdit(const QString &text);
    void setDirect(const QString &text);
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    void undo();
    void redo();
    // While an undo or redo shows its text: where the caret goes (after the
    // text it put back); else -1.
    qsizetype restoredCaret() const { return m_restoredCaret; }

  Q_SIGNALS:
    void textChanged(const QString &text);
    void limitExceeded();

  private:
    void store(const QString &text);
    void storeRestored(const QString &text);
    QString m_text;
    qsizetype m_limit;
    TextUndoHistory m_history;
    qsizetype m_restoredCaret = -1;
};

// Keeps a text editor and an EditedText in step: what the user types goes to
// the text through userEdit(); changes of the text (undo, a cut, a direct
// change) show in the editor. The editor's own undo is switched off.
void bindTextEditor(ExactTextEdit *editor, EditedText *text);

// A text editor claims the undo and redo keys for its own history; after
// this they reach the form's own undo and redo keys instead.
void routeUndoKeysToForm(QWidget *editor);

} // namespace tsy
