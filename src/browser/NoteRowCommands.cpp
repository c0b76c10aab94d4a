#include "NoteRowCommands.h"

#include "NoteDragDrop.h"
#include "NoteRowActions.h"
#include "NoteShortcutExport.h"
#include "app/Desktop.h"
#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "app/ViewModelWindowAlertToast.h"
#include "platform/Analytics.h"
#include "platform/OnMainThread.h"
#include "store/Errors.h"
#include "store/NoteAttributes.h"
#include "store/NoteReads.h"
#include "store/NoteRowExtras.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"
#include "store/SearchText.h"
#include "store/SyncRequest.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMainWindow>

namespace tsy
{

namespace
{
// Every write a user makes is followed by one sync request, tagged with the
// action, made here and not by the store function that wrote.
void requestSync(const char *tag)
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

NoteRowExtras extrasOf(PersistenceController &store, const Notes &note)
{
    const auto read = readNoteRowExtras(store.viewContext(), {{note.postId, note.idParent}});
    return read ? read.value().value(note.postId) : NoteRowExtras{};
}

void deleteAndSync(const WindowEnv &env, const RowSite &site, const QString &postId)
{
    deleteNoteOfRow(env, postId, site.type, site.needToCloseWindow);
}
} // namespace

NoteRowCommands::NoteRowCommands(const WindowEnv &env, QObject *parent) : QObject(parent), m_env(env)
{
    setObjectName(QStringLiteral("noteRowCommands"));
}

NoteRowCommands *NoteRowCommands::of(const WindowEnv &env, QObject *owner)
{
    if (!env.window)
        return new NoteRowCommands(env, owner);
    if (auto *found = env.window->findChild<NoteRowCommands *>(QStringLiteral("noteRowCommands"),
                                                               Qt::FindDirectChildrenOnly))
        return found;
    return new NoteRowCommands(env, env.window);
}

void NoteRowCommands::activate(const RowSite &site, const QString &postId, const RowHit &hit,
                               Qt::KeyboardModifiers modifiers)
{
    // That the note is stored, and its parent, as the store has them now:
    // what opening or editing it decides on, read without its texts.
    const StoreResult<std::optional<QString>> parent = parentOfNote(m_env.store->viewContext(), postId);
    if (!parent) {
        reportError(parent.error().description, TSY_CONTEXT("activate(_:)"));
        return;
    }
    if (!parent.value())
        return;
    // The rest reads the note itself (its texts cut).
    const auto note = [this, &postId] { return noteForRowCommand(*m_env.store, postId); };
    QWidget *window = site.window;
    switch (hit.control) {
    case RowControl::none:
    case RowControl::imageStrip:
        return;
    case RowControl::parentLine:
        showNoteInWindow(m_env, *parent.value());
        return;
    case RowControl::noteBlock:
        if (site.type == ItemNoteType::note_main) {
            if (modifiers & Qt::AltModifier)
                requestNoteEdit(m_env, postId, window, site.scrollToTop);
            else if ((modifiers & Qt::ControlModifier) && m_env.router && !m_env.router->isEmpty())
                openNoteWindow(m_env, postId);
            return;
        }
        switch (clickOpenFor(modifiers)) {
        case ClickOpen::edit:
            requestNoteEdit(m_env, postId, window, site.scrollToTop);
            return;
        case ClickOpen::newWindow:
            openNoteWindow(m_env, postId);
            return;
        case ClickOpen::inWindow:
            showNoteInWindow(m_env, postId);
            return;
        }
        return;
    case RowControl::deleteButton:
        if (confirmDeleteForever(window))
            deleteAndSync(m_env, site, postId);
        return;
    case RowControl::moveButton:
        if (const std::optional<Notes> found = note())
            presentNoteSheet(m_env, pickerRequest(*found, false), window);
        return;
    case RowControl::commentButton:
        requestPrivateCommentEdit(m_env, postId, window);
        return;
    case RowControl::editButton:
        requestNoteEdit(m_env, postId, window, site.scrollToTop);
        return;
    case RowControl::linkRow: {
        const std::optional<Notes> found = note();
        const NoteRowExtras extras = found ? extrasOf(*m_env.store, *found) : NoteRowExtras();
        if (hit.index < extras.links.size())
            openNoteLink(extras.links.at(hit.index).linkUrl);
        return;
    }
    case RowControl::linksSummary: {
        const std::optional<Notes> found = note();
        if (!found)
            return;
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind::listLinks;
        request.links = extrasOf(*m_env.store, *found).links;
        presentNoteSheet(m_env, request, window);
        return;
    }
    case RowControl::filesSummary: {
        const std::optional<Notes> found = note();
        if (!found)
            return;
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind::listFiles;
        request.files = nonImageFiles(extrasOf(*m_env.store, *found).files);
        presentNoteSheet(m_env, request, window);
        return;
    }
    }
}

void NoteRowCommands::run(const RowSite &site, RowCommand command, const QString &postId)
{
    const std::optional<Notes> found = noteForRowCommand(*m_env.store, postId);
    if (!found)
        return;
    const Notes &note = *found;
    const WindowEnv &env = m_env;
    QWidget *window = site.window;
    switch (command) {
    case RowCommand::openInNewWindow:
        openNoteWindow(env, postId);
        return;
    case RowCommand::addChildNote: {
        if (site.scrollToTop)
            site.scrollToTop();
        if (env.hooks && env.hooks->noteEditSheet) {
            NoteEditValues values;
            values.parentId = postId;
            values.isOnWorkroomFirstLevel = 0;
            if (QDialog *sheet = env.hooks->noteEditSheet(values, env, window); sheet && env.vmGlobal)
                new PopoverVisibleGuard(env.vmGlobal, sheet);
        }
        env.analytics->logEvent(QStringLiteral("click_create_note"), {{QStringLiteral("isFromStorage"), false}});
        return;
    }
    case RowCommand::storageLink:
        if (note.isOnWorkroomFirstLevel == 0 || !note.idParent.isEmpty()) {
            togglePinOnTheFirstScreenFromUi(*env.store, postId);
            requestSync("toogle_storage");
        } else {
            presentNoteSheet(env, pickerRequest(note, true), window);
        }
        return;
    case RowCommand::moveTo:
        presentNoteSheet(env, pickerRequest(note, false), window);
        return;
    case RowCommand::privateComment:
        if (site.scrollToTop)
            site.scrollToTop();
        requestPrivateCommentEdit(env, postId, window);
        return;
    case RowCommand::markInComment: {
        // The mark goes in front of the whole private comment: the command's
        // read holds it whole unless it is far over the limit (then no mark
        // fits). The note's other texts are neither read nor written here;
        // a note holding long ones is rewritten on the background context.
        const std::optional<QString> marked = isWholeInRowCommand(note.privateComment)
                                                  ? markedPrivateComment(note.privateComment)
                                                  : std::nullopt;
        if (marked) {
            savePrivateCommentFromUi(*env.store, postId, *marked,
                                     onMainThread(QCoreApplication::instance(),
                                                  [] { requestSync("edit_private_comment"); }));
        } else {
            reportError(
                AppErrors::crashlyticsError(QStringLiteral("Comment Is Too Long (now is %1). body: 290")
                                                .arg(graphemeCount(QStringLiteral("⚠️ ") + note.privateComment))));
        }
        return;
    }
    case RowCommand::movePinnedUp:
    case RowCommand::movePinnedDown:
        actionPinUpOrDownFromUi(*env.store, postId, command == RowCommand::movePinnedUp);
        requestSync("action_pin_up_or_down");
        return;
    case RowCommand::pin:
        if (note.isOnWorkroomFirstLevel == 1) {
            togglePiningFromUi(*env.store, postId);
            requestSync("toogle_pin");
        }
        return;
    case RowCommand::exportShortcut:
        saveNoteShortcut(env, postId, noteDisplayTitle(found), window);
        return;
    case RowCommand::publicToggle: {
        toggleIsPublicFromUi(*env.store, postId);
        const std::optional<Notes> after = noteForRowCommand(*env.store, postId);
        if (after && after->isPublic == 1 && env.vmWindowAlertToast)
            env.vmWindowAlertToast->show(WindowToast::noteMovedToPublic(noteDisplayTitle(after), postId));
        requestSync("toggle_is_public");
        return;
    }
    case RowCommand::copyNoteLink:
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(noteWebLink(postId).toString());
        if (env.vmWindowAlertToast)
            env.vmWindowAlertToast->show(WindowToast::noteLinkCopied(postId));
        return;
    case RowCommand::deleteNote:
        if (isActiveNote(note) || confirmDeleteForever(window))
            deleteAndSync(env, site, postId);
        return;
    }
}

void NoteRowCommands::drop(const QMimeData *data, const QString &targetPostId)
{
    // A move is known to have happened once its write is over, which for a
    // note holding long texts is after this returns.
    performNoteDrop(m_env, data, targetPostId, this, [](NoteDropResult result) {
        if (result == NoteDropResult::moved)
            requestSync("select_parent");
    });
}

} // namespace tsy
