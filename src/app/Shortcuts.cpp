/*
 * Maps each Shortcut to its key chord and writes chords out for hints. shortcutKeys is the single
 * table. shortcutText gives the portable text of a sequence, and shortcutKeyNames splits that same
 * text into key-cap names. modifierKeyName reuses the splitter to learn how one modifier is
 * written.
 */
#include "Shortcuts.h"

namespace tsy
{

QKeySequence shortcutKeys(Shortcut shortcut)
{
    // Several entries share one chord, such as Ctrl+Up for scrollListToTop and scrollToNote, or
    // Ctrl+1 for openListPosition1 and openChildNote1. A chord therefore does not identify a
    // single Shortcut.
    switch (shortcut) {
    case Shortcut::newWindow:
        return QKeySequence(Qt::CTRL | Qt::Key_N);
    case Shortcut::closeWindow:
        return QKeySequence(Qt::CTRL | Qt::Key_W);
    case Shortcut::quit:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case Shortcut::settings:
        return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case Shortcut::toggleAppearance:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    case Shortcut::undo:
        return QKeySequence(Qt::CTRL | Qt::Key_Z);
    case Shortcut::redo:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    case Shortcut::minimize:
        return QKeySequence(Qt::CTRL | Qt::Key_M);
    case Shortcut::newNote:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    case Shortcut::saveNote:
        return QKeySequence(Qt::CTRL | Qt::Key_S);
    case Shortcut::saveNoteAndStay:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    case Shortcut::insertDate:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D);
    case Shortcut::insertTime:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T);
    case Shortcut::expandSheet:
        return QKeySequence(Qt::CTRL | Qt::Key_Plus);
    case Shortcut::collapseSheet:
        return QKeySequence(Qt::CTRL | Qt::Key_Minus);
    case Shortcut::pasteAttachments:
        return QKeySequence(Qt::CTRL | Qt::Key_V);
    case Shortcut::copyImage:
        return QKeySequence(Qt::CTRL | Qt::Key_C);
    case Shortcut::previousImage:
        return QKeySequence(Qt::Key_Left);
    case Shortcut::nextImage:
        return QKeySequence(Qt::Key_Right);
    case Shortcut::scrollListToTop:
        return QKeySequence(Qt::CTRL | Qt::Key_Up);
    case Shortcut::scrollListToBottom:
        return QKeySequence(Qt::CTRL | Qt::Key_Down);
    case Shortcut::dismissSearch:
        return QKeySequence(Qt::CTRL | Qt::Key_BracketLeft);
    case Shortcut::openListPosition1:
        return QKeySequence(Qt::CTRL | Qt::Key_1);
    case Shortcut::openListPosition2:
        return QKeySequence(Qt::CTRL | Qt::Key_2);
    case Shortcut::openListPosition3:
        return QKeySequence(Qt::CTRL | Qt::Key_3);
    case Shortcut::openListPosition4:
        return QKeySequence(Qt::CTRL | Qt::Key_4);
    case Shortcut::openListPosition5:
        return QKeySequence(Qt::CTRL | Qt::Key_5);
    case Shortcut::scrollToNote:
        return QKeySequence(Qt::CTRL | Qt::Key_Up);
    case Shortcut::scrollToHints:
        return QKeySequence(Qt::CTRL | Qt::Key_Down);
    case Shortcut::editNote:
        return QKeySequence(Qt::CTRL | Qt::Key_E);
    case Shortcut::editPrivateComment:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
    case Shortcut::deleteNote:
        return QKeySequence(Qt::CTRL | Qt::Key_Backspace);
    case Shortcut::navigateBack:
        return QKeySequence(Qt::CTRL | Qt::Key_BracketLeft);
    case Shortcut::openChildNote1:
        return QKeySequence(Qt::CTRL | Qt::Key_1);
    case Shortcut::openChildNote2:
        return QKeySequence(Qt::CTRL | Qt::Key_2);
    case Shortcut::openChildNote3:
        return QKeySequence(Qt::CTRL | Qt::Key_3);
    case Shortcut::openChildNote4:
        return QKeySequence(Qt::CTRL | Qt::Key_4);
    case Shortcut::openChildNote5:
        return QKeySequence(Qt::CTRL | Qt::Key_5);
    }
    // Reached only for a value outside the enumerators. The empty sequence then gives an empty
    // text and no key names.
    return {};
}

QString shortcutText(const QKeySequence &keys)
{
    // PortableText uses fixed English key names such as "Ctrl" whatever the locale, which is the
    // form shortcutKeyNames splits.
    return keys.toString(QKeySequence::PortableText);
}

QStringList shortcutKeyNames(const QKeySequence &keys)
{
    QStringList names;
    // Each chord of a multi-chord sequence is split on its own and its names are appended, so a
    // two-chord sequence gives one flat list.
    for (int i = 0; i < keys.count(); ++i) {
        const QString chord = QKeySequence(keys[i]).toString(QKeySequence::PortableText);
        // "Ctrl++" names the plus key; split only on the separators.
        QString part;
        for (int c = 0; c < chord.size(); ++c) {
            // A '+' ends a name only while a name is in progress; a '+' with nothing before it is
            // the key itself. For "Ctrl++", "Ctrl" is pushed at the first '+'. The second '+'
            // finds the part empty and becomes the part, and the end pushes it, giving {"Ctrl",
            // "+"}.
            if (chord[c] == QLatin1Char('+') && !part.isEmpty()) {
                names << part;
                part.clear();
            } else {
                part += chord[c];
            }
        }
        if (!part.isEmpty())
            names << part;
    }
    return names;
}

// Qt::Key_A only makes the sequence a full chord. Of the names {"Ctrl", "A"} the first is
// returned, and value(0) gives an empty string if the split yields none.
QString modifierKeyName(Qt::KeyboardModifier modifier)
{
    // A sequence of the modifier and a letter, written out: the modifier's
    // name comes before the letter.
    return shortcutKeyNames(QKeySequence(modifier | Qt::Key_A)).value(0);
}

} // namespace tsy
