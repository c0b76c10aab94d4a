#pragma once

#include <QString>
#include <vector>

namespace tsy
{

// The undo history of one text field: one step per change the user made,
// kept as the changed span only (a keystroke in a long text stores a
// character, not two copies of the text). Undo gives back the text before the
// step, redo the text after it; a new change drops the redo steps.
class TextUndoHistory
{
  public:
    // Records the change from `before` to `after`; nothing when they are equal.
    void record(const QString &before, const QString &after);
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The text before the last step, given the current text (which is the
    // text after it); the step moves to the redo side.
    QString undo(const QString &current);
    // The text after the last undone step; the step moves back to the undo side.
    QString redo(const QString &current);
    // Where the caret belongs after the last undo or redo: after the text it
    // put back, so that the next keys follow it. -1 when the last call was
    // neither.
    qsizetype caretAfterLastStep() const { return m_caret; }
    void clear();

  private:
    struct Step {
        qsizetype position = 0;
        QString removed;  // the span of the text before the step
        QString inserted; // the span that took its place
    };
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    qsizetype m_caret = -1;
};

} // namespace tsy
