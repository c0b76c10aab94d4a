// What a screen reader hears of the keyboard's place in the note lists: the
// focus events themselves, as the desktop's accessibility bus receives them.
// Runs on a virtual display with an accessibility bus (see CMakeLists.txt),
// where Qt sends its accessibility events; offscreen it sends none.

#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/RootViews.h"
#include "app/Router.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>
#include <atomic>

using namespace tsy;

namespace
{

// Every focus event a reader gets, in order: the object it names and that
// object's name when it was sent.
struct Heard {
    QAccessible::Id id = 0;
    QString name;
};
QList<Heard> heardFocus;
// And every change of an object's name.
QList<Heard> heardRenames;
void hearFocus(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Focus && event->type() != QAccessible::NameChanged)
        return;
    if (QAccessibleInterface *named = event->accessibleInterface())
        (event->type() == QAccessible::Focus ? heardFocus : heardRenames)
            .append({QAccessible::uniqueId(named), named->text(QAccessible::Name)});
}
QString heardNames()
{
    QStringList names;
    for (const Heard &heard : heardFocus)
        names << heard.name;
    return names.join(QStringLiteral(" | "));
}

// Every widget the keys went to, in order.
class FocusTrail : public QObject
{
  public:
    FocusTrail() { qApp->installEventFilter(this); }
    QList<QWidget *> widgets;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            widgets << static_cast<QWidget *>(watched);
        return false;
    }
};

// The window active, its storage list holding the keys on `key`'s row, and
// every focus event from here on heard.
void focusRow(test::BrowserApp &f, const QString &key)
{
    NoteListView *list = f.screen->storageList();
    QTRY_VERIFY(list->indexOfKey(key).isValid());
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentIndex(list->indexOfKey(key));
    QTRY_VERIFY(list->hasFocus());
    QCoreApplication::processEvents();
    heardFocus.clear();
    heardRenames.clear();
}

// Once the change is over, the last focus event names the live object of
// the row the keys are on, by that row's name.
void lastHeardIsTheFocusedRow(NoteListView *list)
{
    QTRY_VERIFY2(!heardFocus.isEmpty() &&
                     heardFocus.last().name == list->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 qPrintable(heardNames()));
    QCoreApplication::processEvents(); // (what the change queued runs)
    QAccessibleInterface *named = QAccessible::accessibleInterface(heardFocus.last().id);
    QVERIFY2(named && named->isValid(), "the last focus event names an object that is gone");
    QCOMPARE(named->role(), QAccessible::ListItem);
    QCOMPARE(QAccessible::queryAccessibleInterface(list)->focusChild(), named);
}

} // namespace

