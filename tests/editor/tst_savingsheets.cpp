// A sheet whose "save and close" waits for the store's write lock (held
// elsewhere, as the sync holds it while it stores a large answer): until
// the store took the save, the sheet says "Saving…" and takes no more
// input, so that nothing typed meanwhile is dropped when it closes; a
// refused save gives the fields back with everything typed.

#include "SheetTestSupport.h"
#include "TestStore.h"
#include "editor/PrivateCommentSheet.h"
#include "editor/SavingNotice.h"

#include <QAccessible>
#include <QPointer>
#include <QPushButton>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

enum class Sheet { newNote, storedNote, privateComment };

// One open sheet, as the test drives it.
struct Opened {
    QPointer<QDialog> dialog;
    QList<ExactTextEdit *> fields; // the note's title and text, or the comment
    SavingNotice *notice = nullptr;
    std::function<void()> saveAndClose;
};

Opened openSheet(Sheet sheet, SheetHost &host, const QString &postId)
{
    Opened opened;
    if (sheet == Sheet::privateComment) {
        auto *comment = static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(postId, host.env, &host.window));
        opened.dialog = comment;
        opened.fields << comment->editor();
        opened.notice = comment->savingNotice();
        opened.saveAndClose = [comment] { QTest::mouseClick(comment->doneButton(), Qt::LeftButton); };
    } else {
        NoteEditValues values = SheetHost::newNote();
        if (sheet == Sheet::storedNote) {
            values.postId = postId;
            values.title = QStringLiteral("Stored title");
            values.comment = QStringLiteral("Stored text");
        }
        NoteEditSheet *edit = host.open(values);
        opened.dialog = edit;
        opened.fields << edit->titleEditor() << edit->textEditor();
        opened.notice = edit->savingNotice();
        opened.saveAndClose = [edit] { QTest::keyClick(edit->textEditor(), Qt::Key_S, Qt::ControlModifier); };
    }
    return opened;
}

// The texts the store holds for what the sheet edits: the stored note's
// comment, title and text, or the title and text of the other note (a new
// one).
QStringList storedTexts(Sheet sheet, const QString &postId)
{
    for (const Notes &note : allRows<Notes>()) {
        if (sheet == Sheet::privateComment && note.postId == postId)
            return {note.privateComment};
        if ((sheet == Sheet::storedNote) == (note.postId == postId) && sheet != Sheet::privateComment)
            return {note.title, note.comment};
    }
    return {};
}

QStringList shownTexts(const Opened &opened)
{
    QStringList texts;
    for (ExactTextEdit *field : opened.fields)
        texts << field->exactText();
    return texts;
}

bool saysSaving(const Opened &opened)
{
    QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(opened.notice);
    return opened.notice->isVisible() && notice && notice->text(QAccessible::Name) == QStringLiteral("Saving…");
}

bool fieldsReadOnly(const Opened &opened, bool readOnly)
{
    return std::all_of(opened.fields.cbegin(), opened.fields.cend(), [readOnly](ExactTextEdit *field) {
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(field);
        return field->isReadOnly() == readOnly && shown && shown->state().readOnly == readOnly;
    });
}

// Each field's text replaced by `text`, typed.
void typeInEveryField(const Opened &opened, const QString &text)
{
    for (ExactTextEdit *field : opened.fields) {
        field->selectAll();
        typeInto(field, text);
    }
}

// Every key a user could type into a field meanwhile: letters, a new line,
// a paste, and the save keys again.
void typeMeanwhile(const Opened &opened)
{
    for (ExactTextEdit *field : opened.fields) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral(" two"));
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    }
}

} // namespace

class TestSavingSheets : public QObject
{
    Q_OBJECT

    const QString m_postId = testId("stored");

    static void sheetRows()
    {
        QTest::addColumn<Sheet>("sheet");
        QTest::newRow("new note") << Sheet::newNote;
        QTest::newRow("stored note") << Sheet::storedNote;
        QTest::newRow("private comment") << Sheet::privateComment;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_savingsheets"));
        StorageUser().setUid(testUid);
    }
    void init()
    {
        clearStore();
        storeNote(m_postId, QStringLiteral("Stored title"), QStringLiteral("Stored text"));
        deleteAllRows<SyncUpdated>();
    }
    void cleanup() { QVERIFY(leaveStoreNoRoom(false)); }

