// Draws the editor's windows in light and dark into PNG files in the folder
// given as the first argument: the note edit sheet (and after Tab moved the
// focus), the "Exit without saving changes?" question, the emoji picker from
// the edit sheet and from the private comment sheet, the image popover with
// its "Delete" question, the files and links sheets opened from the editor,
// the link editor ("Add Link"), and the "Note Too Long to Edit" question,
// for a new note and for a stored one over 1 MB, with the sheet after it.
// With TSY_SCREENSHOT_ROOT=1 (under a window manager) each shot is also taken
// of the whole screen with ImageMagick's import, frames and all.
#include "../SheetTestSupport.h"
#include "TestApplication.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "editor/AttachmentStrips.h"
#include "editor/EmojiPicker.h"
#include "editor/LinkEditSheet.h"
#include "editor/PrivateCommentSheet.h"
#include "viewer/LinksSheet.h"
#include "viewer/MaterialButton.h"
#include "viewer/SheetImageViewer.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

QString folder;
QString suffix;

void shoot(QWidget *window, const QString &name)
{
    QTest::qWait(400);
    if (!window) {
        qWarning("nothing to shoot for %s", qPrintable(name));
        return;
    }
    window->grab().save(folder + QLatin1Char('/') + name + suffix + QStringLiteral(".png"));
    if (qEnvironmentVariableIntValue("TSY_SCREENSHOT_ROOT") == 1)
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     folder + QLatin1Char('/') + name + suffix +
                                                         QStringLiteral("-screen.png")});
}

// A staged picture with a gradient, so the tile and the popover show it.
QString stagedPicture()
{
    const QString path = test::isolatedRoot() + QStringLiteral("/beach.png");
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 800, 600);
    gradient.setColorAt(0, QColor(0x1e88e5));
    gradient.setColorAt(1, QColor(0xffca28));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    image.save(path);
    return path;
}

NoteEditValues tripNote()
{
    NoteEditValues values;
    values.isOnWorkroomFirstLevel = 1;
    values.title = QStringLiteral("Trip to the coast \U0001F3D6\uFE0F");
    values.comment = QStringLiteral("Four days by the sea in June \U0001F600. Train on Friday morning, back on Monday night.\n"
                                    "Book the rooms before the end of the month.");
    values.links = {makeLink(QStringLiteral("l1"), QStringLiteral("https://www.example.org/coast/guide"),
                             QStringLiteral("Coast guide")),
                    makeLink(QStringLiteral("l2"), QStringLiteral("https://trains.example.com/timetable"), {})};
    values.files = {makeFile(QStringLiteral("f1"), QStringLiteral("beach.png"), {}, stagedPicture()),
                    makeFile(QStringLiteral("f2"), QStringLiteral("booking confirmation.pdf"))};
    return values;
}

template <typename T> T *shownChild(QWidget *parent)
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (T *child : parent->findChildren<T *>())
                if (child->isVisible())
                    found = child;
            return found != nullptr;
        },
        3000);
    return found;
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClick(focus, key, modifiers);
}

void shootEditSheet()
{
    SheetHost host;
    NoteEditSheet *sheet = host.open(tripNote());
    shoot(sheet, QStringLiteral("edit-sheet"));
    press(Qt::Key_Tab);
    shoot(sheet, QStringLiteral("edit-sheet-tab1"));
    press(Qt::Key_Tab);
    shoot(sheet, QStringLiteral("edit-sheet-tab2"));
    press(Qt::Key_Tab);
    shoot(sheet, QStringLiteral("edit-sheet-tab3"));

    // Escape after a change asks first.
    sheet->textEditor()->setFocus();
    QTest::keyClicks(sheet->textEditor(), QStringLiteral(" More."));
    press(Qt::Key_Escape);
    shoot(messageBox(sheet, QStringLiteral("exitWithoutSave")), QStringLiteral("exit-question"));
    press(Qt::Key_Return); // Cancel: the edit stays
    shoot(sheet, QStringLiteral("edit-sheet-after-cancel"));

    // The emoji picker over the text.
    QTest::mouseClick(sheet->emojiButton(), Qt::LeftButton);
    EmojiPicker *picker = shownChild<EmojiPicker>(sheet);
    shoot(picker, QStringLiteral("emoji-picker"));
    press(Qt::Key_Escape);

    // The image popover and its question.
    if (!sheet->strips()->imageTiles().isEmpty()) {
        QTest::mouseClick(sheet->strips()->imageTiles().first(), Qt::LeftButton);
        SheetImageViewer *popover = shownChild<SheetImageViewer>(sheet);
        shoot(popover, QStringLiteral("image-popover"));
        if (popover) {
            QTest::mouseClick(popover->deleteButton(), Qt::LeftButton);
            shoot(messageBox(popover, QStringLiteral("confirmDeletion")), QStringLiteral("image-delete-question"));
            press(Qt::Key_Escape);
            QTest::qWait(200);
            press(Qt::Key_Escape);
        }
    }
    QTest::qWait(300);

    // The files sheet in edit mode.
    QTest::mouseClick(sheet->strips()->filesRow(), Qt::LeftButton);
    QDialog *files = nullptr;
    (void)QTest::qWaitFor([&] { return sheet->state()->isPopoverOpen(NoteEditSheetState::Popover::filesViewer); });
    for (QDialog *d : sheet->findChildren<QDialog *>())
        if (d->isVisible() && d->metaObject()->className() == QByteArray("tsy::FilesSheet"))
            files = d;
    shoot(files, QStringLiteral("files-sheet-edit"));
    press(Qt::Key_Escape);
    QTest::qWait(300);

    // The links sheet in edit mode, then "Add Link" from it.
    QTest::mouseClick(sheet->strips()->linksRow(), Qt::LeftButton);
    LinksSheet *links = shownChild<LinksSheet>(sheet);
    shoot(links, QStringLiteral("links-sheet-edit"));
    if (links && links->addLinkButton()) {
        QTest::mouseClick(links->addLinkButton(), Qt::LeftButton);
        LinkEditSheet *editor = shownChild<LinkEditSheet>(links);
        shoot(editor, QStringLiteral("link-editor-from-links"));
        press(Qt::Key_Escape);
        QTest::qWait(300);
        press(Qt::Key_Escape);
    }
    QTest::qWait(300);

    // "Add Link" from the editor's header; Tab moves to the comment.
    QTest::mouseClick(sheet->addLinkButton(), Qt::LeftButton);
    LinkEditSheet *editor = shownChild<LinkEditSheet>(sheet);
    shoot(editor, QStringLiteral("link-editor"));
    if (editor) {
        QTest::keyClicks(editor->urlEditor(), QStringLiteral("https://example.com/rooms"));
        press(Qt::Key_Tab);
        shoot(editor, QStringLiteral("link-editor-tab1"));
        press(Qt::Key_Tab);
        shoot(editor, QStringLiteral("link-editor-tab2"));
        press(Qt::Key_Escape);
    }
    QTest::qWait(300);
}