class TestReaderFocus : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_readerfocus"));
        test::signInForTests();
        // The bridge to the accessibility bus starts once the bus answers.
        QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: run this test through ctest");
        QAccessible::installUpdateHandler(hearFocus);
    }
    void init() { test::clearStore(); }

    // Back from a note opened over the storage list, the keys go straight
    // to the note's row, through no other control, and the last focus a
    // reader hears is that row, not the bare list.
    void backFromANoteLandsOnItsRowAndAReaderHearsIt()
    {
        const QString hike = test::ownId("hike");
        test::store({test::note(hike, "Hiking trip", 500), test::note(test::ownId("other"), "Another note", 100)});
        test::BrowserApp f;
        focusRow(f, hike);
        NoteListView *list = f.screen->storageList();
        Router *router = f.window->rootView()->router();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(router->path().size(), 1);
        QTRY_VERIFY(QApplication::focusWidget() != list);
        heardFocus.clear();
        FocusTrail trail;
        QTest::keyClick(f.window, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(router->isEmpty());
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), hike);
        lastHeardIsTheFocusedRow(list);
        QVERIFY(heardFocus.last().name.startsWith(QStringLiteral("Hiking trip")));
        for (QWidget *passed : trail.widgets)
            QVERIFY2(passed == list, qPrintable(passed->objectName()));
    }

    // The row the keys are on, edited in another window: a reader holding
    // it hears its new name, and nothing of the rows whose name stayed.
    void aRowEditedElsewhereIsHeardByItsNewName()
    {
        const QString alpha = test::ownId("alpha"), beta = test::ownId("beta");
        test::store({test::note(alpha, "Alpha", 300), test::note(beta, "Beta", 200)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        focusRow(f, beta);
        QAccessibleInterface *held = QAccessible::queryAccessibleInterface(list)->focusChild();
        QVERIFY(held);
        const QAccessible::Id heldId = QAccessible::uniqueId(held);
        QAccessibleInterface *other = QAccessible::queryAccessibleInterface(list)->child(list->indexOfKey(alpha).row());
        QVERIFY(other->text(QAccessible::Name).startsWith(QStringLiteral("Alpha")));
        const QAccessible::Id otherId = QAccessible::uniqueId(other);
        PersistenceController &store = PersistenceController::shared();
        Notes note = *getNoteDataFromUi(store, beta);
        note.title = QStringLiteral("Beta renamed");
        QVERIFY(store.viewContext().update(note));
        store.saveContextUi();
        QTRY_VERIFY(std::any_of(heardRenames.cbegin(), heardRenames.cend(), [&](const Heard &heard) {
            return heard.id == heldId && heard.name.startsWith(QStringLiteral("Beta renamed"));
        }));
        QCOMPARE(QAccessible::accessibleInterface(heldId), held);
        QCoreApplication::processEvents();
        for (const Heard &heard : std::as_const(heardRenames))
            QVERIFY2(heard.id != otherId, qPrintable(heard.name));
    }

    // A sync changes a listed note while the keys are on a row: when that is
    // the focused row's name, a reader hears the row by its new name, once,
    // as a new object its parent lists (a reader says nothing of a list
    // item's new name); a change to another row, or one that leaves the
    // name as it was, is not heard.
    void aSyncedRenameOfTheFocusedRowIsHeardOnce_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("heard");
        QTest::newRow("the focused row renamed") << "beta" << "title" << true;
        QTest::newRow("another row renamed") << "alpha" << "title" << false;
        QTest::newRow("the focused row's text changed") << "beta" << "comment" << false;
    }
    void aSyncedRenameOfTheFocusedRowIsHeardOnce()
    {
        QFETCH(QString, changed);
        QFETCH(QString, field);
        QFETCH(bool, heard);
        const QString alpha = test::ownId("alpha"), beta = test::ownId("beta");
        test::store({test::note(alpha, "Alpha", 300), test::note(beta, "Beta", 200)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        focusRow(f, beta);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->focusChild();
        QVERIFY(row && row->text(QAccessible::Name).startsWith(QStringLiteral("Beta"))); // (as a reader reads it)

        PersistenceController &store = PersistenceController::shared();
        Notes note = *getNoteDataFromUi(store, test::ownId(changed));
        (field == "title" ? note.title : note.comment) = QStringLiteral("Renamed elsewhere");
        std::atomic<bool> written = false;
        store.perform([note, &written](StoreContext &context) {
            written = context.update(note) && PersistenceController::shared().saveContextBackground();
        });
        QTRY_VERIFY(written);
        const auto shown = [&] { return list->indexOfKey(note.postId); };
        QTRY_COMPARE(field == "title" ? shown().data(Qt::DisplayRole).toString()
                                      : shown().data(NoteRowsModel::NoteRole).value<Notes>().comment,
                     QStringLiteral("Renamed elsewhere"));
        if (heard)
            QTRY_VERIFY(!heardFocus.isEmpty());
        QCoreApplication::processEvents(); // (what the change queued runs)
        QCOMPARE(heardFocus.size(), heard ? 1 : 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->focusChild(), row); // the keys stay on the row
        if (!heard)
            return;
        QAccessibleInterface *told = QAccessible::accessibleInterface(heardFocus.first().id);
        QVERIFY(told && told->isValid() && told != row);
        QVERIFY2(heardFocus.first().name.startsWith(QStringLiteral("Renamed elsewhere")), qPrintable(heardNames()));
        QCOMPARE(told->role(), QAccessible::ListItem);
        QVERIFY(told->state().focused);
        QAccessibleInterface *parent = told->parent();
        QVERIFY(parent && parent->child(parent->indexOfChild(told)) == told);
    }

    // After a change to the list, the user's or another window's, the last
    // focus event names the live row the keys are on.
    void aChangeEndsOnTheFocusedRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the focused note moved to the bin") << "delete";
        QTest::newRow("the focused note pinned") << "pin";
        QTest::newRow("a note above it moved to the bin elsewhere") << "bin alpha";
    }
    void aChangeEndsOnTheFocusedRow()
    {
        QFETCH(QString, change);
        const QString alpha = test::ownId("alpha"), beta = test::ownId("beta"), gamma = test::ownId("gamma");
        test::store({test::note(alpha, "Alpha", 300), test::note(beta, "Beta", 200), test::note(gamma, "Gamma", 100)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        focusRow(f, beta);
        if (change == "delete") {
            QTest::keyClick(list, Qt::Key_Delete);
            QTRY_VERIFY(!list->indexOfKey(beta).isValid());
        } else if (change == "pin") {
            QMenu *menu = list->openRowMenu(list->indexOfKey(beta), QPoint(40, 40));
            QVERIFY(menu);
            QAction *pin = nullptr;
            for (QAction *action : menu->actions())
                if (action->text().startsWith(QStringLiteral("Pin Note On Top")))
                    pin = action;
            QVERIFY(pin);
            menu->close(); // (as a click does: the menu closes, then its entry is triggered)
            pin->trigger();
            QTRY_COMPARE(f.screen->storageModel()->keyAt(0), beta);
        } else {
            PersistenceController &store = PersistenceController::shared();
            Notes note = *getNoteDataFromUi(store, alpha);
            note.idPostStatus = PostStatus::inBin;
            QVERIFY(store.viewContext().update(note));
            store.saveContextUi();
            QTRY_VERIFY(!list->indexOfKey(alpha).isValid());
            // Nothing moved the keys: a reader hears nothing new, or the same row.
            QCoreApplication::processEvents();
            QTRY_COMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), beta);
            if (heardFocus.isEmpty())
                return;
        }
        QTRY_VERIFY(list->hasFocus());
        lastHeardIsTheFocusedRow(list);
        if (change == "pin") {
            QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), beta);
            // The keys never left the note: a reader hears no other row on the way.
            for (const Heard &heard : std::as_const(heardFocus))
                QVERIFY2(heard.id == heardFocus.last().id, qPrintable(heardNames()));
        }
    }
};

TSY_TEST_MAIN(TestReaderFocus)
#include "tst_readerfocus.moc"
