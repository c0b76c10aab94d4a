#include "NoteRowMenu.h"

#include "NoteRowActions.h"
#include "NoteRowLayout.h"
#include "NoteShortcutExport.h"
#include "app/Desktop.h"
#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "app/ViewModelWindowAlertToast.h"
#include "platform/Analytics.h"
#include "store/AppInfo.h"
#include "store/Errors.h"
#include "store/NoteReads.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"
#include "store/SearchText.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>

namespace tsy
{

std::optional<QString> markedPrivateComment(const QString &privateComment)
{
    const QString marked = QStringLiteral("⚠️ ") + privateComment;
    if (graphemeCount(marked) > 1000)
        return std::nullopt;
    return marked;
}

QList<RowMenuEntry> rowMenuEntries(const RowMenuContext &c)
{
    const Notes &note = c.note;
    const bool active = isActiveNote(note);
    const bool own = isOwnNote(note, c.uid);
    const bool main = c.type == ItemNoteType::note_main;
    const QString ctrl = linuxKeyName(QStringLiteral("⌘"));
    QList<RowMenuEntry> entries;
    if (!(main && c.pathEmpty))
        entries.append({RowCommand::openInNewWindow, QStringLiteral("Open in New Window   "),
                        ctrl + QStringLiteral(" + click"), QStringLiteral("square.and.arrow.up")});
    if (active && own)
        entries.append(
            {RowCommand::addChildNote, QStringLiteral("Add Child Note   "),
             main ? shortcutKeyNames(shortcutKeys(Shortcut::newNote)).join(QStringLiteral(" + ")) : QString(),
             QStringLiteral("plus")});
    if (!note.idParent.isEmpty())
        entries.append(
            {RowCommand::storageLink,
             note.isOnWorkroomFirstLevel == 1 ? QStringLiteral("Remove Link From Storage")
                                              : QStringLiteral("Add Link To Storage"),
             QString(),
             note.isOnWorkroomFirstLevel == 1 ? QStringLiteral("bookmark.fill") : QStringLiteral("bookmark")});
    entries.append(
        {RowCommand::moveTo, QStringLiteral("Move To ..."), QString(), QStringLiteral("arrowshape.turn.up.right")});
    if (active)
        entries.append(
            {RowCommand::privateComment,
             note.privateComment.isEmpty() ? QStringLiteral("Add Note Comment") : QStringLiteral("Edit Note Comment"),
             QString(), QStringLiteral("text.bubble")});
    if (active && graphemeCount(note.privateComment) <= 998)
        entries.append(
            {RowCommand::markInComment, QStringLiteral("Mark In Comment"), QString(), QStringLiteral("checkmark")});
    if (c.type == ItemNoteType::storage && note.storagePosition > 0 && note.isOnWorkroomFirstLevel == 1) {
        const int position = int(c.pinnedOnStorage.indexOf(note.postId)) + 1;
        if (position >= 2)
            entries.append(
                {RowCommand::movePinnedUp, QStringLiteral("Move Pinned Up"), QString(), QStringLiteral("arrow.up")});
        if (position != c.pinnedOnStorage.size())
            entries.append({RowCommand::movePinnedDown, QStringLiteral("Move Pinned Down"), QString(),
                            QStringLiteral("arrow.down")});
    }
    if (c.type == ItemNoteType::storage && note.isOnWorkroomFirstLevel == 1)
        entries.append({RowCommand::pin,
                        note.storagePosition < 1 ? QStringLiteral("Pin Note On Top") : QStringLiteral("Unpin Note"),
                        QString(),
                        note.storagePosition < 1 ? QStringLiteral("pin.fill") : QStringLiteral("pin.slash")});
    entries.append({RowCommand::exportShortcut, QStringLiteral("Export Note Shortcut"), QString(),
                    QStringLiteral("square.and.arrow.down")});
    if (active && c.publishingAllowed && own)
        entries.append({RowCommand::publicToggle,
                        note.isPublic == 1 ? QStringLiteral("Make Private") : QStringLiteral("Make Public "),
                        note.isPublic == 1 ? QString() : QStringLiteral("(available via link in browser)"),
                        note.isPublic == 1 ? QStringLiteral("lock") : QStringLiteral("globe")});
    entries.append({RowCommand::copyNoteLink, QStringLiteral("Copy Note Link"), QString(), QStringLiteral("link")});
    entries.append({RowCommand::deleteNote, active ? QStringLiteral("Delete To Bin") : QStringLiteral("Delete Forever"),
                    QString(), QStringLiteral("trash")});
    return entries;
}

namespace
{
void sync(const char *tag)
{
    syncNotesAsync(QString::fromLatin1(tag));
}

ActiveSheetOnItem pickerRequest(const Notes &note, bool firstOpen)
{
    ActiveSheetOnItem request;
    request.kind = firstOpen ? ActiveSheetOnItem::Kind::selectParentNoteFirstOpen
                             : ActiveSheetOnItem::Kind::selectParentNoteSecondOpen;
    request.postId = note.postId;
    request.parentId = firstOpen ? QString() : note.idParent;
    request.isOnWorkroomFirstLevel = note.isOnWorkroomFirstLevel;
    return request;
}
} // namespace

void runRowCommand(RowCommand command, const QString &postId, const RowMenuHost &host)
{
    const std::optional<Notes> found = getNoteDataFromUi(*host.env.store, postId);
    if (!found)
        return;
    const Notes &note = *found;
    const WindowEnv &env = host.env;
    switch (command) {
    case RowCommand::openInNewWindow:
        openNoteWindow(env, postId);
        return;
    case RowCommand::addChildNote: {
        if (host.scrollToTop)
            host.scrollToTop();
        if (env.hooks && env.hooks->noteEditSheet) {
            NoteEditValues values;
            values.parentId = postId;
            values.isOnWorkroomFirstLevel = 0;
            if (QDialog *sheet = env.hooks->noteEditSheet(values, env, host.window); sheet && env.vmGlobal)
                new PopoverVisibleGuard(env.vmGlobal, sheet);
        }
        env.analytics->logEvent(QStringLiteral("click_create_note"), {{QStringLiteral("isFromStorage"), false}});
        return;
    }
    case RowCommand::storageLink:
        if (note.isOnWorkroomFirstLevel == 0 || !note.idParent.isEmpty()) {
            togglePinOnTheFirstScreenFromUi(*env.store, postId);
            sync("toogle_storage");
        } else {
            presentNoteSheet(env, pickerRequest(note, true), host.window);
        }
        return;
    case RowCommand::moveTo:
        presentNoteSheet(env, pickerRequest(note, false), host.window);
        return;
    case RowCommand::privateComment:
        if (host.scrollToTop)
            host.scrollToTop();
        requestPrivateCommentEdit(env, postId, host.window);
        return;
    case RowCommand::markInComment:
        if (const std::optional<QString> marked = markedPrivateComment(note.privateComment)) {
            savePrivateCommentFromUi(*env.store, postId, *marked);
            sync("edit_private_comment");
        } else {
            reportError(
                AppErrors::crashlyticsError(QStringLiteral("Comment Is Too Long (now is %1). body: 290")
                                                .arg(graphemeCount(QStringLiteral("⚠️ ") + note.privateComment))));
        }
        return;
    case RowCommand::movePinnedUp:
    case RowCommand::movePinnedDown:
        actionPinUpOrDown(*env.store, postId, command == RowCommand::movePinnedUp);
        sync("action_pin_up_or_down");
        return;
    case RowCommand::pin:
        if (note.isOnWorkroomFirstLevel == 1) {
            togglePining(*env.store, postId);
            sync("toogle_pin");
        }
        return;
    case RowCommand::exportShortcut:
        saveNoteShortcut(env, postId, noteDisplayTitle(found), host.window);
        return;
    case RowCommand::publicToggle: {
        toggleIsPublicFromUi(*env.store, postId);
        const std::optional<Notes> after = getNoteDataFromUi(*env.store, postId);
        if (after && after->isPublic == 1 && env.vmWindowAlertToast) {
            env.vmWindowAlertToast->show(WindowToast::noteMovedToPublic(noteDisplayTitle(after), postId));
        }
        sync("toggle_is_public");
        return;
    }
    case RowCommand::copyNoteLink:
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(noteWebLink(postId).toString());
        if (env.vmWindowAlertToast) {
            env.vmWindowAlertToast->show(WindowToast::noteLinkCopied(postId));
        }
        return;
    case RowCommand::deleteNote:
        if (isActiveNote(note) || confirmDeleteForever(host.window))
            deleteNoteOfRow(env, postId, host.type, host.needToCloseWindow);
        return;
    }
}

QMenu *buildRowMenu(const QString &postId, const RowMenuHost &host, QWidget *parent)
{
    const std::optional<Notes> note = getNoteDataFromUi(*host.env.store, postId);
    if (!note)
        return nullptr;
    RowMenuContext context;
    context.type = host.type;
    context.note = *note;
    context.pinnedOnStorage = host.pinnedOnStorage;
    context.pathEmpty = !host.env.router || host.env.router->isEmpty();
    context.uid = StorageUser().uid();
    context.publishingAllowed = publicToggleAllowedUserIds().contains(context.uid);
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("noteRowMenu"));
    menu->setAccessibleName(QStringLiteral("Note commands"));
    for (const RowMenuEntry &entry : rowMenuEntries(context)) {
        QAction *action = menu->addAction(entry.text);
        if (hasSymbol(entry.icon))
            action->setIcon(symbolIcon(entry.icon, QStringLiteral("icColorMain")));
        if (!entry.hint.isEmpty())
            action->setText(entry.text + QLatin1Char('\t') + entry.hint);
        action->setData(int(entry.command));
        const RowCommand command = entry.command;
        QObject::connect(action, &QAction::triggered, menu,
                         [command, postId, host] { runRowCommand(command, postId, host); });
    }
    return menu;
}

} // namespace tsy