void shootTooLong()
{
    SheetHost host;
    NoteEditValues values = tripNote();
    values.title = QString(300, QLatin1Char('t'));
    openNoteEditSheet(values, host.env, &host.window);
    shoot(shownChild<QMessageBox>(&host.window), QStringLiteral("too-long-question"));
    press(Qt::Key_Escape);
    QTest::qWait(200);
}

// A stored note holding over 1 MB of text, which the editor reads off the
// window's thread: the question when it is read, then the sheet on the
// shortened text.
void shootLongStoredNote()
{
    const QString postId = testId(QStringLiteral("long"));
    storeNote(postId, QStringLiteral("Field recordings"), QStringLiteral("Wind over the dunes. ").repeated(60000));
    SheetHost host;
    NoteEditValues values;
    values.postId = postId;
    openNoteEditSheet(values, host.env, &host.window);
    auto *question = shownChild<QMessageBox>(&host.window);
    shoot(question, QStringLiteral("long-note-question"));
    if (!question)
        return;
    for (QAbstractButton *button : question->buttons())
        if (button->text() == QLatin1String("Edit Shortened"))
            button->click();
    shoot(shownChild<NoteEditSheet>(&host.window), QStringLiteral("long-note-sheet"));
    press(Qt::Key_Escape);
    QTest::qWait(200);
}

void shootPrivateComment()
{
    const QString postId = testId(QStringLiteral("note"));
    storeNote(postId, QStringLiteral("Trip to the coast"), QStringLiteral("By the sea"));
    SheetHost host;
    auto *sheet = static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(postId, host.env, &host.window));
    sheet->activateWindow();
    (void)QTest::qWaitForWindowActive(sheet);
    shoot(sheet, QStringLiteral("private-comment"));
    QTest::mouseClick(sheet->emojiButton(), Qt::LeftButton);
    shoot(shownChild<EmojiPicker>(sheet), QStringLiteral("private-comment-emoji"));
    press(Qt::Key_Escape);
    QTest::qWait(200);
    sheet->close();
}

// The note sheet and the private comment sheet while their save waits for
// the store's write lock (held here as the sync holds it): "Saving…".
void shootSaving()
{
    const QString postId = testId(QStringLiteral("saving"));
    storeNote(postId, QStringLiteral("Trip to the coast"), QStringLiteral("By the sea"));
    SheetHost host;
    WriteLockHolder lock(PersistenceController::shared().storePath());
    NoteEditSheet *sheet = host.open(tripNote());
    sheet->textEditor()->setFocus();
    QTest::keyClicks(sheet->textEditor(), QStringLiteral(" More."));
    QTest::keyClick(sheet->textEditor(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(300);
    shoot(sheet, QStringLiteral("edit-sheet-saving"));
    auto *comment = static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(postId, host.env, &host.window));
    comment->activateWindow();
    (void)QTest::qWaitForWindowActive(comment);
    QTest::keyClicks(comment->editor(), QStringLiteral("Only for me"));
    QTest::mouseClick(comment->doneButton(), Qt::LeftButton);
    QTest::qWait(300);
    shoot(comment, QStringLiteral("private-comment-saving"));
    lock.release();
    QTest::qWait(500);
}

} // namespace

int main(int argc, char *argv[])
{
    test::isolateUserFolders();
    QApplication application(argc, argv);
    test::nameTestApplication("editor_screenshots");
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(folder);
    StorageUser().setUid(testUid);

    Appearance appearance;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        suffix = scheme == ColorScheme::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        appearance.setSystemScheme(scheme);
        clearStore();
        shootEditSheet();
        shootTooLong();
        shootLongStoredNote();
        shootPrivateComment();
        shootSaving();
    }
    return 0;
}
