#pragma once

#include "store/Entities.h"
#include "store/Errors.h"
#include "store/Records.h"

#include <QList>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace tsy
{

// The height the image strip takes for a number of images, its 8-point top
// inset included: 248 for one, 208 for two, 368 for three or four and 370
// (the three tiles of the right column and their insets) for five or more.
// A note row leaves exactly this room for the strip widget.
inline int imageStripHeight(int imageCount)
{
    if (imageCount <= 0)
        return 0;
    if (imageCount == 1)
        return 8 + 240;
    if (imageCount == 2)
        return 8 + 200;
    return 8 + (imageCount >= 5 ? 362 : 360);
}

struct WindowEnv;

// A request for one of the per-note sheets (`ActiveSheetOnItem`): a note
// row, the bin or a note window raises it, the window's sheet router presents
// it and clears it when the sheet closes.
struct ActiveSheetOnItem {
    enum class Kind { listLinks, listFiles, selectParentNoteFirstOpen, selectParentNoteSecondOpen, imagesViewer };
    Kind kind = Kind::listLinks;
    QList<Links> links; // listLinks
    QList<Files> files; // listFiles, imagesViewer (the image rows)
    int index = 0;      // imagesViewer: the image shown first
    QString postId;     // selectParentNote*: the note to move
    QString parentId;   // selectParentNoteSecondOpen: its present parent
    qint16 isOnWorkroomFirstLevel = 0;

    // Identity of the request, as the router keys its sheets.
    QString id() const;
};

// The values an opener fills the note edit sheet with; an empty postId makes
// a new note under parentId.
struct NoteEditValues {
    QString postId;
    QString parentId;
    qint16 isOnWorkroomFirstLevel = 0;
    // A new note's texts. The editor reads an existing note's texts from the
    // store itself, as far as it takes them (an opener's may be cut); for a
    // note holding long texts (holdLongTexts()) it reads every value but
    // postId itself, off the main thread.
    QString title;
    QString comment;
    QList<LinkLite> links;
    QList<FileUiTemp> files;
};

// The links sheet opened over an edit's links, and how to show it the edit's
// list again (nothing once the sheet is gone).
struct EditLinksSheet {
    QDialog *sheet = nullptr;
    std::function<void(const QList<LinkLite> &links)> showLinks;
};

// How the screen areas (browser, editor, viewer, account) reach each other's
// screens without depending on each other: the program fills these in with
// the real screens; a caller checks that a hook is set before using it.
// The property in which a closing note edit sheet names its note ("" for a
// new note it did not save).
inline constexpr char savedNoteProperty[] = "savedPostId";

struct ScreenHooks {
    // The note edit sheet `SheetNoteEdit`: a window-modal dialog over
    // parentWindow, built and opened; it deletes itself when closed. As it
    // closes it names the note it saved in its property savedNoteProperty.
    std::function<QDialog *(const NoteEditValues &values, const WindowEnv &env, QWidget *parentWindow)> noteEditSheet;
    // The private-comment sheet of a stored note: window-modal over
    // parentWindow, built and opened; it deletes itself when closed.
    std::function<QDialog *(const QString &postId, const WindowEnv &env, QWidget *parentWindow)> privateCommentSheet;
    // The link editor over a note's links being edited: adds a link (linkEditId
    // "") or changes the one with that id, and hands the whole new list to
    // onSave; opened over parent, deleted when closed.
    std::function<QDialog *(const QList<LinkLite> &links, const QString &postId, const QString &linkEditId,
                            std::function<void(const QList<LinkLite> &links)> onSave, const WindowEnv &env,
                            QWidget *parent)>
        linkEditSheet;
    // The per-note sheet router `CommonSheetView`: presents the request as
    // a window-modal sheet over parentWindow and returns it (deleted on close).
    std::function<QDialog *(const ActiveSheetOnItem &request, const WindowEnv &env, QWidget *parentWindow)>
        presentNoteSheet;
    // The "Move To ..." picker `SheetSelectParentNote`, built but not opened.
    std::function<QDialog *(const QString &postId, const QString &parentId, qint16 isOnWorkroomFirstLevel,
                            const WindowEnv &env, QWidget *parentWindow)>
        selectParentNoteSheet;
    // The image strip `ImagesContainer` of one note's image attachments.
    std::function<QWidget *(const QString &postId, const QList<Files> &images, const WindowEnv &env, QWidget *parent)>
        imagesStrip;
    // One live note row `ItemNote` of the given type (the note window's main row).
    std::function<QWidget *(const QString &postId, ItemNoteType type, const WindowEnv &env, QWidget *parent)> noteRow;
    // The live list of a note's children as `note_attached` rows, newest saved
    // first: an item view whose model gives each row's postId under
    // LiveListModel::keyRole.
    std::function<QWidget *(const QString &parentPostId, const WindowEnv &env, QWidget *parent)> childNotesList;

    // The note editor's attachment sheets (the viewer builds them, opened and
    // deleted on close):
    // - the files sheet `FilesSheet` in edit mode over the editor's
    //   attachments that are not images; removeEditFile drops one from the edit;
    std::function<QDialog *(const QList<FileUiTempDownloaded> &rows,
                            std::function<void(const QString &fileId)> removeEditFile, const WindowEnv &env,
                            QWidget *parentWindow)>
        editFilesSheet;
    // - the image viewer `SheetImageViewer` over one image of the edit: postId
    //   is the edited note ("" for a new one), setFiles gets the list after a
    //   deletion;
    std::function<QDialog *(const QList<FileUiTemp> &files, const FileUiTemp &file, const QString &postId,
                            std::function<void(const QList<FileUiTemp> &files)> setFiles, const WindowEnv &env,
                            QWidget *parentWindow)>
        imageViewerPopover;
    // - the links sheet `LinksSheet` over the edit's links: editLink
    //   opens the link editor for a linkId ("" for a new link), setLinks gets
    //   the list after a removal; the sheet's showLinks takes the list again
    //   after the link editor changed it.
    std::function<EditLinksSheet(const QList<LinkLite> &links, std::function<void(const QString &linkEditId)> editLink,
                                 std::function<void(const QList<LinkLite> &links)> setLinks, const WindowEnv &env,
                                 QWidget *parentWindow)>
        editLinksSheet;
};

} // namespace tsy
