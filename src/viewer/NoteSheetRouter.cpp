/*
 * Turns a sheet request for a note into its dialog and opens it. sheetContent chooses the dialog
 * by request kind (links, files, images, or the parent-note picker supplied through window hooks)
 * and presentNoteSheet gives every sheet the same treatment: named by the request id,
 * window-modal, deleted on close and returning focus when it closes. No dialog is shown when
 * sheetContent gives none.
 */
#include "NoteSheetRouter.h"

#include "FilesSheet.h"
#include "ImagesSheet.h"
#include "LinksSheet.h"
#include "app/FocusReturn.h"
#include "app/WindowEnv.h"
#include "platform/Log.h"

namespace tsy
{

namespace
{
QDialog *sheetContent(const ActiveSheetOnItem &request, const WindowEnv &env, QWidget *parentWindow)
{
    switch (request.kind) {
    case ActiveSheetOnItem::Kind::listLinks:
        return new LinksSheet(request.links, parentWindow);
    case ActiveSheetOnItem::Kind::listFiles: {
        QList<FileUiTempDownloaded> rows;
        for (const Files &file : request.files)
            rows << file.toFileUiTempDownloaded();
        // Stored files become read-only rows for the files sheet.
        return new FilesSheet(rows, false, {}, parentWindow);
    }
    case ActiveSheetOnItem::Kind::selectParentNoteFirstOpen:
    case ActiveSheetOnItem::Kind::selectParentNoteSecondOpen: {
        // Without the hook there is no picker sheet, and the request opens nothing.
        if (!env.hooks || !env.hooks->selectParentNoteSheet)
            return nullptr;
        // Only the second open passes the current parent id; the first open passes an empty one.
        const QString parentId =
            request.kind == ActiveSheetOnItem::Kind::selectParentNoteSecondOpen ? request.parentId : QString();
        QDialog *sheet = env.hooks->selectParentNoteSheet(request.postId, parentId, request.isOnWorkroomFirstLevel, env,
                                                          parentWindow);
        if (sheet)
            sheet->resize(400, 600);
        return sheet;
    }
    case ActiveSheetOnItem::Kind::imagesViewer: {
        auto *sheet = new ImagesSheet(request.index, request.files, parentWindow);
        sheet->resize(1000, 800);
        return sheet;
    }
    }
    // Reached only for a kind value outside the listed cases.
    return nullptr;
}
} // namespace

QDialog *presentNoteSheet(const ActiveSheetOnItem &request, const WindowEnv &env, QWidget *parentWindow)
{
    QDialog *sheet = sheetContent(request, env, parentWindow);
    if (!sheet)
        return nullptr;
    // The request id becomes the object name, so the sheet can be found by request later.
    sheet->setObjectName(request.id());
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet frees itself once closed; callers must not keep the returned pointer past that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QDialog::finished, sheet, [] { qCDebug(lcMain, "свернули sheet в CommonSheetView"); });
    handFocusBackOnClose(sheet);
    // open shows the window-modal sheet and returns at once, without waiting for an answer.
    sheet->open();
    return sheet;
}

} // namespace tsy
