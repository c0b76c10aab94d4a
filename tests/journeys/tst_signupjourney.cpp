// A new user from the first start to an empty bin: signs up with e-mail and
// the mailed code, makes a note with a link and two attachments, finds it,
// opens and edits it in its own window, pins it, moves a child under it,
// sends it to the bin, restores it and empties the bin.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "account/OnBoarding.h"
#include "account/SheetEmailAuth.h"
#include "app/RootViews.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BinScreen.h"
#include "browser/NoteListView.h"
#include "browser/ParentPickerView.h"
#include "browser/SelectParentNoteSheet.h"
#include "browser/ViewModelParentSearch.h"
#include "editor/NoteEditSheet.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/NoteFacts.h"
#include "viewer/NoteViewerScreen.h"

#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

// Drives one new user end to end against the loopback test service held in m_service, from sign-up
// to an emptied bin, checking the app's windows, the local store and the service's model at each
// step. signUp walks the sign-in sheet's e-mail path, writeFile puts attachments into the
// temporary folder m_files, and onService polls the service's copy of a note. The single test slot
// is one long sequence: each step relies on what earlier steps left behind, such as the storage
// list pointer, the note's postId, its own window and the bin window. QtTest calls initTestCase
// before the slot, so the service is already running when the journey starts.
class TestSignUpJourney : public QObject
{
    Q_OBJECT

    JourneyService m_service;
    // Holds the picture and document that get attached; QTemporaryDir removes the folder when the
    // test object is destroyed.
    QTemporaryDir m_files;

