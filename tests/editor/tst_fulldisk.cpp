// Saving on a full disk: the store refuses the write, the sheet stays open
// with everything typed and says why, the store holds what it held and no
// sync is asked for; once there is room again the same save goes through.

#include "LogCapture.h"
#include "SheetTestSupport.h"
#include "TestStore.h"
#include "app/ViewModelWindowAlertToast.h"
#include "editor/PrivateCommentSheet.h"
#include "store/NoteAttributes.h"

#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <memory>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

enum class Sheet { newNote, storedNote, privateComment };

// What the store holds for the user: every note and link, and the change
// markers (the full store's own markers left out).
struct Held {
    QList<Notes> notes;
    QList<Links> links;
    QStringList markers;
    friend bool operator==(const Held &, const Held &) = default;
};

Held held()
{
    Held h{allRows<Notes>(), allRows<Links>(), {}};
    for (const SyncUpdated &marker : allRows<SyncUpdated>())
        if (!marker.postId.startsWith(u'~'))
            h.markers << marker.postId;
    return h;
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

    const QString m_postId = testId("stored");

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_fulldisk"));
        StorageUser().setUid(testUid);
    }
    void init()
    {
        clearStore();
        storeNote(
            m_postId, QStringLiteral("Stored title"), QStringLiteral("Stored text"),
            {makeLink(QStringLiteral("link"), QStringLiteral("https://a.example"), QStringLiteral("A"), m_postId)});
    }
    void cleanup() { QVERIFY(leaveStoreNoRoom(false)); }

    void refusedSaveKeepsTheEdit_data()
    {
        QTest::addColumn<Sheet>("sheet");
        QTest::addColumn<bool>("longNote"); // over 1 MB: written on the background context
        QTest::newRow("new note") << Sheet::newNote << false;
        QTest::newRow("stored note") << Sheet::storedNote << false;
        QTest::newRow("stored note holding 1 MB") << Sheet::storedNote << true;
        QTest::newRow("private comment") << Sheet::privateComment << false;
        QTest::newRow("private comment of a note holding 1 MB") << Sheet::privateComment << true;
    }
    void refusedSaveKeepsTheEdit()
    {
        QFETCH(Sheet, sheet);
        QFETCH(bool, longNote);
        if (longNote) {
            // Over 1 MB in the text the sheet does not edit.
            const QString longText(1100 * 1024, u'p');
            if (sheet == Sheet::privateComment)
                storeNote(m_postId, QStringLiteral("Stored title"), longText);
            else
                savePrivateCommentFromUi(PersistenceController::shared(), m_postId, longText);
            QTRY_VERIFY(holdLongTexts(viewContext(), Predicate::equals("postId", m_postId)));
            deleteAllRows<SyncUpdated>();
        }
        SheetHost host;
        SyncRecorder syncs;
        QPointer<QDialog> dialog;
        QList<ExactTextEdit *> editors;
        QStringList typed;
        std::function<void()> save;
        if (sheet == Sheet::privateComment) {
            auto *comment =
                static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(m_postId, host.env, &host.window));
            QVERIFY(waitUntilActive(comment));
            dialog = comment;
            editors << comment->editor();
            comment->editor()->selectAll();
            typeInto(comment->editor(), QStringLiteral("Mine alone"));
            save = [comment] { QTest::mouseClick(comment->doneButton(), Qt::LeftButton); };
        } else {
            NoteEditValues values = SheetHost::newNote();
            if (sheet == Sheet::storedNote) {
                values.postId = m_postId;
                values.title = QStringLiteral("Stored title");
                values.comment = QStringLiteral("Stored text");
                values.links = readNoteLinksAndFiles(viewContext(), m_postId).links;
            }
            // (a note holding long texts opens once they are read off the main thread)
            openNoteEditSheet(values, host.env, &host.window);
            NoteEditSheet *edit = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((edit = host.window.findChild<NoteEditSheet *>()), 30000);
            QVERIFY(waitUntilActive(edit));
            dialog = edit;
            editors << edit->titleEditor() << edit->textEditor();
            edit->titleEditor()->selectAll();
            typeInto(edit->titleEditor(), QStringLiteral("Typed title"));
            // As much text as the note that was lost: more than a page of the store.
            pasteInto(edit->textEditor(), QString(4300, u'ж'));
            save = [edit] { QTest::keyClick(edit->textEditor(), Qt::Key_S, Qt::ControlModifier); };
        }
        for (ExactTextEdit *editor : std::as_const(editors))
            typed << editor->exactText();
        const Held before = held();

        QVERIFY(leaveStoreNoRoom(true));
        save();
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = dialog->findChild<QMessageBox *>(QStringLiteral("saveRefused"))) && box->isVisible(), 30000);
        QVERIFY2(box->informativeText().contains(QStringLiteral("disk is full. Free some space and try again")),
                 qPrintable(box->informativeText()));
        QVERIFY(dialog->isVisible());
        for (qsizetype i = 0; i < editors.size(); ++i)
            QCOMPARE(editors[i]->exactText(), typed[i]);
        QVERIFY(syncs.tags().isEmpty());
        QCOMPARE(held(), before);

        // Room again: the same save goes through.
        const QPointer<QMessageBox> shown(box);
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(shown.isNull() || !shown->isVisible());
        QVERIFY(leaveStoreNoRoom(false));
        QVERIFY(waitUntilActive(dialog));
        save();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), 30000);
        QTRY_COMPARE(syncs.tags().size(), 1);
        const QList<Notes> notes = allRows<Notes>();
        const bool stored = std::any_of(notes.begin(), notes.end(), [&](const Notes &note) {
            return sheet == Sheet::privateComment ? note.privateComment == typed[0]
                                                  : note.title == typed[0] && note.comment == typed[1];
        });
        QVERIFY(stored);
    }

    // A long note's save is written in the background; Escape while it is
    // written leaves the sheet (the store is to hold the edit). When the
    // store then refuses it, the window the sheet came from says so, if it
    // is still there.
    void refusedSaveAfterEscapeIsTold_data()
    {
        QTest::addColumn<Sheet>("sheet");
        QTest::addColumn<bool>("windowStays");
        QTest::newRow("note editor, window still there") << Sheet::storedNote << true;
        QTest::newRow("note editor, window gone") << Sheet::storedNote << false;
        QTest::newRow("private comment, window still there") << Sheet::privateComment << true;
        QTest::newRow("private comment, window gone") << Sheet::privateComment << false;
    }
    void refusedSaveAfterEscapeIsTold()
    {
        QFETCH(Sheet, sheet);
        QFETCH(bool, windowStays);
        // Long texts the sheet does not show: the private comment behind the
        // note's editor, the text behind the private comment's.
        if (sheet == Sheet::privateComment)
            storeNote(m_postId, QStringLiteral("Stored title"), QString(1100 * 1024, u'c'));
        else
            savePrivateCommentFromUi(PersistenceController::shared(), m_postId, QString(1100 * 1024, u'p'));
        QTRY_VERIFY(holdLongTexts(viewContext(), Predicate::equals("postId", m_postId)));
        deleteAllRows<SyncUpdated>();
        auto host = std::make_unique<SheetHost>();
        QList<WindowToast> shown;
        auto *toasts = new ViewModelWindowAlertToast(&host->window);
        connect(toasts, &ViewModelWindowAlertToast::raised, this,
                [&shown](const WindowToast &toast) { shown << toast; });
        host->env.vmWindowAlertToast = toasts;
        SyncRecorder syncs;
        QPointer<QDialog> edit;
        QTextEdit *field = nullptr;
        std::function<void()> save;
        if (sheet == Sheet::privateComment) {
            auto *comment =
                static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(m_postId, host->env, &host->window));
            edit = comment;
            field = comment->editor();
            save = [comment] { QTest::mouseClick(comment->doneButton(), Qt::LeftButton); };
        } else {
            NoteEditValues values = SheetHost::newNote();
            values.postId = m_postId;
            values.title = QStringLiteral("Stored title");
            values.comment = QStringLiteral("Stored text");
            values.links = readNoteLinksAndFiles(viewContext(), m_postId).links;
            openNoteEditSheet(values, host->env, &host->window);
            NoteEditSheet *note = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((note = host->window.findChild<NoteEditSheet *>()), 30000);
            edit = note;
            field = note->titleEditor();
            save = [note] { QTest::keyClick(note->titleEditor(), Qt::Key_S, Qt::ControlModifier); };
        }
        QVERIFY(waitUntilActive(edit));
        field->selectAll();
        typeInto(field, QStringLiteral("Typed words"));
        const Held before = held();

        // The background context is held until the sheet has gone.
        QVERIFY(leaveStoreNoRoom(true));
        const auto gate = std::make_shared<QSemaphore>(0);
        PersistenceController::shared().perform([gate](StoreContext &) { gate->acquire(); });
        auto releaseGate = qScopeGuard([gate] { gate->release(); });
        test::LogCapture log;
        save();
        QVERIFY(edit->isVisible()); // being written
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(edit.isNull() || !edit->isVisible());
        QVERIFY(!host->window.findChild<QMessageBox *>());
        if (!windowStays)
            host.reset();
        releaseGate.dismiss();
        gate->release();
        const QString tag =
            sheet == Sheet::privateComment ? QStringLiteral("edit_private_comment") : QStringLiteral("save");
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("a write the user started was refused (%1)").arg(tag)),
                                 30000);

        if (windowStays) {
            QTRY_COMPARE(shown.size(), 1);
            QCOMPARE(shown.first().kind, WindowToast::Kind::writeRefused);
            QVERIFY2(shown.first().subtitle.contains(QStringLiteral("disk is full. Free some space and try again")),
                     qPrintable(shown.first().subtitle));
        }
        QVERIFY(syncs.tags().isEmpty());
        QCOMPARE(held(), before);
    }
};

TSY_TEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
