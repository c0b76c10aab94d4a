/*
 * Carries out a window's note commands (opening, editing, moving, pinning, sharing and removing
 * notes named by postId) through the store, router, sheet hooks and alert toast held in m_env.
 * Most commands first read the note with note(), which fetches it with cut texts and lays over it
 * the changes still waiting to be written, and they do nothing when it is not found. Writes go
 * through the store's *FromUi functions with a completion from afterWrite(), which runs a
 * follow-up only once the write committed; several also pass a WaitingChange so the note looks
 * changed while its write waits. Sheets come from m_env.hooks through guarded() or present(), and
 * removal is asked through confirm(), which lets one box ask at a time.
 */
#include "NoteCommands.h"

#include "Desktop.h"
#include "FocusReturn.h"
#include "GlobalViewModels.h"
#include "NoteDragDrop.h"
#include "NoteShortcutExport.h"
#include "RemoveConfirmation.h"
#include "Router.h"
#include "UserWrites.h"
#include "ViewModelWindowAlertToast.h"
#include "WindowOpener.h"
#include "platform/Analytics.h"
#include "store/AnalyticsEvents.h"
#include "store/DeleteNoteManager.h"
#include "store/Errors.h"
#include "store/NoteAttributes.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/NoteRowExtras.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/Pinning.h"
#include "store/SearchText.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QUrl>

