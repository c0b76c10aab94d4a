// The note edit sheet as the user meets it: a real window, keys and clicks,
// and what reached the store and the sync requests.

#include "SheetTestSupport.h"
#include "app/Appearance.h"
#include "app/Shortcuts.h"
#include "editor/EditDateText.h"
#include "editor/EditorRecords.h"
#include "editor/LinkEditSheet.h"
#include "platform/widgets/ToastOverlay.h"

#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

// Looks up the banner the toast overlay keeps for one state flag, passed as a pointer to a
// NoteEditSheetState getter; returns its title only while that banner exists and is visible, and
// an empty string otherwise, so a test can compare against QString() to assert that no toast
// shows.
QString toastTitle(NoteEditSheet *sheet, bool (NoteEditSheetState::*flag)() const)
{
    ToastBanner *banner = sheet->toasts()->banner(sheet->state(), flag);
    return banner && banner->isVisible() ? banner->title() : QString();
}

// Plain Ctrl+S saves and closes the sheet. With stay set, Shift is added, and Ctrl+Shift+S saves
// while the sheet stays open, as saveAndStayCreatesOneNote checks.
void saveKeys(QWidget *target, bool stay)
{
    QTest::keyClick(target, Qt::Key_S, stay ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
}

} // namespace

// Each test function builds its own SheetHost and sheet, and most attach a SyncRecorder, so store
// rows and recorded sync tags can be checked after real key presses and clicks.
class TestEditSheet : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    // Runs once before all test functions: it names the application for this run and stores
    // testUid as the storage user that every later test writes under.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_editsheet"));
        StorageUser().setUid(testUid);
    }
    // Runs before every test function, so each one starts with an empty store and row counts such
    // as allRows<Notes>().size() == 1 count only its own writes.
    void init() { clearStore(); }

    // Walks the full create path. A new sheet is 600x500 and titled "Create Note" in both header
    // and window, and the host's global view model reports a popover while the sheet is open. One
    // plain Ctrl+S writes exactly one note and one sync tagged "save", then the sheet goes away
    // and the popover flag clears.
    void typedNoteIsSavedByCtrlS()
    {
        SheetHost host;
        SyncRecorder syncs;
        // Held in a QPointer so the test can observe the sheet being destroyed after the save; a
        // raw pointer would dangle there.
        QPointer<NoteEditSheet> sheet = host.open();
        QCOMPARE(sheet->size(), QSize(600, 500));
        QCOMPARE(sheet->headerTitle()->text(), QStringLiteral("Create Note"));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Create Note"));
        QVERIFY(host.vmGlobal.isPopoverVisible());
        typeInto(sheet->titleEditor(), QStringLiteral("Groceries"));
        typeInto(sheet->textEditor(), QStringLiteral("milk"));
        saveKeys(sheet->textEditor(), false);
        // QTRY_VERIFY polls because the sheet is removed through the event loop, not inside the
        // key press itself.
        QTRY_VERIFY(sheet.isNull());
        QVERIFY(!host.vmGlobal.isPopoverVisible());
        const QList<Notes> notes = allRows<Notes>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().title, QStringLiteral("Groceries"));
        QCOMPARE(notes.first().comment, QStringLiteral("milk"));
        QCOMPARE(syncs.tags(), QStringList{QStringLiteral("save")});
    }

    // After the first save-and-stay, the same sheet switches to editing the stored note ("Edit
    // Note" in header and window title). The second save therefore updates that row instead of
    // inserting another: one note titled "Draft two", with one sync per save.
    void saveAndStayCreatesOneNote()
    {
        SheetHost host;
        SyncRecorder syncs;
        NoteEditSheet *sheet = host.open();
        typeInto(sheet->titleEditor(), QStringLiteral("Draft"));
        saveKeys(sheet->titleEditor(), true);
        QCOMPARE(sheet->headerTitle()->text(), QStringLiteral("Edit Note"));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Edit Note"));
        // Typing continues after the existing text: "Draft" plus " two" gives the stored "Draft
        // two".
        typeInto(sheet->titleEditor(), QStringLiteral(" two"));
        saveKeys(sheet->titleEditor(), true);
        QVERIFY(sheet->isVisible());
        const QList<Notes> notes = allRows<Notes>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().title, QStringLiteral("Draft two"));
        QCOMPARE(syncs.tags().size(), 2);

        // Done without a further change writes nothing.
        LogCapture log;
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        // An unchanged Done is recognised by the log line ending in the note's postId, and by the
        // sync count staying at the two earlier saves.
        QVERIFY(log.contains(QStringLiteral("данные не были изменены в: ") + notes.first().postId));
        QCOMPARE(syncs.tags().size(), 2);
    }

    // Both fields enforce a length limit. Pasting 300 characters after "abc" leaves the title at
    // noteTitleLimit in editor and model alike and shows the "limit is 250" toast, and a single
    // Ctrl+Z removes the whole paste. The text field may be filled exactly to noteCommentLimit
    // without a toast; only the next character, which is dropped, raises the description toast.
    void limitsCutWithToastAndUndo()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        typeInto(sheet->titleEditor(), QStringLiteral("abc"));
        // 3 typed plus 300 pasted offers 303 characters; only the first noteTitleLimit remain.
        pasteInto(sheet->titleEditor(), QString(300, QLatin1Char('x')));
        QCOMPARE(sheet->titleEditor()->toPlainText().size(), noteTitleLimit);
        QCOMPARE(sheet->model()->editTitle().size(), noteTitleLimit);
        QCOMPARE(toastTitle(sheet, &NoteEditSheetState::showErrorTooLongTitle),
                 QStringLiteral("Title length limit is 250"));
        QTest::keyClick(sheet->titleEditor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("abc"));

        // Reaching the limit exactly is allowed, so the paste raises no toast.
        pasteInto(sheet->textEditor(), QString(noteCommentLimit, QLatin1Char('y')));
        QCOMPARE(toastTitle(sheet, &NoteEditSheetState::showErrorTooLongDescription), QString());
        // One character past the limit: the length stays at noteCommentLimit, and only now does
        // the toast appear.
        typeInto(sheet->textEditor(), QStringLiteral("z"));
        QCOMPARE(sheet->textEditor()->toPlainText().size(), noteCommentLimit);
        QCOMPARE(toastTitle(sheet, &NoteEditSheetState::showErrorTooLongDescription),
                 QStringLiteral("Description length limit is 33000"));
    }

    // Undo and redo work per field and per typed character. Two Ctrl+Z in the title take back "c"
    // and then "b", leaving "a", while the text keeps "xy". Ctrl+Shift+Z then redoes one step,
    // giving "ab".
    void undoAndRedoActOnTheFocusedField()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        typeInto(sheet->titleEditor(), QStringLiteral("abc"));
        typeInto(sheet->textEditor(), QStringLiteral("xy"));
        sheet->titleEditor()->setFocus();
        QTest::keyClick(sheet->titleEditor(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(sheet->titleEditor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("a"));
        QCOMPARE(sheet->textEditor()->toPlainText(), QStringLiteral("xy"));
        QTest::keyClick(sheet->titleEditor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("ab"));

        // With the focus on a button the keys do nothing.
        sheet->doneButton()->setFocus();
        // Ctrl+Z sent to the focused Done button must reach neither editor; both still hold their
        // earlier text.
        QTest::keyClick(sheet->doneButton(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("ab"));
        QCOMPARE(sheet->textEditor()->toPlainText(), QStringLiteral("xy"));
    }

    // Each row gives whether text is typed before Escape, the answer given to the exit question
    // (empty means no question is expected), and whether the sheet must be gone afterwards.
    void escape_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no changes") << false << QString() << true;
        QTest::newRow("changes, cancel") << true << QStringLiteral("Cancel") << false;
        QTest::newRow("changes, exit") << true << QStringLiteral("Exit") << true;
        // Return answers with the default button: Cancel keeps the edit.
        QTest::newRow("changes, Return") << true << QStringLiteral("Return") << false;
    }
    // Escape with no edits closes the sheet at once. With edits it raises the "exitWithoutSave"
    // box, whose default button is Cancel. Whatever the answer, nothing is stored and no sync is
    // sent.
    void escape()
    {
        QFETCH(bool, typed);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        SheetHost host;
        SyncRecorder syncs;
        QPointer<NoteEditSheet> sheet = host.open();
        if (typed)
            typeInto(sheet->textEditor(), QStringLiteral("kept?"));
        QTest::keyClick(sheet->textEditor(), Qt::Key_Escape);
        // An empty answer means no dialog should exist, so none is looked up.
        if (!answer.isEmpty()) {
            QMessageBox *box = messageBox(sheet, QStringLiteral("exitWithoutSave"));
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Exit without saving changes?"));
            QCOMPARE(box->informativeText(), QStringLiteral("Your edits will be lost"));
            QVERIFY(box->defaultButton());
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
            if (answer == QStringLiteral("Return")) {
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                // Finds the answer button by its visible text; if no button carries that text,
                // button stays null and the QVERIFY fails.
                QPushButton *button = nullptr;
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == answer)
                        button = qobject_cast<QPushButton *>(b);
                QVERIFY(button);
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        if (closed) {
            QTRY_VERIFY(sheet.isNull());
        } else {
            // Brief wait so that a close queued by the answer would already have happened before
            // the sheet is checked as still open with its text.
            QTest::qWait(50);
            QVERIFY(sheet && sheet->isVisible());
            QCOMPARE(sheet->textEditor()->toPlainText(), QStringLiteral("kept?"));
        }
        // Escape never saves, not even when the user answers Exit.
        QVERIFY(allRows<Notes>().isEmpty());
        QVERIFY(syncs.tags().isEmpty());
    }

    // Focus moves as a user expects. Tab goes from the title to the text, but inside the text Tab
    // is typed as a character and Return starts a new line. Ctrl+Shift+Backtab leaves the text
    // backwards, Return in the title moves to the text without adding a line, and Ctrl+Tab leaves
    // the text forwards. The model ends with "Plan B" and "first\nsecond\t".
    void tabAndReturnMoveBetweenTheFields()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        // Polled because focus reaches the title only after the sheet is shown.
        QTRY_VERIFY(sheet->titleEditor()->hasFocus());
        // Keys go to whichever widget holds focus, so each step also tests where the focus
        // actually went.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plan"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(sheet->textEditor()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("first"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // a new line in the text
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("second"));
        // The text takes a typed tab; Ctrl+Shift+Tab leaves it backwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(sheet->textEditor()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(sheet->titleEditor()->hasFocus());
        // End puts the cursor after "Plan", so " B" completes "Plan B".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" B"));
        // Return in the title adds no line: it moves on to the text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(sheet->textEditor()->hasFocus());
        QCOMPARE(sheet->model()->editTitle(), QStringLiteral("Plan B"));
        QCOMPARE(sheet->model()->editComment(), QStringLiteral("first\nsecond\t"));
        // Ctrl+Tab leaves the text forwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!sheet->textEditor()->hasFocus());
        // Leaving the text with Ctrl+Tab leaves the title untouched.
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("Plan B"));
    }

    void linkFieldsTakeTabAndReturnAsMoves()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QTest::mouseClick(sheet->addLinkButton(), Qt::LeftButton);
        LinkEditSheet *editor = nullptr;
        // The assignment inside the condition keeps the found link sheet for later lines; polling
        // repeats until the child exists and is visible.
        QTRY_VERIFY((editor = sheet->findChild<LinkEditSheet *>()) && editor->isVisible());
        QTRY_VERIFY(editor->urlEditor()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("example.org"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(editor->commentEditor()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Docs"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(editor->urlEditor()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(editor->commentEditor()->hasFocus());
        QCOMPARE(editor->urlEditor()->exactText(), QStringLiteral("example.org"));
        QCOMPARE(editor->commentEditor()->exactText(), QStringLiteral("Docs"));
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        // Polled because the link reaches the note model only after the link sheet handles its
        // save.
        QTRY_COMPARE(sheet->model()->editLinks().size(), 1);
        QCOMPARE(sheet->model()->editLinks().first().linkUrl, QStringLiteral("http://example.org"));
        QCOMPARE(sheet->model()->editLinks().first().title, QStringLiteral("Docs"));
    }

    // Pasted text keeps its tabs and its "\r\n" pair in the title model exactly, unlike typed Tab
    // and Return, which move the focus.
    void pastedTabsAndNewlinesAreKept()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        pasteInto(sheet->titleEditor(), QStringLiteral("a\tb\r\nc"));
        QCOMPARE(sheet->model()->editTitle(), QStringLiteral("a\tb\r\nc"));
    }

    // The stored note has a 300-character title and a 40000-character text, both over the limits
    // the messages name (250 and 33000). Opening it first asks a "tooLongToEdit" question. Three
    // rounds follow: Cancel opens no editor; "Edit Shortened" followed by an unchanged save writes
    // nothing; a change to the text cuts only the text.
    void overLimitNoteAsksBeforeItIsCut()
    {
        const QString postId = testId("long");
        const QString title = QString(300, u't');
        const QString comment = QString(40000, u'c');
        storeNote(postId, title, comment);
        // Carries the same postId, title and comment as the stored row, so the sheet edits that
        // note instead of creating one.
        NoteEditValues values{postId, QString(), 1, title, comment, {}, {}};
        SheetHost host;
        SyncRecorder syncs;

        // Return takes the default, Cancel: no editor, the note as it was.
        QPointer<QDialog> question = openNoteEditSheet(values, host.env, &host.window);
        auto *box = qobject_cast<QMessageBox *>(question.data());
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("tooLongToEdit"));
        QVERIFY(box->informativeText().contains(QStringLiteral("The title has more than 250 characters")));
        QVERIFY(box->informativeText().contains(QStringLiteral("The text has more than 33000 characters")));
        // Only a field the user changes is cut by a save.
        QVERIFY(box->informativeText().contains(QStringLiteral("If you change such a field, saving stores only")));
        QVERIFY(box->informativeText().contains(QStringLiteral("A field you leave unchanged stays whole")));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(question.isNull());
        QVERIFY(!host.window.findChild<NoteEditSheet *>());

        // Agreeing opens the editor with the first parts; nothing is stored
        // until a save.
        question = openNoteEditSheet(values, host.env, &host.window);
        box = qobject_cast<QMessageBox *>(question.data());
        // Clicks each button labelled "Edit Shortened"; the sheet check below fails if there is
        // none.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Edit Shortened"))
                QTest::mouseClick(button, Qt::LeftButton);
        QPointer<NoteEditSheet> sheet;
        QTRY_VERIFY((sheet = host.window.findChild<NoteEditSheet *>()) && sheet->isVisible());
        // The editor receives the first 250 title characters and the first 33000 text characters,
        // while the store still holds all 40000.
        QCOMPARE(sheet->model()->editTitle().size(), 250);
        QCOMPARE(sheet->model()->editComment().size(), 33000);
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), postId)->comment.size(), 40000);
        // The sheet must be the active window before Ctrl+S is sent, so the save shortcut reaches
        // it.
        QVERIFY(waitUntilActive(sheet));
        // Saved without a change: nothing is written, nothing is cut.
        QTest::keyClick(sheet->textEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(sheet.isNull());
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), postId)->comment, comment);
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), postId)->title, title);
        QVERIFY(syncs.tags().isEmpty());

        // The first change to the text cuts it; the title stays whole.
        question = openNoteEditSheet(values, host.env, &host.window);
        box = qobject_cast<QMessageBox *>(question.data());
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Edit Shortened"))
                QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY((sheet = host.window.findChild<NoteEditSheet *>()) && sheet->isVisible());
        QVERIFY(waitUntilActive(sheet));
        // The field is already at 33000, so inserting "d" at the start would make 33001. The limit
        // drops the last character, leaving "d" plus 32999 "c". The title, untouched, is saved
        // whole at 300.
        typeInto(sheet->textEditor(), QStringLiteral("d")); // at the start, the last "c" cut
        QTest::keyClick(sheet->textEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(sheet.isNull());
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), postId)->comment,
                 QStringLiteral("d") + QString(32999, u'c'));
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), postId)->title, title);
        // Exactly one sync tagged "save" across all three rounds, and it comes from this last
        // save.
        QCOMPARE(syncs.tags(), QStringList{QStringLiteral("save")});
    }

    // Positions 4 to 6 select "XX" in "due XX now". Ctrl+Shift+D replaces that selection with
    // today's date in the custom format, and one Ctrl+Z restores "XX", so the insertion is a
    // single undo step.
    void insertsTheDateAtTheCursor()
    {
        // The quoted d: is literal text in the format, so the expected string is "d:" followed by
        // QDate's yyyy-MM-dd output.
        StorageUser().setEditDateFormatCustom(QStringLiteral("'d:'yyyy-MM-dd"));
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        typeInto(sheet->textEditor(), QStringLiteral("due XX now"));
        QTextCursor cursor = sheet->textEditor()->textCursor();
        cursor.setPosition(4);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        sheet->textEditor()->setTextCursor(cursor);
        QTest::keyClick(sheet->textEditor(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        const QString date = QStringLiteral("d:") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(sheet->textEditor()->toPlainText(), QStringLiteral("due ") + date + QStringLiteral(" now"));
        QTest::keyClick(sheet->textEditor(), Qt::Key_Z, Qt::ControlModifier); // one step
        QCOMPARE(sheet->textEditor()->toPlainText(), QStringLiteral("due XX now"));

        // With the focus outside the editors the key and the menu insert nothing.
        sheet->doneButton()->setFocus();
        QTest::keyClick(sheet->doneButton(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        // Triggers the date menu's first action directly; with Done focused, neither field changes
        // and the title stays empty.
        sheet->dateMenu()->actions().first()->trigger();
        QCOMPARE(sheet->textEditor()->toPlainText(), QStringLiteral("due XX now"));
        QCOMPARE(sheet->titleEditor()->toPlainText(), QString());
    }

    // The clipboard holds HTML (bold text, a link, a table) alongside plain text. Ctrl+V must
    // enter only the plain text: the model equals "Bold link cell", the document has one block,
    // and no fragment carries an anchor or bold weight.
    void pastedRichTextEntersAsPlainText()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        auto *mime = new QMimeData;
        mime->setHtml(QStringLiteral("<p><b>Bold</b> <a href=\"https://x.example\">link</a></p><table><tr><td>cell"
                                     "</td></tr></table>"));
        mime->setText(QStringLiteral("Bold link cell"));
        // QClipboard takes ownership of the QMimeData passed here, so it is not deleted in the
        // test.
        QApplication::clipboard()->setMimeData(mime);
        sheet->textEditor()->setFocus();
        QTest::keyClick(sheet->textEditor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(sheet->model()->editComment(), QStringLiteral("Bold link cell"));
        const QTextDocument *document = sheet->textEditor()->document();
        QCOMPARE(document->blockCount(), 1);
        // Walks every formatting fragment of the only block.
        for (QTextBlock::iterator it = document->begin().begin(); !it.atEnd(); ++it) {
            QVERIFY(!it.fragment().charFormat().isAnchor());
            QVERIFY(it.fragment().charFormat().fontWeight() <= QFont::Normal);
        }
    }

    // While the link popover is marked open, Ctrl+S, Ctrl+Shift+S and Done all do nothing: the
    // sheet stays visible and no row is written. Once the flag is cleared, one save-and-stay
    // writes the note.
    void saveWaitsForOpenPopovers()
    {
        SheetHost host;
        SyncRecorder syncs;
        NoteEditSheet *sheet = host.open();
        typeInto(sheet->titleEditor(), QStringLiteral("T"));
        sheet->state()->setPopoverOpen(NoteEditSheetState::Popover::editLink, true);
        saveKeys(sheet->titleEditor(), false);
        saveKeys(sheet->titleEditor(), true);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QVERIFY(sheet->isVisible());
        QVERIFY(allRows<Notes>().isEmpty());
        sheet->state()->setPopoverOpen(NoteEditSheetState::Popover::editLink, false);
        saveKeys(sheet->titleEditor(), true);
        QCOMPARE(allRows<Notes>().size(), 1);
    }

    void addLinkFromTheHeader()
    {
        SheetHost host;
        SyncRecorder syncs;
        NoteEditSheet *sheet = host.open();
        QTest::mouseClick(sheet->addLinkButton(), Qt::LeftButton);
        QPointer<LinkEditSheet> editor;
        QTRY_VERIFY((editor = sheet->findChild<LinkEditSheet *>()) && editor->isVisible());
        sheet->saveAndClose(); // waits while the link editor is open
        QVERIFY(sheet->isVisible());
        // The link sheet is made the active window so the typed URL and its Ctrl+S reach it; the
        // QTRY waits for the window system to activate it.
        editor->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), editor.data());
        QTest::keyClicks(editor->urlEditor(), QStringLiteral("example.org"));
        QTest::keyClick(editor->urlEditor(), Qt::Key_S, Qt::ControlModifier);
        // The link sheet deletes itself after its save.
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(sheet->model()->editLinks().size(), 1);
        QCOMPARE(sheet->model()->editLinks().first().linkUrl, QStringLiteral("http://example.org"));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        const QList<Links> links = allRows<Links>();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().linkUrl, QStringLiteral("http://example.org"));
        QCOMPARE(links.first().postId, allRows<Notes>().first().postId);

        // A fresh new-note value filled with exactly noteLinksLimit links.
        NoteEditValues full = SheetHost::newNote();
        for (int i = 0; i < noteLinksLimit; ++i)
            full.links << makeLink(QStringLiteral("l%1").arg(i), "https://a.example", "");
        QVERIFY(!host.open(full)->addLinkButton()->isEnabled());
    }

    // The expand button's tooltip names the shortcut for the next action: expand while collapsed,
    // collapse while expanded. Ctrl+Plus grows the height from 500 to 700, Ctrl+Minus returns it
    // to 500, and the button expands again. A second sheet opened afterwards is 500 tall, so the
    // expanded state does not carry over to it.
    void expandAndCollapse()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QCOMPARE(sheet->expandButton()->toolTip(), shortcutText(shortcutKeys(Shortcut::expandSheet)));
        QTest::keyClick(sheet->titleEditor(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(sheet->height(), 700);
        QCOMPARE(sheet->expandButton()->toolTip(), shortcutText(shortcutKeys(Shortcut::collapseSheet)));
        QTest::keyClick(sheet->titleEditor(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(sheet->height(), 500);
        QTest::mouseClick(sheet->expandButton(), Qt::LeftButton);
        QCOMPARE(sheet->height(), 700);
        QVERIFY(host.open()->height() == 500); // a new sheet starts collapsed
    }

    // 101 links is one more than the 100 the message allows. Done raises the "saveRefused" box
    // naming both counts, while the sheet stays open with the typed "T" and nothing is stored.
    void refusedSaveKeepsTheSheetOpen()
    {
        SheetHost host;
        SyncRecorder syncs;
        NoteEditValues values = SheetHost::newNote();
        for (int i = 0; i < 101; ++i)
            values.links << makeLink(QStringLiteral("l%1").arg(i), "https://a.example", "");
        NoteEditSheet *sheet = host.open(values);
        typeInto(sheet->titleEditor(), QStringLiteral("T"));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QMessageBox *box = messageBox(sheet, QStringLiteral("saveRefused"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Too Many Links"));
        QVERIFY(box->informativeText().contains(QStringLiteral("at most 100 links (now it has 101)")));
        QVERIFY(sheet->isVisible());
        QVERIFY(allRows<Notes>().isEmpty());
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("T"));
    }

    // Opens an edit of the stored note "Old", then deletes every Notes row underneath it. The save
    // is refused with a "saveRefused" box: no note row is recreated, markerCount() stays 0, and no
    // sync is sent.
    void noteDeletedMeanwhileIsReported()
    {
        const QString postId = testId("gone");
        storeNote(postId, QStringLiteral("Old"), {});
        SheetHost host;
        SyncRecorder syncs;
        NoteEditValues values;
        values.postId = postId;
        values.title = QStringLiteral("Old");
        NoteEditSheet *sheet = host.open(values);
        QCOMPARE(sheet->headerTitle()->text(), QStringLiteral("Edit Note"));
        deleteAllRows<Notes>();
        typeInto(sheet->titleEditor(), QStringLiteral("er"));
        saveKeys(sheet->titleEditor(), false);
        QMessageBox *box = messageBox(sheet, QStringLiteral("saveRefused"));
        QVERIFY(box);
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This note no longer exists, so your changes cannot be saved. Copy what "
                                "you need, then close the editor."));
        QVERIFY(allRows<Notes>().isEmpty());
        QCOMPARE(markerCount(), 0);
        QVERIFY(syncs.tags().isEmpty());
    }

    // The sheet with a long text at its limit, in both schemes; written as
    // PNG files when TSY_SCREENSHOT_DIR names a folder.
    void lookInBothSchemes()
    {
        Appearance appearance;
        QColor background[2];
        // A new host and sheet are built inside each pass, after the scheme is set, so each sheet
        // is created under that scheme.
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            appearance.setSystemScheme(scheme);
            SheetHost host;
            NoteEditValues values = SheetHost::newNote();
            values.title = QStringLiteral("Trip to the mountains");
            QString text;
            // The sentence is repeated until the text reaches at least the limit, and left() then
            // trims it to exactly noteCommentLimit. That way the single "!" typed later is over
            // the limit and raises the toast.
            while (text.size() < noteCommentLimit)
                text += QStringLiteral("Pack boots, a warm jacket and the map. Check the weather the night before. ");
            values.comment = text.left(noteCommentLimit);
            NoteEditSheet *sheet = host.open(values);
            const QString folder = qEnvironmentVariable("TSY_SCREENSHOT_DIR");
            const QString name = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
            if (!folder.isEmpty())
                sheet->grab().save(folder + QStringLiteral("/editor-plain-") + name + QStringLiteral(".png"));
            typeInto(sheet->textEditor(), QStringLiteral("!"));
            QCOMPARE(toastTitle(sheet, &NoteEditSheetState::showErrorTooLongDescription),
                     QStringLiteral("Description length limit is 33000"));
            // Short wait so the toast and scheme colours are painted before the grab.
            QTest::qWait(100);
            const QImage image = sheet->grab().toImage();
            // Samples the bottom-centre pixel, 4 pixels above the lower edge; the bool index
            // stores the light sheet at 0 and the dark one at 1.
            background[scheme == ColorScheme::dark] = image.pixelColor(image.width() / 2, image.height() - 4);
            if (!folder.isEmpty())
                image.save(folder + QStringLiteral("/editor-limit-") + name + QStringLiteral(".png"));
        }
        // The dark sheet's sampled background must be darker than the light sheet's.
        QVERIFY(background[1].lightness() < background[0].lightness());
    }
};

TSY_TEST_MAIN(TestEditSheet)
#include "tst_editsheet.moc"
