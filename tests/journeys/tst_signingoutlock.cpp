// A sign-out whose answer is slow: from its confirmation until the program
// quits, no window takes a new note or an edit (the wipe would take it
// unseen), and every window says why. What the wipe would take is counted
// at the confirmation: notes saved and edits begun while the question was
// open bring the unsynced question, and "Cancel" keeps them.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "editor/LinkEditSheet.h"
#include "editor/NoteEditSheet.h"
#include "editor/PrivateCommentSheet.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

class TestSigningOutLock : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    static int visibleEditSheets(QWidget *window)
    {
        int shown = 0;
        for (NoteEditSheet *sheet : window->findChildren<NoteEditSheet *>())
            shown += sheet->isVisible() ? 1 : 0;
        return shown;
    }

    // Taps "Sign Out" in the settings and returns the question once shown.
    static QMessageBox *askToSignOut(AppWindow *settings)
    {
        accounttest::click(visibleChild(settings, QStringLiteral("signOutButton")));
        return accounttest::waitForDialog<QMessageBox>(settings);
    }

    static void choose(QMessageBox *box, const char *button)
    {
        QVERIFY(box);
        accounttest::click(box->findChild<QPushButton *>(QString::fromLatin1(button)));
    }

    // The unsynced question, once it shows over the settings (null when it
    // does not, or the settings window is gone: the sign-out went ahead).
    static QMessageBox *unsyncedQuestion(const QPointer<AppWindow> &settings,
                                         const QString &title = QStringLiteral("You have ansynced local notes!"))
    {
        QMessageBox *shown = nullptr;
        static_cast<void>(QTest::qWaitFor([&] {
            shown = settings ? accounttest::waitForDialog<QMessageBox>(settings, 0) : nullptr;
            return !settings || (shown && shown->text() == title);
        }));
        return shown && shown->text() == title ? shown : nullptr;
    }

    // Opens a new note's edit sheet in a storage window with Ctrl+Shift+N.
    static NoteEditSheet *newNoteIn(MainGroupWindow *window)
    {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        return openedEditSheet(window);
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    // The plain question is open; meanwhile a note is saved in the storage
    // window and the service refuses its sync. The confirmation asks again,
    // now as the unsynced question; "Cancel" keeps the note, which reaches
    // the service once the service answers.
    void noteSavedWhileTheQuestionIsOpenIsCounted()
    {
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());
        AppWindow *settings = run.openSettings(storage);
        QVERIFY(settings);
        QMessageBox *plain = askToSignOut(settings);
        QVERIFY(plain);
        QCOMPARE(plain->text(), QStringLiteral("Confirm Sign Out?"));

        for (int i = 0; i < 10; ++i)
            m_service.service.script("POST", "/api/sync_notes", testservice::Answer::json(500, QByteArray("{}")));
        const qsizetype syncsBefore = m_service.service.requests(QStringLiteral("/api/sync_notes")).size();
        QVERIFY(fillAndSave(newNoteIn(storage), {QStringLiteral("Made meanwhile"), {}, {}, {}}));
        QVERIFY(m_service.service.waitForRequests(QStringLiteral("/api/sync_notes"), syncsBefore + 1, 20000));
        QVERIFY(drainWorkQueues());
        QCOMPARE(allRows<SyncUpdated>().size(), 1);

        QSignalSpy quit(&run.app(), &TsyApp::quitRequested);
        choose(plain, "confirmButton");
        QMessageBox *unsynced = unsyncedQuestion(settings);
        QVERIFY(unsynced);
        QCOMPARE(unsynced->informativeText(), QStringLiteral("Sign out without sync?"));
        choose(unsynced, "cancelButton");
        QTRY_VERIFY(!accounttest::waitForDialog<QMessageBox>(settings, 0));

        QTest::qWait(300);
        QCOMPARE(quit.count(), 0);
        QVERIFY(m_service.service.requests(QStringLiteral("/auth/signout")).isEmpty());
        QCOMPARE(StorageUser().appToken().isEmpty(), false);
        QVERIFY(noteTitled(QStringLiteral("Made meanwhile")));
        QVERIFY(storage->findChild<QStatusBar *>(QStringLiteral("leavingStatus")) == nullptr);

        // The service answers again: the settings' sync brings the note up.
        m_service.service.clearScripts();
        accounttest::click(visibleChild(settings, QStringLiteral("syncButton")));
        QTRY_VERIFY_WITH_TIMEOUT(allRows<SyncUpdated>().isEmpty(), 20000);
        const std::optional<Notes> note = noteTitled(QStringLiteral("Made meanwhile"));
        QVERIFY(note);
        QVERIFY(m_service.service.model().note(note->postId));
    }

    // An edit sheet holding typed text when the plain question is confirmed
    // (the note's own, the link editor over it, or a note's private
    // comment): the question comes back saying the open edit will be lost,
    // and "Cancel" leaves the sheet open with everything typed, still
    // editable; saved then, the text reaches the store.
    void openEditAtTheConfirmationIsCounted_data()
    {
        QTest::addColumn<QString>("sheetKind");
        QTest::addColumn<QString>("typed");
        QTest::newRow("note edit sheet") << QStringLiteral("note") << QStringLiteral("Still typing");
        QTest::newRow("link editor") << QStringLiteral("link") << QStringLiteral("https://example.com/typed");
        QTest::newRow("private comment") << QStringLiteral("comment") << QStringLiteral("Still typing");
    }

    void openEditAtTheConfirmationIsCounted()
    {
        QFETCH(QString, sheetKind);
        QFETCH(QString, typed);
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());
        const QString commented = QStringLiteral("To comment on");
        if (sheetKind == QLatin1String("comment")) {
            QVERIFY(fillAndSave(newNoteIn(storage), {commented, {}, {}, {}}));
            QTRY_VERIFY_WITH_TIMEOUT(allRows<SyncUpdated>().isEmpty(), 20000);
        }
        AppWindow *settings = run.openSettings(storage);
        QVERIFY(settings);
        QMessageBox *plain = askToSignOut(settings);
        QVERIFY(plain);
        QCOMPARE(plain->text(), QStringLiteral("Confirm Sign Out?"));

        // The sheet opens in the storage window and takes some typing.
        QPointer<NoteEditSheet> noteSheet;
        QPointer<QDialog> sheet;
        ExactTextEdit *field = nullptr;
        if (sheetKind == QLatin1String("comment")) {
            QVERIFY(chooseRowCommand(listNamed(storage, QStringLiteral("storageList")), commented,
                                     QStringLiteral("Add Note Comment")));
            auto *comment = waitForVisible<PrivateCommentSheet>(storage);
            QVERIFY(comment);
            sheet = comment;
            field = comment->editor();
        } else {
            noteSheet = newNoteIn(storage);
            QVERIFY(noteSheet);
            sheet = noteSheet.data();
            field = noteSheet->titleEditor();
            if (sheetKind == QLatin1String("link")) {
                accounttest::click(noteSheet->addLinkButton());
                auto *link = waitForVisible<LinkEditSheet>(noteSheet);
                QVERIFY(link);
                sheet = link;
                field = link->urlEditor();
            }
        }
        sheet->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
        field->setFocus();
        QTest::keyClicks(field, typed);

        QSignalSpy quit(&run.app(), &TsyApp::quitRequested);
        choose(plain, "confirmButton");
        // No note waits to be sent: the question is about the edit alone.
        QMessageBox *unsynced = unsyncedQuestion(settings, QStringLiteral("You have an unsaved edit!"));
        QVERIFY(unsynced);
        QCOMPARE(unsynced->informativeText(),
                 QStringLiteral("Sign out without saving it? The open edit will be lost."));
        choose(unsynced, "cancelButton");
        QTRY_VERIFY(!accounttest::waitForDialog<QMessageBox>(settings, 0));

        QTest::qWait(300);
        QCOMPARE(quit.count(), 0);
        QVERIFY(m_service.service.requests(QStringLiteral("/auth/signout")).isEmpty());
        QVERIFY(sheet && sheet->isVisible() && sheet->isEnabled());
        QCOMPARE(field->toPlainText(), typed);

        // Saved now, the typed text reaches the store.
        sheet->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
        if (sheetKind == QLatin1String("note")) {
            QVERIFY(fillAndSave(noteSheet, {QStringLiteral("Still typing, saved"), {}, {}, {}}));
            QTRY_VERIFY(noteTitled(QStringLiteral("Still typing, saved")));
        } else if (sheetKind == QLatin1String("link")) {
            accounttest::click(qobject_cast<LinkEditSheet *>(sheet.data())->doneButton());
            QTRY_VERIFY(!sheet || !sheet->isVisible());
            QVERIFY(fillAndSave(noteSheet, {QStringLiteral("With a link"), {}, {}, {}}));
            QTRY_VERIFY(noteTitled(QStringLiteral("With a link")));
            QVERIFY(!allRows<Links>().isEmpty());
        } else {
            QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
            QTRY_COMPARE(noteTitled(commented)->privateComment, typed);
        }
        QTRY_VERIFY_WITH_TIMEOUT(allRows<SyncUpdated>().isEmpty(), 20000);
    }

    void noWindowTakesANoteWhileSigningOut()
    {
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *first = run.storageWindow();
        QVERIFY(first);
        QVERIFY(run.settle());
        MainGroupWindow *second = run.app().windows().newStorageWindow();
        QVERIFY(QTest::qWaitForWindowExposed(second));

        // The second window has an edit sheet open, a title typed, when the
        // sign-out is confirmed in the first window's settings.
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        accounttest::click(second->findChild<QToolButton *>(QStringLiteral("addButton")));
        NoteEditSheet *sheet = openedEditSheet(second);
        QVERIFY(sheet);
        sheet->titleEditor()->setFocus();
        QTest::keyClicks(sheet->titleEditor(), QStringLiteral("Typed before"));

        m_service.service.script("GET", "/auth/signout", testservice::Answer::model().held());
        AppWindow *settings = run.openSettings(first);
        QVERIFY(settings);
        accounttest::click(visibleChild(settings, QStringLiteral("signOutButton")));
        QPointer<QMessageBox> confirm;
        QTRY_VERIFY(confirm = accounttest::waitForDialog<QMessageBox>(settings));
        QSignalSpy quit(&run.app(), &TsyApp::quitRequested);
        accounttest::click(confirm->findChild<QPushButton *>(QStringLiteral("confirmButton")));
        QVERIFY(m_service.service.waitForHeld(1, 20000));

        // Each storage window says why and takes no new note, by button or key.
        const qint64 notesBefore = allRows<Notes>().size();
        for (MainGroupWindow *window : {first, second}) {
            auto *status = window->findChild<QStatusBar *>(QStringLiteral("leavingStatus"));
            QVERIFY(status && status->isVisible());
            QCOMPARE(status->currentMessage(), QStringLiteral("Signing out ..."));
            auto *add = window->findChild<QToolButton *>(QStringLiteral("addButton"));
            QVERIFY(add && !add->isEnabled());
            accounttest::click(add);
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            QCoreApplication::processEvents();
        }
        QCOMPARE(visibleEditSheets(first), 0);
        QCOMPARE(visibleEditSheets(second), 1);
        // The sheet open before takes no more keys and saves nothing.
        QVERIFY(!sheet->isEnabled());
        QTest::keyClicks(sheet->titleEditor(), QStringLiteral(" and after"));
        QTest::keyClick(sheet, Qt::Key_S, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(sheet->titleEditor()->toPlainText(), QStringLiteral("Typed before"));
        QCOMPARE(allRows<Notes>().size(), notesBefore);
        QVERIFY(allRows<SyncUpdated>().isEmpty());
        shootBoth(second, QStringLiteral("signing-out-lock"));

        m_service.service.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(quit.count() == 1, 20000);
        QVERIFY(StorageUser().appToken().isEmpty());
    }
};

TSY_TEST_MAIN(TestSigningOutLock)
#include "tst_signingoutlock.moc"