namespace tsy
{

namespace
{
// A first open leaves parentId empty and a second open carries the note's current parent, so the
// picker can start from where the note is now.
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

// Reads the extras of this one note, keyed by its postId and parent; a failed read, or a result
// without this postId, gives an empty NoteRowExtras, so callers see no links and no files.
NoteRowExtras extrasOf(PersistenceController &store, const Notes &note)
{
    const auto read = readNoteRowExtras(store.viewContext(), {{note.postId, note.idParent}});
    return read ? read.value().value(note.postId) : NoteRowExtras{};
}

// The values the note edit sheet starts from for a stored note: its place,
// its texts as `note` holds them (the editor reads them itself), its links
// and attachments, newest first.
NoteEditValues editValuesForNote(PersistenceController &store, const Notes &note)
{
    // Only links and files are read here; the place and texts are copied from `note`, so cut texts
    // stay cut and the editor reads the full ones itself.
    NoteLinksAndFiles read = readNoteLinksAndFiles(store.viewContext(), note.postId);
    return NoteEditValues{note.postId,  note.idParent,         note.isOnWorkroomFirstLevel, note.title,
                          note.comment, std::move(read.links), std::move(read.files)};
}
} // namespace

// The cut is built once and reused by every call; at most one row is fetched. A store error is
// reported and, like a postId with no row, gives no note.
std::optional<Notes> noteForCommand(PersistenceController &store, const QString &postId)
{
    static const TextCut cut = shortNoteTexts();
    const auto found = store.viewContext().fetch<Notes>(Predicate::equals("postId", postId), {}, 1, cut);
    if (!found) {
        reportError(found.error().description, TSY_CONTEXT("noteForCommand(_:)"));
        return std::nullopt;
    }
    if (found.value().isEmpty())
        return std::nullopt;
    return found.value().first();
}

// QString::size() counts UTF-16 units, never fewer than the code points, so a short text is whole
// at once; only a longer one is counted in code points. With chars = 100, a comment of 75 emoji in
// surrogate pairs is 150 units but 75 code points, so it is whole.
bool isWholeInCommand(const QString &text)
{
    // A cut text holds the cut's characters and an ellipsis.
    const int chars = shortNoteTexts().chars;
    return text.size() <= chars || QStringView(text).toUcs4().size() <= chars;
}

// The limit is checked on the marked text, prefix included, so a comment near 1000 graphemes can
// be refused although it fits on its own.
std::optional<QString> markedPrivateComment(const QString &privateComment)
{
    const QString marked = QStringLiteral("⚠️ ") + privateComment;
    if (graphemeCount(marked) > 1000)
        return std::nullopt;
    return marked;
}

NoteCommands::NoteCommands(const WindowEnv &env, QObject *parent) : QObject(parent), m_env(env)
{
    // m_env is handed on to the hooks and helpers below, so it names this object as its commands.
    m_env.commands = this;
}

std::optional<Notes> NoteCommands::note(const QString &postId) const
{
    // Laying the waiting writes over the stored note lets every command judge the note as the user
    // sees it, e.g. a pin toggled a moment ago.
    std::optional<Notes> found = noteForCommand(*m_env.store, postId);
    if (found)
        *found = shownWithWaitingWrites(m_env.store->changes(), std::move(*found));
    return found;
}

bool NoteCommands::isStored(const QString &postId) const
{
    // The parent is read without the note's texts; a row with an empty parent still counts as
    // stored, and a store error is reported and counted as not stored.
    const StoreResult<std::optional<QString>> parent = parentOfNote(m_env.store->viewContext(), postId);
    if (!parent) {
        reportError(parent.error().description, TSY_CONTEXT("isStored(_:)"));
        return false;
    }
    return parent.value().has_value();
}

QStringList NoteCommands::noteAndDescendants(const QString &postId) const
{
    return getNoteAndTreeAttachedFromUi(*m_env.store, postId, false);
}

QWidget *NoteCommands::parentWindow() const
{
    return m_env.window;
}

QDialog *NoteCommands::guarded(QDialog *sheet) const
{
    // Counts the sheet as an open popover while it lives.
    if (sheet && m_env.vmGlobal)
        new PopoverVisibleGuard(m_env.vmGlobal, sheet);
    // Returns the same sheet so callers can hand it on.
    handFocusBackOnClose(sheet);
    return sheet;
}

// ---- Opening ----

void NoteCommands::showNote(const QString &postId)
{
    // A window without a router shows nothing.
    if (m_env.router)
        m_env.router->pushNoteViewer(postId);
}

void NoteCommands::openNoteWindow(const QString &postId)
{
    if (m_env.openWindow)
        m_env.openWindow->openNoteWindow(postId);
}

void NoteCommands::showParent(const QString &postId)
{
    // That the note is stored, and its parent, as the store has them now,
    // read without its texts.
    const StoreResult<std::optional<QString>> parent = parentOfNote(m_env.store->viewContext(), postId);
    // No value means the note is not stored; an empty parent means it sits at the first level,
    // with nothing above to show.
    if (!parent) {
        reportError(parent.error().description, TSY_CONTEXT("showParent(_:)"));
        return;
    }
    if (parent.value() && !parent.value()->isEmpty())
        showNote(*parent.value());
}

void NoteCommands::showLinks(const QString &postId)
{
    const std::optional<Notes> found = note(postId);
    if (!found)
        return;
    ActiveSheetOnItem request;
    request.kind = ActiveSheetOnItem::Kind::listLinks;
    // extrasOf() keys its read by the note's parent too, so the note is read first; a missing note
    // opens no sheet.
    request.links = extrasOf(*m_env.store, *found).links;
    present(request);
}

void NoteCommands::showFiles(const QString &postId)
{
    const std::optional<Notes> found = note(postId);
    if (!found)
        return;
    ActiveSheetOnItem request;
    request.kind = ActiveSheetOnItem::Kind::listFiles;
    // Only files that are not images are listed.
    request.files = nonImageFiles(extrasOf(*m_env.store, *found).files);
    present(request);
}

bool NoteCommands::openLinkOf(const QString &postId, int index)
{
    const std::optional<Notes> found = note(postId);
    // A missing note gives empty extras, so every index falls out of range and false comes back.
    const NoteRowExtras extras = found ? extrasOf(*m_env.store, *found) : NoteRowExtras();
    if (index < 0 || index >= extras.links.size())
        return false;
    // StrictMode makes a malformed address invalid instead of being patched up, so it is refused
    // before openWebUrl() is tried.
    const QUrl url(extras.links.at(index).linkUrl, QUrl::StrictMode);
    if (!url.isValid() || !isOpenableWebUrl(url))
        return false;
    return openWebUrl(url);
}

void NoteCommands::present(const ActiveSheetOnItem &request)
{
    // Through the window's sheet router when there is one, else the move-to
    // picker directly.
    if (!m_env.hooks)
        return;
    // The window's sheet hook takes every kind of request.
    if (m_env.hooks->presentNoteSheet) {
        m_env.hooks->presentNoteSheet(request, m_env, parentWindow());
        return;
    }
    // Without that hook only the move picker can be shown; other kinds of request show nothing.
    const bool picker = request.kind == ActiveSheetOnItem::Kind::selectParentNoteFirstOpen ||
                        request.kind == ActiveSheetOnItem::Kind::selectParentNoteSecondOpen;
    if (picker && m_env.hooks->selectParentNoteSheet) {
        QDialog *sheet = m_env.hooks->selectParentNoteSheet(request.postId, request.parentId,
                                                            request.isOnWorkroomFirstLevel, m_env, parentWindow());
        if (sheet) {
            // The sheet deletes itself once closed, gives the focus back, and open() shows it
            // modal to its window without blocking here.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            handFocusBackOnClose(sheet);
            sheet->open();
        }
    }
}

// ---- Editing ----

bool NoteCommands::editNote(const QString &postId, const NoteSite &site)
{
    // The long-text branch reads no column: it is open to the note's author only, and the sheet
    // starts from the postId alone and loads the rest itself.
    if (holdLongTexts(m_env.store->viewContext(), Predicate::equals("postId", postId))) {
        // Reading any of its columns would hold the window: the editor reads
        // such a note off the main thread and opens it only while the user
        // may still edit it.
        if (!isMadeBy(postId, StorageUser().uid()) || !m_env.hooks || !m_env.hooks->noteEditSheet)
            return false;
        if (site.scrollToTop)
            site.scrollToTop();
        NoteEditValues values;
        values.postId = postId;
        guarded(m_env.hooks->noteEditSheet(values, m_env, parentWindow()));
        return true;
    }
    // Texts cut: the editor reads them itself, as far as it takes them.
    const std::optional<Notes> found = note(postId);
    // Otherwise the note must exist and be editable by the current user; a refusal returns false
    // before the list scrolls.
    if (!found || !isEditableBy(*found, StorageUser().uid()))
        return false;
    if (site.scrollToTop)
        site.scrollToTop();
    if (!m_env.hooks || !m_env.hooks->noteEditSheet)
        return false;
    guarded(m_env.hooks->noteEditSheet(editValuesForNote(*m_env.store, *found), m_env, parentWindow()));
    return true;
}

bool NoteCommands::editPrivateComment(const QString &postId, const NoteSite &site)
{
    const std::optional<Notes> found = note(postId);
    if (!found || !isActiveNote(*found))
        return false;
    if (site.scrollToTop)
        site.scrollToTop();
    if (!m_env.hooks || !m_env.hooks->privateCommentSheet)
        return false;
    guarded(m_env.hooks->privateCommentSheet(postId, m_env, parentWindow()));
    return true;
}

// An empty parentId adds a first-level note of the storage list (isOnWorkroomFirstLevel 1, logged
// with isFromStorage true); returns the sheet, or nullptr when refused or without an editor hook.
QDialog *NoteCommands::addNote(const QString &parentId, const NoteSite &site)
{
    // A child note goes only under the user's own active note.
    if (!parentId.isEmpty()) {
        const std::optional<Notes> parent = note(parentId);
        if (!parent || !isEditableBy(*parent, StorageUser().uid()))
            return nullptr;
    }
    if (site.scrollToTop)
        site.scrollToTop();
    if (m_env.analytics)
        m_env.analytics->logEvent(QStringLiteral("click_create_note"),
                                  {{QStringLiteral("isFromStorage"), parentId.isEmpty()}});
    if (!m_env.hooks || !m_env.hooks->noteEditSheet)
        return nullptr;
    NoteEditValues values;
    values.parentId = parentId;
    values.isOnWorkroomFirstLevel = parentId.isEmpty() ? 1 : 0;
    return guarded(m_env.hooks->noteEditSheet(values, m_env, parentWindow()));
}

// Hands the write's outcome, its sync tag and the window's alert toast to afterUserWrite();
// `committed` runs only when the outcome reports a commit, never on a refused or failed write, and
// may be empty.
WriteDone NoteCommands::afterWrite(const char *syncTag, std::function<void()> committed)
{
    return afterUserWrite(syncTag, this, m_env.vmWindowAlertToast,
                          [committed = std::move(committed)](const WriteOutcome &outcome) {
                              if (outcome.committed() && committed)
                                  committed();
                          });
}

void NoteCommands::markInComment(const QString &postId)
{
    const std::optional<Notes> found = note(postId);
    if (!found)
        return;
    // The mark goes in front of the whole private comment: the command's
    // read holds it whole unless it is far over the limit (then no mark
    // fits). The note's other texts are neither read nor written here; a
    // note holding long ones is rewritten on the background context.
    const std::optional<QString> marked =
        isWholeInCommand(found->privateComment) ? markedPrivateComment(found->privateComment) : std::nullopt;
    // A comment cut by the read, or one too long to take the mark, is reported and nothing is
    // written.
    if (!marked) {
        reportError(
            AppErrors::crashlyticsError(QStringLiteral("Comment Is Too Long (now is %1). body: 290")
                                            .arg(graphemeCount(QStringLiteral("⚠️ ") + found->privateComment))));
        return;
    }
    savePrivateCommentFromUi(*m_env.store, postId, *marked, afterWrite("edit_private_comment"));
}

// ---- Moving ----

void NoteCommands::showMovePicker(const QString &postId)
{
    // Opens the picker as a second open, starting from the note's current parent.
    if (const std::optional<Notes> found = note(postId))
        present(pickerRequest(*found, false));
}

void NoteCommands::toggleStorageLink(const QString &postId)
{
    const std::optional<Notes> found = note(postId);
    if (!found)
        return;
    // Example: level 0 under parent "p" is shown as level 1; level 1 under "p" is shown as level 0
    // with storagePosition 0; level 1 with no parent has no flag to drop and opens the picker as a
    // first open to choose a parent.
    if (found->isOnWorkroomFirstLevel == 0 || !found->idParent.isEmpty()) {
        const bool listed = found->isOnWorkroomFirstLevel == 1;
        WaitingChange shown{{{QStringLiteral("isOnWorkroomFirstLevel"), QVariant::fromValue(qint16(listed ? 0 : 1))}}};
        if (listed)
            shown.values.insert(QStringLiteral("storagePosition"), QVariant::fromValue(qint64(0)));
        togglePinOnTheFirstScreenFromUi(*m_env.store, postId, afterWrite("toogle_storage"), {{postId, shown}});
    } else {
        present(pickerRequest(*found, true));
    }
}

void NoteCommands::moveUnder(const QString &postId, const QString &parentId)
{
    const std::optional<Notes> moving = note(postId);
    const std::optional<Notes> parent = note(parentId);
    if (!moving || !parent)
        return;
    // Both notes must be found; a missing one moves nothing.
    moveNoteUnder(m_env, *moving, *parent); // (the store refuses a cycle)
}

void NoteCommands::moveToStorage(const QString &postId)
{
    const std::optional<Notes> found = note(postId);
    // Already a first-level note of the storage list: nothing to write.
    if (!found || (found->idParent.isEmpty() && found->isOnWorkroomFirstLevel == 1))
        return;
    // An empty parent with level 1 puts the note at the storage list's first level; the log is
    // told the level the note had before the move.
    saveNoteSettingsFromUi(*m_env.store, postId, QString(), 1, afterWrite("select_parent_storage"));
    logClickSaveLocationNote(found->isOnWorkroomFirstLevel == 1, false);
}

NoteDropResult NoteCommands::drop(const QMimeData *data, const QString &targetPostId)
{
    // A move's sync and toast follow its write (moveNoteUnder()).
    return performNoteDrop(m_env, data, targetPostId);
}

void NoteCommands::movePinned(const QString &postId, bool up)
{
    // Nothing is read first; the store judges whether the pinned note can move that way.
    actionPinUpOrDownFromUi(*m_env.store, postId, up, afterWrite("action_pin_up_or_down"));
}

void NoteCommands::togglePin(const QString &postId)
{
    const std::optional<Notes> found = note(postId);
    // Only a first-level note of the storage list can be pinned; the shown storagePosition is 0 to
    // unpin a pinned note and 1 to pin one.
    if (!found || found->isOnWorkroomFirstLevel != 1)
        return;
    // (shown pinned at the top, or unpinned, while the write waits)
    const WaitingChange shown{{{QStringLiteral("storagePosition"), QVariant::fromValue(qint64(isPinned(*found) ? 0 : 1))}}};
    togglePiningFromUi(*m_env.store, postId, afterWrite("toogle_pin"), {{postId, shown}});
}

// ---- Sharing ----

void NoteCommands::togglePublic(const QString &postId)
{
    const std::optional<Notes> found = note(postId);
    if (!found)
        return;
    // The shown isPublic is the flipped value; once committed the note is read again and the toast
    // appears only if it is now public, so making it private shows none.
    const WaitingChange shown{{{QStringLiteral("isPublic"), QVariant::fromValue(qint16(found->isPublic == 1 ? 0 : 1))}}};
    toggleIsPublicFromUi(
        *m_env.store, postId,
        afterWrite("toggle_is_public",
                   [this, postId] {
                       const std::optional<Notes> after = note(postId);
                       if (after && after->isPublic == 1 && m_env.vmWindowAlertToast)
                           m_env.vmWindowAlertToast->show(
                               WindowToast::noteMovedToPublic(noteDisplayTitle(after), postId));
                   }),
        {{postId, shown}});
}

void NoteCommands::copyWebLink(const QString &postId)
{
    // The toast shows only where the window has an alert toast.
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(noteWebLink(postId).toString());
    if (m_env.vmWindowAlertToast)
        m_env.vmWindowAlertToast->show(WindowToast::noteLinkCopied(postId));
}

void NoteCommands::exportShortcut(const QString &postId)
{
    // A note that is not found exports nothing.
    if (const std::optional<Notes> found = note(postId))
        saveNoteShortcut(m_env, postId, noteDisplayTitle(found), parentWindow());
}

// ---- Removing ----

bool NoteCommands::isAsking() const
{
    // (a box closed a moment ago is deleted later)
    return m_confirmation && m_confirmation->isVisible();
}

void NoteCommands::confirm(const QString &objectName, const QString &title, std::function<void()> onConfirm)
{
    // While a box is asking, a second request is dropped and its onConfirm never runs.
    if (isAsking())
        return;
    m_confirmation = openRemoveConfirmation(parentWindow(), objectName, title, QString(), std::move(onConfirm));
}

void NoteCommands::deleteNote(const QString &postId, const NoteSite &site)
{
    const std::optional<Notes> found = note(postId);
    if (!found)
        return;
    // An active note is deleted without asking; any other note asks first, since its deletion is
    // for good.
    if (isActiveNote(*found)) {
        deleteNow(postId, site.windowNote);
        return;
    }
    const bool windowNote = site.windowNote;
    confirm(QStringLiteral("confirmDeleteForever"), QStringLiteral("Confirm Deletion Forever?"),
            [this, postId, windowNote] { deleteNow(postId, windowNote); });
}

// Asks for both kinds of note, its title telling which deletion follows; a request while a box is
// asking is dropped before the list scrolls.
void NoteCommands::askToDeleteNote(const QString &postId, const NoteSite &site)
{
    const std::optional<Notes> found = note(postId);
    if (!found || isAsking())
        return;
    if (site.scrollToTop)
        site.scrollToTop();
    const bool windowNote = site.windowNote;
    const QString title =
        isActiveNote(*found) ? QStringLiteral("Confirm Note Deletion") : QStringLiteral("Confirm Deletion Forever?");
    confirm(QStringLiteral("confirmNoteDeletion"), title,
            [this, postId, windowNote] { deleteNow(postId, windowNote); });
}

void NoteCommands::deleteNow(const QString &postId, bool windowNote)
{
    // An active note goes to the bin, a note in the bin is deleted for good;
    // the window moves on once the store took it (a refusal changes nothing).
    deleteNoteFromUi(*m_env.store, postId,
                     afterWrite("confirm_remove", [this, postId, windowNote] { showDeleted(postId, windowNote); }));
}

// `windowNote` is taken when the command is given, as the site can be gone before the write
// commits.
void NoteCommands::showDeleted(const QString &postId, bool windowNote)
{
    if (windowNote && m_env.router) {
        // The window's own note: at its root the window closes (no toast),
        // else the window goes back one step.
        if (m_env.router->isEmpty()) {
            if (m_env.window)
                m_env.window->close();
            return;
        }
        m_env.router->routerPop();
    }
    // Read again after the write: a note now in the bin gets the toast, one deleted for good is
    // not found and gets none.
    const std::optional<Notes> after = note(postId);
    if (after && isInBin(*after) && m_env.vmWindowAlertToast)
        m_env.vmWindowAlertToast->show(WindowToast::noteMovedToBin(noteDisplayTitle(after)));
}

void NoteCommands::askToEmptyBin()
{
    confirm(QStringLiteral("confirmEmptyingBin"), QStringLiteral("Confirm Emptying Bin"), [this] {
        // No follow-up: the completion only reports the write's outcome.
        emptyBinFromUi(*m_env.store, afterWrite("confirm_empty_bin", {}));
    });
}

} // namespace tsy
