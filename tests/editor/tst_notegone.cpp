// A sheet whose note is gone when the user saves (deleted for good from the
// bin, or the store now holds another account's notes): it says so and keeps
// the text to copy, never closes as if saved. A new note whose parent is gone
// is not written under it: the sheet says so, and the next save puts it at
// the top level.

#include "SheetTestSupport.h"
#include "TestStore.h"
#include "editor/PrivateCommentSheet.h"

#include <QPointer>
#include <QPushButton>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

enum class Sheet { storedNote, privateComment, newChild };

void deleteForGood(const QString &postId)
{
    viewContext().removeWhere<Notes>(Predicate::equals("postId", postId));
    QVERIFY(PersistenceController::shared().saveContextUi());
}

} // namespace

class TestNoteGone : public QObject
{
    Q_OBJECT

    const QString m_postId = testId("gone");

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_notegone"));
        StorageUser().setUid(testUid);
    }
    void init()
    {
        clearStore();
        storeNote(m_postId, QStringLiteral("Stored title"), QStringLiteral("Stored text"));
        deleteAllRows<SyncUpdated>();
    }

    void goneNoteKeepsTheText_data()
    {
        QTest::addColumn<Sheet>("sheet");
        QTest::addColumn<QString>("told");
        QTest::newRow("note editor") << Sheet::storedNote << QStringLiteral("Note Was Deleted");
        QTest::newRow("private comment") << Sheet::privateComment << QStringLiteral("Note Was Deleted");
        QTest::newRow("new child note") << Sheet::newChild << QStringLiteral("Parent Note Was Deleted");
    }
    void goneNoteKeepsTheText()
    {
        QFETCH(Sheet, sheet);
        QFETCH(QString, told);
        SheetHost host;
        SyncRecorder syncs;
        QPointer<QDialog> dialog;
        ExactTextEdit *field = nullptr;
        std::function<void()> done;
        if (sheet == Sheet::privateComment) {
            auto *comment =
                static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(m_postId, host.env, &host.window));
            dialog = comment;
            field = comment->editor();
            done = [comment] { QTest::mouseClick(comment->doneButton(), Qt::LeftButton); };
        } else {
            NoteEditValues values;
            if (sheet == Sheet::storedNote) {
                values.postId = m_postId;
                values.title = QStringLiteral("Stored title");
                values.comment = QStringLiteral("Stored text");
            } else {
                values.parentId = m_postId; // the note row's new child
            }
            NoteEditSheet *edit = host.open(values);
            dialog = edit;
            field = edit->textEditor();
            done = [edit] { QTest::mouseClick(edit->doneButton(), Qt::LeftButton); };
        }
        QVERIFY(waitUntilActive(dialog));
        field->selectAll();
        typeInto(field, QStringLiteral("Words worth keeping"));
        deleteForGood(m_postId);

        done();
        QMessageBox *box = messageBox(dialog, QStringLiteral("saveRefused"));
        QVERIFY(box);
        QCOMPARE(box->text(), told);
        shootInBothSchemes(dialog, QStringLiteral("gone-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(dialog->isVisible());
        QCOMPARE(field->exactText(), QStringLiteral("Words worth keeping"));
        QVERIFY(allRows<Notes>().isEmpty());
        QCOMPARE(markerCount(), 0);
        QVERIFY(syncs.tags().isEmpty());
        const QPointer<QMessageBox> shown(box);
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(shown.isNull() || !shown->isVisible());
        QVERIFY(waitUntilActive(dialog));

        done();
        if (sheet != Sheet::newChild) {
            // Still nothing to save it to: it says so again.
            QVERIFY(messageBox(dialog, QStringLiteral("saveRefused")));
            QVERIFY(allRows<Notes>().isEmpty());
            return;
        }
        // Saved again: at the top level.
        QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
        const QList<Notes> notes = allRows<Notes>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().comment, QStringLiteral("Words worth keeping"));
        QCOMPARE(notes.first().idParent, QString());
        QCOMPARE(notes.first().isOnWorkroomFirstLevel, qint16(1));
        QTRY_COMPARE(syncs.tags(), QStringList{QStringLiteral("save")});
    }
};

TSY_TEST_MAIN(TestNoteGone)
#include "tst_notegone.moc"
