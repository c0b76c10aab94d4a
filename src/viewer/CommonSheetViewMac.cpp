/*
 * Turns a sheet request on a note into the matching dialog and shows it as a window-modal sheet
 * over the given window. The dialog is built per request kind; presenting it then names it after
 * the request, makes it delete itself on close and opens it without blocking, handing the pointer
 * back to the caller. No sheet is shown, and null is returned, when no dialog could be built.
 */
#include "CommonSheetViewMac.h"

#include "DownloadedFileRow.h"
#include "SheetImagesViewerMac.h"
#include "SheetListFilesMac.h"
#include "SheetNoteLinksMac.h"
#include "app/WindowEnv.h"
#include "platform/Log.h"

namespace tsy
{

namespace
{
QDialog *sheetContent(const ActiveSheetOnItemMac &request, const WindowEnv &env, QWidget *parentWindow)
{
    switch (request.kind) {
    case ActiveSheetOnItemMac::Kind::listLinks:
        return new SheetNoteLinksMac(request.links, parentWindow);
    case ActiveSheetOnItemMac::Kind::listFiles: {
        // Every attachment becomes a row not yet downloaded, shown outside edit mode and with no
        // remove callback.
        QList<FileUiTempDownloadedMacOS> rows;
        for (const Files &file : request.files)
            rows << downloadedFileRow(file);
        return new SheetListFilesMac(rows, false, {}, parentWindow);
    }
    case ActiveSheetOnItemMac::Kind::selectParentNoteFirstOpen:
    case ActiveSheetOnItemMac::Kind::selectParentNoteSecondOpen: {
        // Without the hook no sheet is made, so presentNoteSheet() returns null.
        if (!env.hooks || !env.hooks->selectParentNoteSheet)
            return nullptr;
        // The first opening passes no parent id; the second passes the one the request carries.
        const QString parentId =
            request.kind == ActiveSheetOnItemMac::Kind::selectParentNoteSecondOpen ? request.parentId : QString();
        QDialog *sheet = env.hooks->selectParentNoteSheet(request.postId, parentId, request.isOnWorkroomFirstLevel, env,
                                                          parentWindow);
        if (sheet)
            sheet->resize(400, 600);
        return sheet;
    }
    case ActiveSheetOnItemMac::Kind::imagesViewer: {
        auto *sheet = new SheetImagesViewerMac(request.index, request.files, parentWindow);
        sheet->resize(1000, 800);
        return sheet;
    }
    }
    return nullptr;
}
} // namespace

QDialog *presentNoteSheet(const ActiveSheetOnItemMac &request, const WindowEnv &env, QWidget *parentWindow)
{
    QDialog *sheet = sheetContent(request, env, parentWindow);
    if (!sheet)
        return nullptr;
    sheet->setObjectName(request.id());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Only logs when the sheet finishes; the deletion itself comes from WA_DeleteOnClose.
    QObject::connect(sheet, &QDialog::finished, sheet, [] { qCDebug(lcMain, "свернули sheet в CommonSheetView"); });
    sheet->open();
    return sheet;
}

} // namespace tsy