    // Ctrl+S (Done) while the lock is held elsewhere: the sheet says it is
    // saving and inserts none of the keys typed meanwhile; once the lock is
    // let go the store holds exactly what the sheet showed, and it closes.
    void typingWhileSavingIsRefusedVisibly_data() { sheetRows(); }
    void typingWhileSavingIsRefusedVisibly()
    {
        QFETCH(Sheet, sheet);
        SheetHost host;
        SyncRecorder syncs;
        const Opened opened = openSheet(sheet, host, m_postId);
        QVERIFY(waitUntilActive(opened.dialog));
        typeInEveryField(opened, QStringLiteral("part one"));
        QVERIFY(!opened.notice->isVisible());
        const QStringList typed = shownTexts(opened);

        WriteLockHolder lock(PersistenceController::shared().storePath());
        QVERIFY(lock.held());
        opened.saveAndClose();
        QVERIFY(opened.dialog->isVisible()); // waits for the lock
        QVERIFY(saysSaving(opened));
        QVERIFY(fieldsReadOnly(opened, true));
        typeMeanwhile(opened);
        QCOMPARE(shownTexts(opened), typed);
        shootInBothSchemes(opened.dialog, QStringLiteral("saving-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(opened.dialog->isVisible());
        // Escape now leaves the sheet without a question: its save goes on.
        QTest::keyClick(opened.fields.first(), Qt::Key_Escape);
        QTRY_VERIFY(opened.dialog.isNull() || !opened.dialog->isVisible());
        QVERIFY(host.window.findChildren<QMessageBox *>().isEmpty());

        QVERIFY(lock.release());
        QTRY_COMPARE_WITH_TIMEOUT(storedTexts(sheet, m_postId), typed, 30000);
        QTRY_COMPARE(syncs.tags().size(), 1);
    }

    // The store refuses the save once the lock is let go (no room): the
    // sheet stays, says why, and takes input again with everything typed;
    // with room the next save holds it all.
    void refusedSaveGivesTheFieldsBack_data() { sheetRows(); }
    void refusedSaveGivesTheFieldsBack()
    {
        QFETCH(Sheet, sheet);
        SheetHost host;
        const Opened opened = openSheet(sheet, host, m_postId);
        QVERIFY(waitUntilActive(opened.dialog));
        typeInEveryField(opened, QStringLiteral("part one"));
        QVERIFY(leaveStoreNoRoom(true));
        auto lock = std::make_unique<WriteLockHolder>(PersistenceController::shared().storePath());
        QVERIFY(lock->held());
        opened.saveAndClose();
        QVERIFY(saysSaving(opened));
        QVERIFY(lock->release());

        QMessageBox *box = messageBox(opened.dialog, QStringLiteral("saveRefused"));
        QVERIFY(box);
        QVERIFY(opened.dialog->isVisible());
        QVERIFY(!opened.notice->isVisible());
        QVERIFY(fieldsReadOnly(opened, false));
        const QPointer<QMessageBox> shown(box);
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(shown.isNull() || !shown->isVisible());
        QVERIFY(waitUntilActive(opened.dialog));
        for (ExactTextEdit *field : opened.fields) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(field, QStringLiteral(" two"));
        }
        const QStringList typed = shownTexts(opened);
        for (const QString &text : typed)
            QVERIFY2(text.endsWith(QStringLiteral("part one two")), qPrintable(text));

        QVERIFY(leaveStoreNoRoom(false));
        opened.saveAndClose();
        QTRY_VERIFY_WITH_TIMEOUT(opened.dialog.isNull() || !opened.dialog->isVisible(), 30000);
        QCOMPARE(storedTexts(sheet, m_postId), typed);
    }
};

TSY_TEST_MAIN(TestSavingSheets)
#include "tst_savingsheets.moc"
