// A new note from a storage window, end to end: Ctrl+Shift+N opens the sheet,
// Ctrl+S stores the note and the sync brings it to the loopback test service.

#include "EditorTestSupport.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "editor/EditorHooks.h"
#include "editor/NoteEditSheet.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>

using namespace tsy;
using namespace tsy::editortest;

// Runs the whole app against a signed-in loopback service, with the store user id set to the
// service's so new note ids carry it.
class TestNewNote : public QObject
{
    Q_OBJECT

    SignedInService m_service;

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_newnote"));
        QVERIFY(m_service.start());
        StorageUser().setUid(m_service.userId);
        startSyncEngine();
    }
    // Waits for queued work to finish before the test case ends.
    void cleanupTestCase() { QVERIFY(drainWorkQueues()); }

    void ctrlShiftNCreatesANoteThatSyncs()
    {
        TsyApp::Options options;
        registerEditorHooks(options.hooks);
        auto app = std::make_unique<TsyApp>(std::move(options));
        app->start();
        MainGroupWindow *storage = app->windows().mainWindows().first();
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));

        QTest::keyClick(storage, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QPointer<NoteEditSheet> sheet;
        // The assignment sits inside the polled condition, so the check repeats until the sheet
        // exists as a child of the storage window and is shown.
        QTRY_VERIFY((sheet = storage->findChild<NoteEditSheet *>()) && sheet->isVisible());
        QCOMPARE(sheet->headerTitle()->text(), QStringLiteral("Create Note"));
        QCOMPARE(sheet->size(), QSize(600, 500));
        // The window finishes its own start-up first; then the sheet has the keyboard.
        QTest::qWait(300);
        sheet->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());

        // Taken before typing, so the note's creation time must fall between this reading and one
        // taken after the save.
        const qint64 before = nowMs();
        QTest::keyClicks(sheet->titleEditor(), QStringLiteral("From the keyboard"));
        QTest::keyClick(sheet->titleEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(sheet.isNull());

        const QList<Notes> notes = allRows<Notes>();
        QCOMPARE(notes.size(), 1);
        const Notes note = notes.first();
        // The post id is the user id, an underscore and ten letters or digits.
        QVERIFY(QRegularExpression(QStringLiteral("^") + m_service.userId + QStringLiteral("_[A-Za-z0-9]{10}$"))
                    .match(note.postId)
                    .hasMatch());
        QVERIFY(note.tsCreated >= before && note.tsCreated <= nowMs());
        // A note saved once has equal creation and save times, sits on the top level and has no
        // parent.
        QCOMPARE(note.tsSaved, note.tsCreated);
        QCOMPARE(note.isOnWorkroomFirstLevel, qint16(1));
        QCOMPARE(note.idParent, QString());

        // The sync tagged "save" delivers it to the service.
        QVERIFY(testservice::TestService::waitUntil(
            [&] {
                // Polled until the service's model holds the note with the typed title, giving up
                // after 20000.
                const auto stored = m_service.service.model().note(note.postId);
                return stored &&
                       stored->record.value(QStringLiteral("title")).toString() == QStringLiteral("From the keyboard");
            },
            20000));
        QVERIFY(drainWorkQueues());
        app->quit();
    }
};

TSY_TEST_MAIN(TestNewNote)
#include "tst_newnote.moc"
