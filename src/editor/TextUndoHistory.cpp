/*
 * Keeps two stacks of minimal text changes. record() trims the common prefix and suffix of the old
 * and new text and keeps only the differing spans. undo() and redo() replace that span, move the
 * step to the other stack and set the caret that the editor reads right after.
 */
#include "TextUndoHistory.h"

#include <algorithm>

namespace tsy
{

void TextUndoHistory::record(const QString &before, const QString &after)
{
    if (before == after)
        return;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix is capped at shorter - prefix so it never overlaps the prefix. Example: "aa" to
    // "aaa" gives prefix 2 and suffix 0, so the step is position 2, removed "", inserted "a".
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    m_undo.push_back(Step{prefix, before.mid(prefix, before.size() - prefix - suffix),
                          after.mid(prefix, after.size() - prefix - suffix)});
    // A new change invalidates the undone steps, and the caret hint is reset.
    m_redo.clear();
    m_caret = -1;
}

QString TextUndoHistory::undo(const QString &current)
{
    if (m_undo.empty())
        return current;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    QString text = current;
    // This relies on current being the text after the step: the inserted span at position is
    // swapped back for the removed one, and the caret lands after it.
    text.replace(step.position, step.inserted.size(), step.removed);
    m_caret = step.position + step.removed.size();
    m_redo.push_back(std::move(step));
    return text;
}

QString TextUndoHistory::redo(const QString &current)
{
    if (m_redo.empty())
        return current;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    QString text = current;
    text.replace(step.position, step.removed.size(), step.inserted);
    m_caret = step.position + step.inserted.size();
    m_undo.push_back(std::move(step));
    return text;
}

void TextUndoHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_caret = -1;
}

} // namespace tsy