    // Signs up through the sign-in sheet's e-mail way: the address, then the
    // code the service mailed and a new password.
    void signUp(JourneyApp &run, const QString &email, const QString &password)
    {
        OnBoardingSheet *sheet = nullptr;
        // The assignment sits inside the polling macro, so it retries until the sheet exists and
        // leaves it in sheet.
        QTRY_VERIFY(sheet = run.signInSheet());
        shootBoth(sheet, QStringLiteral("onboarding"));
        auto *onBoarding = sheet->findChild<OnBoarding *>();
        QVERIFY(onBoarding);
        accounttest::click(onBoarding->emailButton());
        // A QPointer reads as null if the e-mail sheet is deleted, so the polling condition never
        // follows a dangling pointer.
        QPointer<SheetEmailAuth> auth;
        QTRY_VERIFY((auth = onBoarding->emailSheet()) && auth->isVisible());
        // Confirms the sheet gives the e-mail field focus on its own, not just that typing into it
        // works.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(auth->emailField()));
        QTest::keyClicks(auth->emailField(), email);
        shootBoth(auth, QStringLiteral("signup-email"));
        accounttest::click(auth->continueButton());
        QTRY_VERIFY_WITH_TIMEOUT(auth->codeField()->isVisible(), 10000);
        // The code is read straight from the service's model instead of a mailbox; a value of zero
        // or less means no code was issued for this address.
        const qint64 code = m_service.service.model().verificationCode(email);
        QVERIFY(code > 0);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(auth->codeField()));
        QTest::keyClicks(auth->codeField(), QString::number(code));
        // Tab moves focus away from the code field, the password is typed into whatever widget now
        // has focus, and the next check proves that widget was the new-password field, so the tab
        // order is tested too.
        QTest::keyClick(auth->codeField(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), password);
        QCOMPARE(auth->newPasswordField()->text(), password);
        shootBoth(auth, QStringLiteral("signup-code"));
        accounttest::click(auth->continueButton());
        // Sign-up counts as done only once the sign-in sheet is gone, allowing up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!run.signInSheet(), 15000);
    }

    // Returns the full path inside m_files, or an empty string if the file cannot be opened; the
    // QFile closes when it leaves scope.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }

    // Polls for up to 20000 ms until the service holds the note and holds accepts its record;
    // returns false on timeout.
    bool onService(const QString &postId, const std::function<bool(const QJsonObject &)> &holds)
    {
        return testservice::TestService::waitUntil(
            [&] {
                const auto stored = m_service.service.model().note(postId);
                return stored && holds(stored->record);
            },
            20000);
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void fromSignUpToAnEmptyBin()
    {
        // Lists sized to their rows (a note window's empty children) stay valid sizes.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
        // Clearing the store and the user's session makes the app start signed out, so the sign-in
        // sheet is what signUp finds.
        clearStore();
        StorageUser().reset();
        JourneyApp run(m_service);
        // The process id makes the address differ between runs, so the service never already knows
        // it.
        const QString email = QStringLiteral("new.walker.%1@example.com").arg(QCoreApplication::applicationPid());
        signUp(run, email, QStringLiteral("walk-on-7"));
        // Maps the token the app stored to a user on the service; an empty id means sign-up left
        // no working session.
        const QString userId = m_service.service.model().sessionUser(StorageUser().appToken());
        QVERIFY(!userId.isEmpty());

        // The new account's storage is empty.
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());
        QTRY_VERIFY(storage->findChild<QWidget *>(QStringLiteral("storageEmpty"))->isVisible());
        shootBoth(storage, QStringLiteral("storage-empty"));

        // A note with a link, a picture and a document, made with "Add".
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 140, 220));
        const QString picturePath = m_files.filePath(QStringLiteral("harbour.png"));
        QVERIFY(picture.save(picturePath));
        // A 200000-byte document, beside the 64 by 48 picture, gives the note two files of
        // different kinds.
        const QString documentPath = writeFile(QStringLiteral("route.txt"), QByteArray(200000, 'r'));
        accounttest::click(storage->findChild<QToolButton *>(QStringLiteral("addButton")));
        NoteEditSheet *sheet = openedEditSheet(storage);
        QVERIFY(sheet);
        const NoteInput walk{QStringLiteral("Harbour walk"),
                             QStringLiteral("Start at the lighthouse"),
                             QStringLiteral("https://maps.example/harbour"),
                             {picturePath, documentPath}};
        QVERIFY(fillAndSave(sheet, walk));
        NoteListView *list = nullptr;
        QTRY_VERIFY((list = listNamed(storage, QStringLiteral("storageList"))) && titlesIn(list).contains(walk.title));
        const auto note = noteTitled(walk.title);
        QVERIFY(note);
        // The postId is kept for the service checks and for finding the note's own window later.
        const QString postId = note->postId;
        shootBoth(storage, QStringLiteral("storage-notes"));

        // It reached the service with its link and both files.
        QVERIFY(onService(postId, [&](const QJsonObject &record) {
            return record.value("links").toArray().size() == 1 && record.value("files").toArray().size() == 2;
        }));
        // Besides the note record listing two files, the service must hold both uploads for this
        // user.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.service.model().files(userId).size() == 2, 20000);

        // Search finds it by a word of its text.
        auto *search = storage->findChild<QLineEdit *>(QStringLiteral("searchField"));
        accounttest::click(search);
        QTest::keyClicks(search, QStringLiteral("lighthouse"));
        NoteListView *results = nullptr;
        // The results must be exactly this one title, not merely include it.
        QTRY_VERIFY((results = listNamed(storage, QStringLiteral("resultsList"))) &&
                    titlesIn(results) == QStringList{walk.title});
        shootBoth(storage, QStringLiteral("search"));
        // Escape leaves search, after which the plain storage list has to come back.
        QTest::keyClick(search, Qt::Key_Escape);
        QTRY_VERIFY(listNamed(storage, QStringLiteral("storageList")));

        // Ctrl+click opens it in a window of its own.
        QVERIFY(clickRow(list, walk.title, Qt::ControlModifier));
        MainGroupWindow *noteWindow = nullptr;
        // The window is looked up by what it shows, a NoteViewer for this postId, then must also
        // be visible.
        QTRY_VERIFY((noteWindow = run.app().windows().mainWindowFor(NoteViewer{postId})) && noteWindow->isVisible());
        QTRY_COMPARE(noteWindow->windowTitle(), walk.title);

        // Edited there (Ctrl+E), the storage row follows.
        noteWindow->activateWindow();
        // Ctrl+E reaches the note window only while it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(noteWindow));
        QTest::keyClick(noteWindow, Qt::Key_E, Qt::ControlModifier);
        sheet = openedEditSheet(noteWindow);
        QVERIFY(sheet);
        shootBoth(sheet, QStringLiteral("edit-sheet"));
        const QString renamed = QStringLiteral("Harbour walk at dawn");
        QVERIFY(fillAndSave(sheet, {renamed, {}, {}, {}}));
        // Both checks matter: the storage row must show the new title and must no longer show the
        // old one.
        QTRY_VERIFY(titlesIn(list).contains(renamed));
        QVERIFY(!titlesIn(list).contains(walk.title));
        QTRY_COMPARE(noteWindow->windowTitle(), renamed);
        QVERIFY(onService(postId, [&](const QJsonObject &r) { return r.value("title").toString() == renamed; }));

        // Pinned, it shows first, above a newer note.
        accounttest::click(storage->findChild<QToolButton *>(QStringLiteral("addButton")));
        QVERIFY(fillAndSave(openedEditSheet(storage), {QStringLiteral("Tide times"), {}, {}, {}}));
        // Before pinning, the newer note is at row 0; after pinning, the older renamed note must
        // take row 0 and the store gives it a storagePosition above 0.
        QTRY_COMPARE(titlesIn(list).value(0), QStringLiteral("Tide times"));
        QVERIFY(chooseRowCommand(list, renamed, QStringLiteral("Pin Note On Top")));
        QTRY_COMPARE(titlesIn(list).value(0), renamed);
        QTRY_VERIFY(noteTitled(renamed)->storagePosition > 0);

        // "Move To ..." puts the newer note under it; the note window lists it.
        QVERIFY(chooseRowCommand(list, QStringLiteral("Tide times"), QStringLiteral("Move To ...")));
        SelectParentNoteSheet *picker = nullptr;
        QTRY_VERIFY((picker = storage->findChild<SelectParentNoteSheet *>()) && picker->isVisible());
        // Only the renamed note's title contains "dawn", so the first result row is the intended
        // parent.
        QTest::keyClicks(picker->searchField(), QStringLiteral("dawn"));
        QTRY_VERIFY(picker->list()->model()->index(0, 0).data(ViewModelParentSearch::TitleRole).toString() == renamed);
        shootBoth(picker, QStringLiteral("move-to"));
        // The picker may be deleted once a row is chosen, so the guard lets the next check accept
        // it being either gone or hidden.
        QPointer<SelectParentNoteSheet> pickerGuard(picker);
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                          picker->list()->visualRect(picker->list()->model()->index(0, 0)).center());
        QTRY_VERIFY(!pickerGuard || !pickerGuard->isVisible());
        // The store records the move as the child's idParent becoming the pinned note's postId.
        QTRY_COMPARE(noteTitled(QStringLiteral("Tide times"))->idParent, postId);
        auto *viewer = noteWindow->findChild<NoteViewerScreen *>();
        QVERIFY(viewer);
        NoteListView *children = listNamed(noteWindow, QStringLiteral("childNotesList"));
        QVERIFY(children);
        QTRY_COMPARE(children->model()->rowCount(), 1);
        QTRY_VERIFY(titlesIn(children).contains("Tide times"));
        shootBoth(noteWindow, QStringLiteral("note-window"));

        // "Delete To Bin": the toast says so and opens the bin.
        QVERIFY(chooseRowCommand(list, renamed, QStringLiteral("Delete To Bin")));
        QTRY_VERIFY(!titlesIn(list).contains(renamed));
        QTRY_VERIFY(windowToasts(storage).contains(QStringLiteral("Note Moved To Bin")));
        // Clicking every visible toast banner is how the bin gets opened; the bin window is then
        // expected to appear.
        for (ToastOverlay *overlay : storage->findChildren<ToastOverlay *>())
            for (ToastBanner *banner : overlay->visibleBanners())
                accounttest::click(banner);
        BinWindow *bin = nullptr;
        QTRY_VERIFY((bin = run.app().windows().binWindow()) && bin->isVisible());
        NoteListView *binList = nullptr;
        QTRY_VERIFY((binList = listNamed(bin, QStringLiteral("binList"))) && titlesIn(binList) == QStringList{renamed});
        shootBoth(bin, QStringLiteral("bin"));

        // Restored through "Move To ..." and "Storage", it is back, still pinned.
        QVERIFY(chooseRowCommand(binList, renamed, QStringLiteral("Move To ...")));
        QTRY_VERIFY((picker = bin->findChild<SelectParentNoteSheet *>()) && picker->isVisible());
        // In the bin the picker must offer the Storage row, and row 0 is clicked after this check
        // to restore the note to storage.
        QVERIFY(picker->storageRowShown());
        pickerGuard = picker;
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                          picker->list()->visualRect(picker->list()->model()->index(0, 0)).center());
        QTRY_VERIFY(!pickerGuard || !pickerGuard->isVisible());
        // The bin is empty once the restored note leaves, since it was the only note binned.
        QTRY_VERIFY(bin->findChild<QWidget *>(QStringLiteral("binEmpty"))->isVisible());
        QTRY_VERIFY(titlesIn(list).contains(renamed));
        // The child was not binned along with its parent and is still active after the restore.
        QCOMPARE(noteTitled(QStringLiteral("Tide times"))->idPostStatus, PostStatus::active);

        // The child goes to the bin, and "Empty" deletes it for good, here and on the service.
        const QString childId = noteTitled(QStringLiteral("Tide times"))->postId;
        QVERIFY(m_service.service.model().note(childId));
        QVERIFY(chooseRowCommand(children, QStringLiteral("Tide times"), QStringLiteral("Delete To Bin")));
        // The bin's list is fetched again instead of reusing the earlier pointer, because the bin
        // showed its empty state in between.
        QTRY_VERIFY(binList = listNamed(bin, QStringLiteral("binList")));
        QTRY_COMPARE(titlesIn(binList), QStringList{QStringLiteral("Tide times")});
        bin->activateWindow();
        QAction *empty = bin->findChild<BinScreen *>()->emptyAction();
        accounttest::click(bin->findChild<QToolBar *>(QStringLiteral("binToolbar"))->widgetForAction(empty));
        QMessageBox *confirm = nullptr;
        // The confirmation is found as the application's active modal widget, not by name.
        QTRY_VERIFY((confirm = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())));
        shoot(confirm, QStringLiteral("bin-confirm"));
        QCOMPARE(confirm->text(), QStringLiteral("Confirm Emptying Bin"));
        for (QAbstractButton *button : confirm->buttons())
            if (button->text() == QStringLiteral("Confirm"))
                accounttest::click(button);
        QTRY_VERIFY(bin->findChild<QWidget *>(QStringLiteral("binEmpty"))->isVisible());
        QTRY_VERIFY(!noteTitled(QStringLiteral("Tide times")));
        QVERIFY(testservice::TestService::waitUntil(
            [&] {
                const auto stored = m_service.service.model().note(childId);
                // On the service the child counts as gone either when its record is missing or
                // when it is flagged deleted.
                return !stored || stored->deleted;
            },
            20000));
        // Emptying the bin must leave the restored parent note in the store.
        QVERIFY(noteTitled(renamed));
        // Pending background work is drained before the test ends, and it must drain successfully.
        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestSignUpJourney)
#include "tst_signupjourney.moc"
