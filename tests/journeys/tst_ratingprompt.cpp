// The rating prompt comes up after the note that tops the storage list, but
// never takes keys meant for something else: not while the user goes on
// typing into the next note, not while a sheet is open, and not the keys of
// its first moment on screen.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "app/Desktop.h"
#include "app/ExactTextEdit.h"
#include "app/RateProposal.h"
#include "app/Windows.h"
#include "editor/NoteEditSheet.h"

#include <QPushButton>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

class TestRatingPrompt : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    // (a dialog over a window is one of the top-level widgets too)
    static RateDialog *shownRateDialog()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<RateDialog *>(top); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void promptTakesNoKeysMeantForSomethingElse()
    {
        clearStore();
        m_service.signInApp();
        StorageUser().setTsRateAsked(0);
        for (int i = 0; i < 15; ++i)
            createNote(newId(m_service.userId), QStringLiteral("Stored note number %1").arg(i));
        QStringList opened;
        setDesktopHandlers({[&](const QUrl &url) { opened << url.toString(); }, {}});
        writeSetting(keyReviewPageUrl, QStringLiteral("https://example.com/review"));

        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));

        // The 16th note tops the list: the prompt is due...
        accounttest::click(storage->findChild<QToolButton *>(QStringLiteral("addButton")));
        QVERIFY(fillAndSave(openedEditSheet(storage), {QStringLiteral("Sixteenth"), {}, {}, {}}));
        QTRY_VERIFY(StorageUser().tsRateAsked() != 0);
        // ...but the user goes straight on: a new note by its key, its title typed.
        // (The window manager gives the window back its focus as the sheet closes.)
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : storage, Qt::Key_N,
                        Qt::ControlModifier | Qt::ShiftModifier);
        NoteEditSheet *next = openedEditSheet(storage);
        QVERIFY(next);
        QVERIFY(!shownRateDialog());
        QTest::keyClicks(next->titleEditor(), QStringLiteral("Seventeenth goes on"));
        QVERIFY(!shownRateDialog());
        QTest::keyClick(next->titleEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!next->isVisible());
        const std::optional<Notes> seventeenth = noteTitled(QStringLiteral("Seventeenth goes on"));
        QVERIFY(seventeenth);
        QCOMPARE(seventeenth->idParent, QString()); // a first-level note, as asked

        // Once the user stops typing, it comes up; a key struck as it appears does nothing.
        RateDialog *prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(prompt = shownRateDialog(), 15000);
        // The keys go to where the focus lands in it (the window manager may
        // not have handed it the focus yet: then its default button).
        QWidget *focus = prompt->focusWidget();
        if (!focus)
            for (QPushButton *button : prompt->findChildren<QPushButton *>())
                if (button->isDefault())
                    focus = button;
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_Space);
        QTest::keyClick(focus, Qt::Key_Return);
        QVERIFY(prompt->isVisible());
        QVERIFY(opened.isEmpty());
        shootBoth(prompt, QStringLiteral("rating-prompt"));

        // It blocks no window and comes up without taking the keyboard: the
        // window the user types in stays active under a window manager (this
        // test's offscreen platform activates every window it shows).
        QCOMPARE(prompt->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(prompt->testAttribute(Qt::WA_ShowWithoutActivating));
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(storage));

        // Handed the keyboard later, as a window manager does when the window
        // in front closes, it still takes no Return meant for that window.
        prompt->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(prompt));
        QTest::qWait(RateDialog::keyGuardMs + 100);
        focus = prompt->focusWidget() ? prompt->focusWidget() : focus;
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Space);
        QVERIFY(prompt->isVisible());
        QVERIFY(opened.isEmpty());

        // The user comes to it by Tab: its buttons take the keys.
        QPushButton *notNow = nullptr;
        for (int i = 0; i < 4 && QApplication::focusWidget() != notNow; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            for (QPushButton *button : prompt->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Not Now"))
                    notNow = button;
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(notNow));
        QTest::keyClick(notNow, Qt::Key_Return);
        QTRY_VERIFY(!shownRateDialog());
        QVERIFY(opened.isEmpty());
        setDesktopHandlers({});
        writeSetting(keyReviewPageUrl, QString());
    }
};

TSY_TEST_MAIN(TestRatingPrompt)
#include "tst_ratingprompt.moc"
