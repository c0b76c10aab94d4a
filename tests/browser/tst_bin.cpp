#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/RootViews.h"
#include "app/Router.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BinScreen.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/StoreChanges.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QToolBar>
#include <memory>
#include <thread>

using namespace tsy;

namespace
{
Notes binned(const QString &suffix, const QString &title, qint64 tsSaved, const QString &parent = {})
{
    Notes n = test::note(test::ownId(suffix), title, tsSaved);
    n.idPostStatus = PostStatus::inBin;
    n.isOnWorkroomFirstLevel = 0;
    n.idParent = parent;
    return n;
}

// Runs what the window and the store's background context have queued, in
// turns, until both have handed each other all they had; no clock involved.
void runQueuedWork()
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        // (the window's thread may not wait on the context itself)
        std::thread([] { PersistenceController::shared().performAndWait([](StoreContext &) {}); }).join();
    }
    QCoreApplication::sendPostedEvents();
}

// Presses the button of that text on a message box.
void press(QMessageBox *box, const QString &button)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == button)
            b->click();
}
} // namespace

class TestBin : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_bin"));
        test::signInForTests();
    }
    void init() { test::clearStore(); }

    void listsTopLevelBinNotesAndEmptiesAfterConfirmation_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Confirm") << true;
        QTest::newRow("Cancel") << false;
    }
    void listsTopLevelBinNotesAndEmptiesAfterConfirmation()
    {
        QFETCH(bool, confirm);
        test::store({binned("old", "Old", 100), binned("new", "New", 900),
                     binned("nested", "Nested", 500, test::ownId("new")), test::note(test::ownId("live"), "Live")});
        test::SyncTags sync;
        test::BrowserApp f;
        f.app->windows().openBinWindow();
        BinWindow *window = f.app->windows().binWindow();
        QVERIFY(window);
        auto *bin = window->findChild<BinScreen *>();
        QVERIFY(bin);
        // The rows are read in the background: none in the turn that opened
        // the bin, which does not say "Bin Is Empty" meanwhile.
        QCOMPARE(bin->model()->noteCount(), 0);
        QCOMPARE(bin->currentContent(), static_cast<QWidget *>(bin->list()));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(bin->model()->noteIds(), (QStringList{test::ownId("new"), test::ownId("old")}));
        QCOMPARE(bin->currentContent(), static_cast<QWidget *>(bin->list()));
        QCOMPARE(bin->model()->index(0, 0).data(NoteRowsModel::TopPaddingRole).toInt(), 16);
        QCOMPARE(bin->model()->index(1, 0).data(NoteRowsModel::BottomPaddingRole).toInt(), 16);
        QVERIFY(bin->emptyAction()->isVisible());

        // The question is open once "Empty" returns (it runs no loop of its
        // own), and nothing is deleted before it is answered.
        bin->emptyAction()->trigger();
        QPointer<QMessageBox> box = window->findChild<QMessageBox *>(QStringLiteral("confirmEmptyingBin"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Confirm Emptying Bin"));
        QVERIFY(getNoteDataFromUi(PersistenceController::shared(), test::ownId("new")));
        QVERIFY(sync.tags().isEmpty());
        press(box, confirm ? QStringLiteral("Confirm") : QStringLiteral("Cancel"));
        QTRY_VERIFY(!box);
        if (confirm) {
            // Every note in the bin goes, the nested one too; the live note
            // stays. Written on the background context; the sync follows the write.
            QTRY_COMPARE(sync.tags(), QStringList{QStringLiteral("confirm_empty_bin")});
            QVERIFY(!getNoteDataFromUi(PersistenceController::shared(), test::ownId("nested")));
            QVERIFY(!getNoteDataFromUi(PersistenceController::shared(), test::ownId("new")));
            QVERIFY(getNoteDataFromUi(PersistenceController::shared(), test::ownId("live")));
            QTRY_COMPARE(bin->currentContent()->objectName(), QStringLiteral("binEmpty"));
            QCOMPARE(bin->findChild<QLabel *>(QStringLiteral("binEmptyText"))->text(), QStringLiteral("Bin Is Empty"));
            QVERIFY(!bin->emptyAction()->isVisible());
        } else {
            QVERIFY(getNoteDataFromUi(PersistenceController::shared(), test::ownId("nested")));
            QVERIFY(sync.tags().isEmpty());
            QCOMPARE(bin->model()->noteCount(), 2);
        }
    }

    // A bin of more notes than the list has read, or than a change is
    // followed row by row: once the emptying's write committed, the rows
    // leave at once, not with a later sync.
    void aLargeBinsRowsLeaveWhenTheEmptyingCommits_data()
    {
        QTest::addColumn<bool>("duringSync");
        QTest::newRow("no sync") << false;
        QTest::newRow("while a sync answer is stored") << true;
    }
    void aLargeBinsRowsLeaveWhenTheEmptyingCommits()
    {
        QList<Notes> notes;
        for (int i = 0; i < 700; ++i)
            notes << binned(QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), 1000 + i);
        test::store(notes);
        test::SyncTags sync;
        test::BrowserApp f;
        f.app->windows().openBinWindow();
        BinWindow *window = f.app->windows().binWindow();
        auto *bin = window->findChild<BinScreen *>();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(bin->model()->noteCount() > 0);
        QCOMPARE(bin->model()->keyAt(0), test::ownId(QStringLiteral("n699")));

        QFETCH(bool, duringSync);
        std::unique_ptr<ApplyingChanges> applying;
        if (duringSync) {
            applying = std::make_unique<ApplyingChanges>(PersistenceController::shared().changes());
            runQueuedWork();
            QVERIFY(PersistenceController::shared().changes().isApplying());
        }
        bin->emptyAction()->trigger();
        QPointer<QMessageBox> box = window->findChild<QMessageBox *>(QStringLiteral("confirmEmptyingBin"));
        QVERIFY(box);
        press(box, QStringLiteral("Confirm"));
        // The write committed: its completion asked for the sync, which
        // the test's runner only records.
        QTRY_COMPARE(sync.tags(), QStringList{QStringLiteral("confirm_empty_bin")});
        runQueuedWork();
        QCOMPARE(bin->model()->noteCount(), 0);
        QCOMPARE(bin->list()->model()->rowCount(), 0);
        QCOMPARE(bin->currentContent()->objectName(), QStringLiteral("binEmpty"));
        QVERIFY(!bin->emptyAction()->isVisible());
        QVERIFY(!getNoteDataFromUi(PersistenceController::shared(), test::ownId(QStringLiteral("n0"))));
        // The answer stored: the list reads again and stays empty.
        applying.reset();
        runQueuedWork();
        QCOMPARE(bin->model()->noteCount(), 0);
        QCOMPARE(bin->currentContent()->objectName(), QStringLiteral("binEmpty"));
    }

    void aNoteDeletedToTheBinAppearsThere()
    {
        test::store({test::note(test::ownId("a"), "Alpha")});
        test::BrowserApp f;
        f.app->windows().openBinWindow();
        auto *bin = f.app->windows().binWindow()->findChild<BinScreen *>();
        QTRY_COMPARE(bin->currentContent()->objectName(), QStringLiteral("binEmpty"));
        QVERIFY(!bin->emptyAction()->isVisible());
        Notes moved = binned("a", "Alpha", 2000);
        test::store({moved});
        QTRY_COMPARE(bin->model()->noteIds(), QStringList{test::ownId("a")});
        QCOMPARE(bin->currentContent(), static_cast<QWidget *>(bin->list()));
    }

    // "Empty" is a Tab stop that Return presses; once the last note left the
    // bin, the keyboard is on the named "Bin Is Empty", not in no control.
    void emptyIsReachedByTabAndTheEmptyBinKeepsTheKeyboard()
    {
        test::store({binned("old", "Old", 100)});
        test::SyncTags sync;
        test::BrowserApp f;
        f.app->windows().openBinWindow();
        BinWindow *window = f.app->windows().binWindow();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        auto *bin = window->findChild<BinScreen *>();
        QTRY_COMPARE(bin->model()->noteCount(), 1);
        // The bin opens with the keys on its first note (read after the list
        // took the keys), not on "Empty" nor on the bare list.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bin->list()));
        QTRY_COMPARE(bin->list()->currentIndex().data(NoteRowsModel::KeyRole).toString(), test::ownId("old"));
        QWidget *empty =
            window->findChild<QToolBar *>(QStringLiteral("binToolbar"))->widgetForAction(bin->emptyAction());
        for (int i = 0; i < 20 && QApplication::focusWidget() != empty; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), empty);
        QTest::keyClick(empty, Qt::Key_Return);
        QPointer<QMessageBox> box = window->findChild<QMessageBox *>(QStringLiteral("confirmEmptyingBin"));
        QVERIFY(box);
        press(box, QStringLiteral("Cancel"));
        QTRY_VERIFY(!box);

        // The last note leaves while its row has the keyboard.
        bin->list()->setFocus(Qt::TabFocusReason);
        Notes restored = test::note(test::ownId("old"), "Old", 200);
        test::store({restored});
        QTRY_COMPARE(bin->currentContent()->objectName(), QStringLiteral("binEmpty"));
        QWidget *focused = window->focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused, static_cast<QWidget *>(bin->findChild<QLabel *>(QStringLiteral("binEmptyText"))));
        QCOMPARE(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name),
                 QStringLiteral("Bin Is Empty"));
    }

    // "Empty" belongs to the bin screen: a note pushed in the bin window
    // shows its own bar without it, and going back brings it again.
    void emptyShowsOnlyWithTheBinScreen()
    {
        test::store({binned("old", "Old", 100)});
        test::BrowserApp f;
        f.app->windows().openBinWindow();
        BinWindow *window = f.app->windows().binWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *bar = window->findChild<QToolBar *>(QStringLiteral("binToolbar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        window->rootView()->router()->pushNoteViewer(test::ownId("old"));
        QTRY_VERIFY(!bar->isVisible());
        window->rootView()->router()->routerPop();
        QTRY_VERIFY(bar->isVisible());
    }
};

TSY_TEST_MAIN(TestBin)
#include "tst_bin.moc"
