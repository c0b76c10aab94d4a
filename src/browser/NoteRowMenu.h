#pragma once

#include "store/Entities.h"
#include "store/Errors.h"

#include <QStringList>
#include <optional>

class QMenu;
class QWidget;

namespace tsy
{

// The commands of a note row's context menu, in menu order.
enum class RowCommand {
    openInNewWindow,
    addChildNote,
    storageLink,
    moveTo,
    privateComment,
    markInComment,
    movePinnedUp,
    movePinnedDown,
    pin,
    exportShortcut,
    publicToggle,
    copyNoteLink,
    deleteNote,
};

// What decides the menu of a row.
struct RowMenuContext {
    ItemNoteType type = ItemNoteType::storage;
    Notes note;
    QStringList pinnedOnStorage; // the pinned notes in order, on a pinned storage row
    bool pathEmpty = true;       // the row's window shows its root screen
    QString uid;                 // the signed-in user
    bool publishingAllowed = false;
};

struct RowMenuEntry {
    RowCommand command;
    QString text;
    QString hint; // shown after the text, greyed ("" for none)
    QString icon; // symbol name
};

// The entries a row offers, in order, with their texts.
QList<RowMenuEntry> rowMenuEntries(const RowMenuContext &context);

// The context menu of a row of the given type for the note as the store has
// it now: its actions named by their texts, each carrying its RowCommand as
// data (the menu runs nothing itself).
QMenu *buildRowMenu(const Notes &note, ItemNoteType type, const QStringList &pinnedOnStorage, bool pathEmpty,
                    QWidget *parent);

} // namespace tsy
