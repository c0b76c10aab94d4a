#pragma once

#include <QKeySequence>
#include <QStringList>

namespace tsy
{

// Every keyboard shortcut of the application, in one table; hints and
// tooltips write its keys as the desktop does ("Ctrl+Shift+N").
enum class Shortcut {
    newWindow,        // Ctrl+N
    closeWindow,      // Ctrl+W
    quit,             // Ctrl+Q
    settings,         // Ctrl+,
    toggleAppearance, // Ctrl+Shift+A
    undo,             // Ctrl+Z
    redo,             // Ctrl+Shift+Z
    minimize,         // Ctrl+M
    newNote,          // Ctrl+Shift+N
    saveNote,         // Ctrl+S: save and close the note edit sheet
    saveNoteAndStay,  // Ctrl+Shift+S
    insertDate,       // Ctrl+Shift+D
    insertTime,       // Ctrl+Shift+T
    expandSheet,      // Ctrl++
    collapseSheet,    // Ctrl+-
    pasteAttachments, // Ctrl+V: files or an image from the clipboard as attachments
    // images sheet
    copyImage,     // Ctrl+C
    previousImage, // Left
    nextImage,     // Right
    // The storage screen.
    scrollListToTop,    // Ctrl+Up
    scrollListToBottom, // Ctrl+Down
    dismissSearch,      // Ctrl+[
    openListPosition1,  // Ctrl+1 .. Ctrl+5: the note at that place of the list
    openListPosition2,
    openListPosition3,
    openListPosition4,
    openListPosition5,
    // note viewer
    scrollToNote,       // Ctrl+Up
    scrollToHints,      // Ctrl+Down
    editNote,           // Ctrl+E
    editPrivateComment, // Ctrl+Shift+E
    deleteNote,         // Ctrl+Backspace
    navigateBack,       // Ctrl+[
    openChildNote1,     // Ctrl+1 ... Ctrl+5: the children by position
    openChildNote2,
    openChildNote3,
    openChildNote4,
    openChildNote5,
};

QKeySequence shortcutKeys(Shortcut shortcut);

// "Ctrl+Shift+N"
QString shortcutText(const QKeySequence &keys);
// The keys one by one, for key-cap hints: {"Ctrl", "Shift", "N"}.
QStringList shortcutKeyNames(const QKeySequence &keys);

// The modifiers held on a click on a note: Alt edits it, Ctrl opens it in a
// new window.
inline constexpr Qt::KeyboardModifier editNoteClickModifier = Qt::AltModifier;
inline constexpr Qt::KeyboardModifier newWindowClickModifier = Qt::ControlModifier;

// A modifier key's name as the desktop writes it in a shortcut: "Ctrl",
// "Alt", "Shift", "Meta".
QString modifierKeyName(Qt::KeyboardModifier modifier);

} // namespace tsy
