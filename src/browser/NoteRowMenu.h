#pragma once

#include "app/WindowEnv.h"
#include "store/Entities.h"

#include <QStringList>
#include <functional>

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

// What a row gives its menu's commands.
struct RowMenuHost {
    WindowEnv env;
    ItemNoteType type = ItemNoteType::storage;
    QStringList pinnedOnStorage;
    QWidget *window = nullptr;
    std::function<void()> scrollToTop;
    std::function<void()> needToCloseWindow;
};

// Runs a command for the note, reading it from the store again first.
void runRowCommand(RowCommand command, const QString &postId, const RowMenuHost &host);

// The context menu of a row, its actions named by their texts; nullptr when
// the note is gone.
QMenu *buildRowMenu(const QString &postId, const RowMenuHost &host, QWidget *parent);

// The private comment with the warning sign in front; nullopt when that
// would pass 1000 characters.
std::optional<QString> markedPrivateComment(const QString &privateComment);

} // namespace tsy
