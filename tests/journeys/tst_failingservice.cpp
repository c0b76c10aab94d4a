// A failing service while a note is saved: the save stays on this computer,
// the settings window's sync tells the user the service failed, and the note
// goes up with the next sync once the service answers again.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "account/SettingsScreen.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "editor/NoteEditSheet.h"
#include "platform/widgets/ToastOverlay.h"

#include <QPointer>
#include <QTextEdit>

using namespace tsy;
using namespace tsy::journey;
using testservice::Answer;

Q_DECLARE_METATYPE(tsy::testservice::Answer)

class TestFailingService : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    // Creates a note through the storage window's keys and the edit sheet.
    static void createNote(MainGroupWindow *storage, const QString &title)
    {
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));
        QTest::keyClick(storage, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QPointer<NoteEditSheet> sheet = waitForVisible<NoteEditSheet>(storage);
        QVERIFY(sheet);
        sheet->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
        QTest::keyClicks(sheet->titleEditor(), title);
        QTest::keyClick(sheet->titleEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(sheet.isNull());
    }

    static QString postIdOf(const QString &title)
    {
        for (const Notes &note : allRows<Notes>())
            if (note.title == title)
                return note.postId;
        return {};
    }

    bool onService(const QString &postId, const QString &title, int timeoutMs = 20000)
    {
        return testservice::TestService::waitUntil(
            [&] {
                const auto stored = m_service.service.model().note(postId);
                return stored && stored->record.value(QStringLiteral("title")).toString() == title;
            },
            timeoutMs);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_service.signInApp();
    }

    void saveWhileTheServiceFails_data()
    {
        // A connection closed without an answer is tried once more on a new
        // one, so a dropped connection drops that try as well. Each failure
        // answers the save's sync and then the user's sync in the settings.
        QTest::addColumn<QList<Answer>>("failure");
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<QString>("toast");
        const QString serverError = QStringLiteral("😔 Server error. Please try later. Sorry");
        QTest::newRow("server error") << QList<Answer>{Answer::json(500, QByteArray(R"({"error":"boom"})"))} << false
                                      << serverError;
        QTest::newRow("dropped connection")
            << QList<Answer>{Answer::closeWithoutAnswer(), Answer::closeWithoutAnswer()} << false << serverError;
        QTest::newRow("hang") << QList<Answer>{Answer::closeWithoutAnswer().held(), Answer::closeWithoutAnswer()}
                              << true << serverError;
    }
    void saveWhileTheServiceFails()
    {
        QFETCH(QList<Answer>, failure);
        QFETCH(bool, hangs);
        QFETCH(QString, toast);
        clearStore();
        m_service.service.clearRequests();
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());

        const QString title = QStringLiteral("Kept through a failure: ") + QLatin1String(QTest::currentDataTag());
        for (int sync = 0; sync < 2; ++sync)
            for (Answer answer : failure) {
                answer.hold = answer.hold && sync == 0; // only the save's sync hangs
                m_service.service.script("POST", "/api/sync_notes", answer);
            }
        createNote(storage, title);
        const QString postId = postIdOf(title);
        QVERIFY(!postId.isEmpty());
        QVERIFY(m_service.service.waitForRequests("/api/sync_notes", 1, 20000));
        if (hangs)
            QVERIFY(m_service.service.waitForHeld(1));
        else
            QVERIFY(drainWorkQueues());

        // The note is kept here, marked for the next sync, and the service has none of it.
        QVERIFY(!m_service.service.model().note(postId));
        QVERIFY(!allRows<SyncUpdated>().isEmpty());

        // The user syncs from the settings (Ctrl+,): the sync row turns busy
        // and, once the service has failed, the screen's error toast says so.
        AppWindow *settings = run.openSettings(storage);
        QVERIFY(settings);
        auto *syncButton = settings->findChild<QWidget *>(QStringLiteral("syncButton"));
        QVERIFY(syncButton && syncButton->isVisible());
        accounttest::click(syncButton);
        QTRY_VERIFY(settings->findChild<QWidget *>(QStringLiteral("syncProgress"))->isVisible());
        if (hangs) {
            QCOMPARE(windowToasts(settings), QStringList());
            m_service.service.releaseAll();
        }
        QTRY_VERIFY_WITH_TIMEOUT(windowToasts(settings).contains(toast), 20000);
        shootBoth(settings, QStringLiteral("settings-sync-failed"));
        QVERIFY(!m_service.service.model().note(postId));
        QVERIFY(!allRows<SyncUpdated>().isEmpty());
        settings->close();

        // The service answers again (whether or not a retry took the last
        // failure); the user goes on working, and the next save syncs again
        // and brings the earlier note up with it.
        m_service.service.clearScripts();
        const QString next = title + QStringLiteral(" (next)");
        createNote(storage, next);
        QVERIFY(onService(postIdOf(next), next));
        QVERIFY(onService(postId, title));
        QVERIFY(drainWorkQueues());
        QTRY_VERIFY(allRows<SyncUpdated>().isEmpty());
    }
};

TSY_TEST_MAIN(TestFailingService)
#include "tst_failingservice.moc"
