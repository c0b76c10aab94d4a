/*
 * Fills the shell's ScreenHooks and ScreenFactories with the viewer's parts: the note sheet
 * router, the note viewer screen, the image strip, and the editor's files, image and links sheets.
 * Sheets returned by these hooks open through opened(), which makes them window-modal and deletes
 * them on close. Their signals are forwarded to the caller's callbacks, and empty callbacks are
 * skipped. Attachment data comes from the note's files fetch on the store's view context.
 */
#include "ViewerScreens.h"

#include "FilesSheet.h"
#include "ImagesContainer.h"
#include "LinksSheet.h"
#include "NoteSheetRouter.h"
#include "NoteViewerScreen.h"
#include "SheetImageViewer.h"
#include "app/WindowEnv.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/WorkFolders.h"

#include <QMainWindow>
#include <QPointer>

namespace tsy
{

namespace
{
// The note's image attachments, in the order of its files request.
QList<Files> noteImages(const WindowEnv &env, const QString &postId)
{
    // Returns nothing without a store or when the fetch fails; only files whose names pass
    // isImageFileName are kept.
    QList<Files> images;
    if (!env.store)
        return images;
    const auto files = filesFetchRequest(postId).fetch(env.store->viewContext());
    if (!files)
        return images;
    for (const Files &file : files.value())
        if (isImageFileName(file.fileName))
            images << file;
    return images;
}

// A new note (empty postId) has no stored attachments. The image viewer uses these ids to tell
// stored attachments from files staged in this edit.
QSet<QString> storedFileIds(const WindowEnv &env, const QString &postId)
{
    QSet<QString> ids;
    if (postId.isEmpty() || !env.store)
        return ids;
    if (const auto files = filesFetchRequest(postId).fetch(env.store->viewContext()))
        for (const Files &file : files.value())
            ids.insert(file.fileId);
    return ids;
}

// Opens without blocking and deletes on close, so the returned pointer is valid only while the
// sheet is open.
QDialog *opened(QDialog *sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}
} // namespace

void registerViewerScreens(ScreenHooks &hooks, ScreenFactories &screens)
{
    hooks.presentNoteSheet = &presentNoteSheet;
    screens.noteViewer = [](const QString &postId, const WindowEnv &env, QWidget *parent) -> QWidget * {
        return new NoteViewerScreen(postId, env, parent);
    };

    hooks.imagesStrip = [](const QString &postId, const QList<Files> &images, const WindowEnv &env,
                           QWidget *parent) -> QWidget * {
        return new ImagesContainer(
            images,
            [env, postId, parent](int index) {
                // The list is read again at the click, with the same test.
                ActiveSheetOnItem request;
                request.kind = ActiveSheetOnItem::Kind::imagesViewer;
                request.index = index;
                request.files = noteImages(env, postId);
                // Nothing opens if the note has no images by the time of the click or no
                // presentNoteSheet hook is set. The sheet is parented to the environment's window,
                // or else to the strip's top-level window.
                if (request.files.isEmpty() || !env.hooks || !env.hooks->presentNoteSheet)
                    return;
                QWidget *window = env.window ? static_cast<QWidget *>(env.window) : parent->window();
                env.hooks->presentNoteSheet(request, env, window);
            },
            parent);
    };

    hooks.editFilesSheet = [](const QList<FileUiTempDownloaded> &rows,
                              std::function<void(const QString &)> removeEditFile, const WindowEnv &,
                              QWidget *parentWindow) -> QDialog * {
        return opened(new FilesSheet(rows, true, std::move(removeEditFile), parentWindow));
    };

    hooks.imageViewerPopover = [](const QList<FileUiTemp> &files, const FileUiTemp &file, const QString &postId,
                                  std::function<void(const QList<FileUiTemp> &)> setFiles, const WindowEnv &env,
                                  QWidget *parentWindow) -> QDialog * {
        // The connection uses the popover as its context, so it ends when the popover is deleted
        // on close.
        auto *popover = new SheetImageViewer(files, file, storedFileIds(env, postId), parentWindow);
        QObject::connect(popover, &SheetImageViewer::filesChanged, popover,
                         [setFiles](const QList<FileUiTemp> &changed) {
                             if (setFiles)
                                 setFiles(changed);
                         });
        return opened(popover);
    };

    hooks.editLinksSheet = [](const QList<LinkLite> &links, std::function<void(const QString &)> editLink,
                              std::function<void(const QList<LinkLite> &)> setLinks, const WindowEnv &,
                              QWidget *parentWindow) -> EditLinksSheet {
        // The sheet is created with no links, then given its rows through setEditLinks.
        auto *sheet = new LinksSheet({}, parentWindow);
        sheet->setEditLinks(links);
        QObject::connect(sheet, &LinksSheet::linkEditRequested, sheet, [editLink](const QString &linkId) {
            if (editLink)
                editLink(linkId);
        });
        QObject::connect(sheet, &LinksSheet::editLinksChanged, sheet,
                         [setLinks](const QList<LinkLite> &changed) {
                             if (setLinks)
                                 setLinks(changed);
                         });
        // The update callback in the result can be called after the sheet has closed; the QPointer
        // is then null and the update is dropped.
        QPointer<LinksSheet> shown(sheet);
        return EditLinksSheet{opened(sheet), [shown](const QList<LinkLite> &changed) {
                                  if (shown)
                                      shown->setEditLinks(changed);
                              }};
    };
}

} // namespace tsy
