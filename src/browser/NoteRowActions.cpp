/*
 * Carries out what a note row asks for, using the store and the window's environment: how a click
 * opens a note, showing it through the router or in a new window, opening the edit and
 * private-comment sheets through the window's hooks, and deleting. The edit commands first read
 * the note again with noteForRowCommand(), which fetches at most one note with its texts cut, and
 * they do nothing when that read finds no note. A sheet returned by a hook is handed to a
 * PopoverVisibleGuard, so the global view model counts it as open. Deletion changes the store,
 * then requests a sync, then updates the route, and finally reads the note again to decide on the
 * bin toast.
 */
#include "NoteRowActions.h"

#include "NoteRowLayout.h"
#include "app/Desktop.h"
#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "app/Shortcuts.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowOpener.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteReads.h"
#include "store/NoteRowExtras.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tsy
{

ClickOpen clickOpenFor(Qt::KeyboardModifiers modifiers)
{
    // Edit is checked first, so a click holding both the edit and new-window modifiers opens the
    // editor.
    if (modifiers & editNoteClickModifier)
        return ClickOpen::edit;
    if (modifiers & newWindowClickModifier)
        return ClickOpen::newWindow;
    return ClickOpen::inWindow;
}

void showNoteInWindow(const WindowEnv &env, const QString &postId)
{
    // With no router in env the call does nothing; openNoteWindow() below likewise does nothing
    // without an opener.
    if (env.router)
        env.router->pushNoteViewer(postId);
}

void openNoteWindow(const WindowEnv &env, const QString &postId)
{
    if (env.openWindow)
        env.openWindow->openNoteWindow(postId);
}

namespace
{
// The cut length for the three texts read by noteForRowCommand(); isWholeInRowCommand() compares
// against the same value, so both depend on this one constant.
constexpr int rowCommandTextChars = 2000;
} // namespace

std::optional<Notes> noteForRowCommand(PersistenceController &store, const QString &postId)
{
    // Built once: the three named text fields are cut to rowCommandTextChars when they are
    // fetched, so a click never reads a very long comment in full.
    static const TextCut cut{{QStringLiteral("title"), QStringLiteral("comment"), QStringLiteral("privateComment")},
                             rowCommandTextChars};
    // No sort order and a limit of 1, so only the first match for the postId is ever returned.
    const auto found = store.viewContext().fetch<Notes>(Predicate::equals("postId", postId), {}, 1, cut);
    // A failed fetch is reported with this context and then treated like a missing note, so
    // callers cannot tell the two cases apart.
    if (!found) {
        reportError(found.error().description, TSY_CONTEXT("noteForRowCommand(_:)"));
        return std::nullopt;
    }
    if (found.value().isEmpty())
        return std::nullopt;
    return found.value().first();
}

// The cheap QString size (UTF-16 units) settles most texts, because it is never smaller than the
// code-point count. Only longer texts are counted in code points. For example, 1,500 emoji take
// 3,000 units but only 1,500 code points, so that text still counts as whole.
bool isWholeInRowCommand(const QString &text)
{
    // A cut text holds rowCommandTextChars characters and an ellipsis.
    return text.size() <= rowCommandTextChars || QStringView(text).toUcs4().size() <= rowCommandTextChars;
}

NoteEditValues editValuesForNote(PersistenceController &store, const Notes &note)
{
    NoteEditValues values;
    values.postId = note.postId;
    values.parentId = note.idParent;
    values.isOnWorkroomFirstLevel = note.isOnWorkroomFirstLevel;
    values.title = note.title;
    values.comment = note.comment;
    // Links and files are fetched newest first by tsCreated. If either fetch fails, that list is
    // left empty and nothing is reported, unlike in noteForRowCommand().
    StoreContext &context = store.viewContext();
    const auto links = context.fetch<Links>(Predicate::equals("postId", note.postId), {descending("tsCreated")});
    if (links)
        for (const Links &link : links.value())
            values.links << LinkLite{link.linkId, link.linkUrl, link.postId, link.title, link.tsCreated};
    const auto files = context.fetch<Files>(Predicate::equals("postId", note.postId), {descending("tsCreated")});
    if (files)
        for (const Files &file : files.value())
            values.files << file.toFileUiTemp();
    return values;
}

namespace
{
// Counts the sheet as an open popover while it lives.
void guardPopover(const WindowEnv &env, QDialog *sheet)
{
    // A null sheet or a missing view model skips the guard. The guard is not kept here; its
    // lifetime is left to PopoverVisibleGuard, which is given the sheet.
    if (sheet && env.vmGlobal)
        new PopoverVisibleGuard(env.vmGlobal, sheet);
}
} // namespace

bool requestNoteEdit(const WindowEnv &env, const QString &postId, QWidget *parentWindow,
                     const std::function<void()> &scrollToTop)
{
    // Texts cut: the editor reads them itself, as far as it takes them.
    const std::optional<Notes> note = noteForRowCommand(*env.store, postId);
    // Only the user's own active note can be edited. A missing note, an inactive one, or another
    // user's note returns false before any scrolling happens.
    if (!note || !isActiveNote(*note) || !isOwnNote(*note, StorageUser().uid()))
        return false;
    // The scroll runs before the hook check, so the row still scrolls even when no edit sheet hook
    // exists and the call then returns false.
    if (scrollToTop)
        scrollToTop();
    if (!env.hooks || !env.hooks->noteEditSheet)
        return false;
    // The sheet starts from editValuesForNote(), which reads the note's links and files; the sheet
    // the hook returns, null or not, goes to guardPopover().
    guardPopover(env, env.hooks->noteEditSheet(editValuesForNote(*env.store, *note), env, parentWindow));
    return true;
}

bool requestPrivateCommentEdit(const WindowEnv &env, const QString &postId, QWidget *parentWindow)
{
    const std::optional<Notes> note = noteForRowCommand(*env.store, postId);
    // Unlike editing, this needs an active note but not the user's own, and it does not scroll.
    if (!note || !isActiveNote(*note) || !env.hooks || !env.hooks->privateCommentSheet)
        return false;
    guardPopover(env, env.hooks->privateCommentSheet(note->postId, env, parentWindow));
    return true;
}

void presentNoteSheet(const WindowEnv &env, const ActiveSheetOnItem &request, QWidget *parentWindow)
{
    if (!env.hooks)
        return;
    // A window-level presenter, when set, receives every kind of request. The direct path below
    // handles only the two parent-picker kinds and silently ignores all others.
    if (env.hooks->presentNoteSheet) {
        env.hooks->presentNoteSheet(request, env, parentWindow);
        return;
    }
    const bool picker = request.kind == ActiveSheetOnItem::Kind::selectParentNoteFirstOpen ||
                        request.kind == ActiveSheetOnItem::Kind::selectParentNoteSecondOpen;
    if (picker && env.hooks->selectParentNoteSheet) {
        QDialog *sheet = env.hooks->selectParentNoteSheet(request.postId, request.parentId,
                                                          request.isOnWorkroomFirstLevel, env, parentWindow);
        if (sheet) {
            // The sheet deletes itself when closed. open() shows it window-modal and returns at
            // once, without waiting for the user's choice.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        }
    }
}

void deleteNoteOfRow(const WindowEnv &env, const QString &postId, ItemNoteType type,
                     const std::function<void()> &needToCloseWindow)
{
    // The store change runs before the sync request and before the route change; the bin check at
    // the end relies on it having already happened.
    deleteNoteFromUi(*env.store, postId);
    syncNotesAsync(QStringLiteral("confirm_remove"));
    // Only a note window's main row changes the route. With an empty router path the window is
    // asked to close and the function returns without any toast; otherwise the path steps back
    // one.
    if (type == ItemNoteType::note_main && env.router) {
        if (env.router->isEmpty()) {
            if (needToCloseWindow)
                needToCloseWindow();
            return;
        }
        env.router->routerPop();
    }
    // The note is read again after deleting: a note that is found and is in the bin gets the toast
    // naming it. If no note is found, or the one found is outside the bin, no toast is shown.
    const std::optional<Notes> after = noteForRowCommand(*env.store, postId);
    if (after && isInBin(*after) && env.vmWindowAlertToast) {
        env.vmWindowAlertToast->show(WindowToast::noteMovedToBin(noteDisplayTitle(after)));
    }
}

bool confirmDeleteForever(QWidget *parentWindow)
{
    QMessageBox box(parentWindow);
    box.setObjectName(QStringLiteral("confirmDeleteForever"));
    box.setWindowTitle(QStringLiteral("Confirm Deletion Forever?"));
    box.setText(QStringLiteral("Confirm Deletion Forever?"));
    box.setIcon(QMessageBox::Warning);
    QPushButton *confirm = box.addButton(QStringLiteral("Confirm"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    confirm->setAccessibleName(QStringLiteral("Confirm"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Cancel is both the default and the escape button, so Enter or Escape keeps the note; only an
    // explicit click on Confirm returns true.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == confirm;
}

bool openNoteLink(const QString &linkUrl)
{
    // StrictMode turns a malformed URL into an invalid one instead of tolerating it, so such a URL
    // is refused before isOpenableWebUrl() is asked.
    const QUrl url(linkUrl, QUrl::StrictMode);
    if (!url.isValid() || !isOpenableWebUrl(url))
        return false;
    return openWebUrl(url);
}

} // namespace tsy
