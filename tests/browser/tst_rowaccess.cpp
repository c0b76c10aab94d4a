// A note row as a screen reader and the keyboard meet it: the accessibility
// tree of the storage window and of a note window's main row (each row
// described by what it shows, its controls named objects with a "Press"
// action), and the keys that reach and press every control of a row.

#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/Desktop.h"
#include "app/RootViews.h"
#include "app/ScreenView.h"
#include "app/Windows.h"
#include "browser/BrowserScreens.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QAccessible>
#include <QMenu>
#include <QPushButton>

using namespace tsy;

namespace
{

// The list's row of that name's start.
QAccessibleInterface *rowNamed(QAccessibleInterface *list, const QString &start)
{
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface *row = list->child(i); row && row->text(QAccessible::Name).startsWith(start))
            return row;
    return nullptr;
}

QAccessibleInterface *childNamed(QAccessibleInterface *row, const QString &name)
{
    for (int i = 0; i < row->childCount(); ++i)
        if (QAccessibleInterface *c = row->child(i); c && c->text(QAccessible::Name) == name)
            return c;
    return nullptr;
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

// A note of the signed-in user with every part a row shows.
const QString hikeId = test::ownId("hike");
void storeTheHike()
{
    Notes hike = test::note(hikeId, "Hiking trip", 500);
    hike.privateComment = QStringLiteral("Ask Sam about the tent");
    hike.comment = QStringLiteral("Boots, map and two litres of water each.");
    test::store({hike, test::note(test::ownId("other"), "Another note", 100)},
                {test::link(hikeId, "https://maps.example.org/trail", "Trail map", 2)},
                {test::file(hikeId, "route.pdf", 2048, 3), test::file(hikeId, "permit.txt", 100, 4)});
}

} // namespace

class TestRowAccess : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_rowaccess"));
        test::signInForTests();
    }
    void init() { test::clearStore(); }
    void cleanup() { setDesktopHandlers({}); }

    // Each row of the storage window reads what it shows; its buttons,
    // link rows and summaries are named objects whose "Press" does what a
    // click does.
    void aScreenReaderReadsARowAndPressesItsControls()
    {
        storeTheHike();
        QList<QUrl> opened;
        setDesktopHandlers({[&opened](const QUrl &url) { opened << url; }, {}});
        test::BrowserApp f;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.screen->storageList());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QTRY_VERIFY(rowNamed(list, QStringLiteral("Hiking trip")));
        QAccessibleInterface *row = rowNamed(list, QStringLiteral("Hiking trip"));
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->parent()->object(), f.screen->storageList());
        QCOMPARE(list->indexOfChild(row), f.screen->storageModel()->rowOf(hikeId));
        const QString described = oneLine(row->text(QAccessible::Description));
        for (const QString &part :
             {QStringLiteral("Private comment: Ask Sam about the tent"),
              QStringLiteral("Boots, map and two litres of water each."), QStringLiteral("Links: Trail map"),
              QStringLiteral("Attachments: permit.txt, route.pdf")})
            QVERIFY2(described.contains(part), qPrintable(described));
        // The title is the row's name, said once, not again in its description.
        QVERIFY2(!described.contains(QStringLiteral("Hiking trip")), qPrintable(described));

        QStringList controls;
        for (int i = 0; i < row->childCount(); ++i) {
            QAccessibleInterface *control = row->child(i);
            QCOMPARE(control->parent()->text(QAccessible::Name), row->text(QAccessible::Name));
            QCOMPARE(row->indexOfChild(control), i);
            QVERIFY(control->role() == QAccessible::Button || control->role() == QAccessible::Link);
            QVERIFY(control->actionInterface());
            QVERIFY(control->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            QVERIFY(!control->rect().isEmpty());
            controls << control->text(QAccessible::Name);
        }
        for (const QString &name : {QStringLiteral("Edit Note"), QStringLiteral("Note Comment"),
                                    QStringLiteral("Link: Trail map, maps.example.org")})
            QVERIFY2(controls.contains(name), qPrintable(controls.join(u'|')));
        QVERIFY2(std::any_of(controls.cbegin(), controls.cend(),
                             [](const QString &c) { return c.startsWith(QStringLiteral("Attachments: ")); }),
                 qPrintable(controls.join(u'|')));

        childNamed(row, QStringLiteral("Link: Trail map, maps.example.org"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://maps.example.org/trail"))});
        childNamed(row, QStringLiteral("Edit Note"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f.editor.opened.size(), 1);
        QCOMPARE(f.editor.opened.first().postId, hikeId);
    }

    // A note window's main row reads its note in full.
    void aNoteWindowsMainNoteReadsInFull()
    {
        QStringList paragraphs;
        for (int i = 0; i < 40; ++i)
            paragraphs << QStringLiteral("Paragraph %1 of the long note, with words enough to wrap its line.").arg(i);
        Notes note = test::note(test::ownId("long"), "A long note", 100);
        note.comment = paragraphs.join(QLatin1Char('\n'));
        test::store({note});
        test::BrowserApp f;
        ScreenFactories screens;
        ScreenHooks hooks;
        installBrowserScreens(screens, hooks);
        std::unique_ptr<QWidget> owner(new QWidget);
        auto *main = qobject_cast<NoteListView *>(
            hooks.noteRow(note.postId, ItemNoteType::note_main, f.window->rootView()->env(), owner.get()));
        QVERIFY(main);
        owner->resize(500, 800);
        owner->show();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(main);
        QTRY_COMPARE(list->childCount(), 1);
        const QString described = oneLine(list->child(0)->text(QAccessible::Description));
        QVERIFY(list->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("A long note")));
        QVERIFY2(described.contains(oneLine(note.comment)), qPrintable(described));
    }

    // Tab goes through the current row's controls, each the focus a screen
    // reader finds, then leaves the list;
    // Shift+Tab comes back to the last one; Return presses the one the
    // keyboard is on.
    void keysReachAndPressEveryControlOfARow()
    {
        storeTheHike();
        QList<QUrl> opened;
        setDesktopHandlers({[&opened](const QUrl &url) { opened << url; }, {}});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(f.screen->storageModel()->rowOf(hikeId) >= 0);
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->indexOfKey(hikeId));
        const QList<RowHit> controls = list->rowDelegate()->layoutFor(list->indexOfKey(hikeId)).controls();
        QCOMPARE(controls.first(), (RowHit{RowControl::noteBlock, 0}));
        QVERIFY(controls.contains(RowHit{RowControl::linkRow, 0}));
        QVERIFY(controls.contains(RowHit{RowControl::filesSummary, 0}));
        QAccessibleInterface *row = rowNamed(QAccessible::queryAccessibleInterface(list), QStringLiteral("Hiking trip"));
        for (qsizetype i = 1; i < controls.size(); ++i) {
            QTest::keyClick(list, Qt::Key_Tab);
            QCOMPARE(list->focusHit(), controls.at(i));
            QVERIFY(list->hasFocus());
            // A screen reader finds the focus on that control.
            const QString name = list->rowDelegate()->layoutFor(list->indexOfKey(hikeId)).controlName(controls.at(i));
            QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(list)->focusChild();
            QVERIFY(focused);
            QCOMPARE(focused->text(QAccessible::Name), name);
            QVERIFY(focused->state().focused);
            QCOMPARE(row->indexOfChild(focused), int(i - 1));
            if (controls.at(i).control == RowControl::linkRow) {
                QTest::keyClick(list, Qt::Key_Return);
                QCOMPARE(opened.size(), 1);
            }
        }
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());
        QWidget *next = QApplication::focusWidget();
        QVERIFY(next);
        QTest::keyClick(next, Qt::Key_Backtab);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->focusHit(), controls.last());
        QTest::keyClick(list, Qt::Key_Backtab);
        QCOMPARE(list->focusHit(), controls.at(controls.size() - 2));
    }

    // The focused control is drawn with a ring: the row looks different
    // with the keyboard on it than with it on the note.
    void theFocusedControlIsRinged()
    {
        storeTheHike();
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(f.screen->storageModel()->rowOf(hikeId) >= 0);
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->indexOfKey(hikeId));
        const QModelIndex index = list->indexOfKey(hikeId);
        const RowHit edit{RowControl::editButton, 0};
        const QRect around = list->controlRect(index, edit).adjusted(-4, -4, 4, 4);
        const QImage plain = list->viewport()->grab(around).toImage();
        list->focusControl(hikeId, edit);
        const QImage ringed = list->viewport()->grab(around).toImage();
        QVERIFY(plain != ringed);
    }

    // A tile of the image strip over a row that has the keyboard is what a
    // screen reader finds focused: the window's focus leads to it through
    // the list and the row, it says it is focused, and it sits in its row.
    void aFocusedTileOverARowIsReportedInItsRow()
    {
        storeTheHike();
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(f.screen->storageModel()->rowOf(hikeId) >= 0);
        auto *strip = new QWidget;
        auto *tile = new QPushButton(QStringLiteral("tile"), strip);
        tile->setAccessibleName(QStringLiteral("Image route.png"));
        list->setIndexWidget(list->indexOfKey(hikeId), strip);
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(f.window);
        QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface *row = rowNamed(listInterface, QStringLiteral("Hiking trip"));
        QVERIFY(row);
        tile->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), tile);

        QAccessibleInterface *tileInterface = QAccessible::queryAccessibleInterface(tile);
        QVERIFY(tileInterface->state().focused);
        QAccessibleInterface *focus = window;
        for (int depth = 0; depth < 8 && focus && focus->focusChild() && focus->focusChild() != focus; ++depth)
            focus = focus->focusChild();
        QCOMPARE(focus, tileInterface);
        QCOMPARE(listInterface->focusChild(), tileInterface);
        QCOMPARE(row->focusChild(), tileInterface);
        QAccessibleInterface *stripInterface = tileInterface->parent();
        QVERIFY(stripInterface);
        QCOMPARE(stripInterface->parent(), row);
        QVERIFY(row->indexOfChild(stripInterface) >= 0);
        QCOMPARE(row->child(row->indexOfChild(stripInterface)), stripInterface);
        QVERIFY(!row->state().focused);
    }

    // A row's accessible object lives as long as its note is listed: a
    // change elsewhere in the list (another window's edit, a sync) leaves the
    // object a screen reader holds valid and named, and the focused list
    // reports it. When the focused note itself leaves, its object goes and the
    // list reports the live object of the row that has the focus now.
    void aRowsObjectLivesAsLongAsItsRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("focusedRowLeaves");
        QTest::newRow("another note edited") << "edit gamma" << false;
        QTest::newRow("a newer note added") << "add delta" << false;
        QTest::newRow("a note above goes to the bin") << "bin alpha" << false;
        QTest::newRow("a note below moves above") << "move gamma" << false;
        QTest::newRow("the focused note goes to the bin") << "bin beta" << true;
    }
    void aRowsObjectLivesAsLongAsItsRow()
    {
        QFETCH(QString, change);
        QFETCH(bool, focusedRowLeaves);
        const QString alpha = test::ownId("alpha"), beta = test::ownId("beta"), gamma = test::ownId("gamma");
        test::store({test::note(alpha, "Alpha", 300), test::note(beta, "Beta", 200), test::note(gamma, "Gamma", 100)});
        test::BrowserApp f;
        NoteListView *view = f.screen->storageList();
        QTRY_VERIFY(view->indexOfKey(gamma).isValid());
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(view->indexOfKey(beta));
        QTRY_VERIFY(view->hasFocus());
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
        QAccessibleInterface *held = list->child(view->indexOfKey(beta).row());
        QVERIFY(held && held->isValid());
        const QAccessible::Id heldId = QAccessible::uniqueId(held);
        QCOMPARE(list->focusChild(), held);
        // (and the objects of the rows around it, as a reader walking the list makes them)
        const QAccessible::Id alphaId = QAccessible::uniqueId(list->child(view->indexOfKey(alpha).row()));
        const QAccessible::Id gammaId = QAccessible::uniqueId(list->child(view->indexOfKey(gamma).row()));

        PersistenceController &store = PersistenceController::shared();
        const auto edit = [&](const QString &id, auto apply) {
            Notes note = *getNoteDataFromUi(store, id);
            apply(note);
            QVERIFY(store.viewContext().update(note));
            store.saveContextUi();
        };
        if (change == "edit gamma")
            edit(gamma, [](Notes &n) { n.title = QStringLiteral("Gamma edited"); });
        else if (change == "add delta")
            test::store({test::note(test::ownId("delta"), "Delta", 400)});
        else if (change == "bin alpha")
            edit(alpha, [](Notes &n) { n.idPostStatus = PostStatus::inBin; });
        else if (change == "move gamma")
            edit(gamma, [](Notes &n) { n.tsSaved = 500; });
        else
            edit(beta, [](Notes &n) { n.idPostStatus = PostStatus::inBin; });
        const QString leftOrMoved = change == "add delta"      ? test::ownId("delta")
                                    : change.endsWith("alpha") ? alpha
                                                               : gamma;
        if (focusedRowLeaves)
            QTRY_VERIFY(!view->indexOfKey(beta).isValid());
        else if (change == "edit gamma")
            QTRY_COMPARE(view->indexOfKey(gamma)
                             .data(Qt::AccessibleTextRole)
                             .toString()
                             .startsWith(QStringLiteral("Gamma edited")),
                         true);
        else if (change == "bin alpha")
            QTRY_VERIFY(!view->indexOfKey(alpha).isValid());
        else
            QTRY_VERIFY(view->indexOfKey(leftOrMoved).isValid() &&
                        view->indexOfKey(leftOrMoved).row() < view->indexOfKey(beta).row());
        QCoreApplication::processEvents(); // (what the change queued runs)

        QAccessibleInterface *focused = list->focusChild();
        QVERIFY(focused && focused->isValid());
        const QString currentKey = view->currentIndex().data(NoteRowsModel::KeyRole).toString();
        QCOMPARE(focused->text(QAccessible::Name), view->currentIndex().data(Qt::AccessibleTextRole).toString());
        QCOMPARE(list->indexOfChild(focused), view->currentIndex().row());
        // Only the objects of rows that left go.
        if (change == "bin alpha")
            QTRY_COMPARE(QAccessible::accessibleInterface(alphaId), nullptr);
        else
            QVERIFY(QAccessible::accessibleInterface(alphaId) && QAccessible::accessibleInterface(alphaId)->isValid());
        QVERIFY(QAccessible::accessibleInterface(gammaId) && QAccessible::accessibleInterface(gammaId)->isValid());
        if (focusedRowLeaves) {
            QTRY_COMPARE(QAccessible::accessibleInterface(heldId), nullptr);
            QVERIFY(currentKey != beta);
        } else {
            QCOMPARE(QAccessible::accessibleInterface(heldId), held);
            QVERIFY(held->isValid());
            QCOMPARE(currentKey, beta);
            QCOMPARE(focused, held);
            QVERIFY(held->text(QAccessible::Name).startsWith(QStringLiteral("Beta")));
        }
    }

    // A command from a row's menu keeps the keyboard on the row acted on,
    // also when the menu was opened from a widget over the row (an image
    // tile) that goes with the row when it moves.
    void aRowCommandKeepsTheKeyboardOnItsRow()
    {
        storeTheHike();
        test::SyncTags sync;
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        const QString other = test::ownId("other");
        QTRY_VERIFY(f.screen->storageModel()->rowOf(other) >= 0);
        auto *tile = new QPushButton(QStringLiteral("tile"));
        list->setIndexWidget(list->indexOfKey(other), tile);
        tile->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), tile);
        QMenu *menu = list->openRowMenu(list->indexOfKey(other), QPoint(40, 40));
        QVERIFY(menu);
        QAction *pin = nullptr;
        for (QAction *action : menu->actions())
            if (action->text().startsWith(QStringLiteral("Pin Note On Top")))
                pin = action;
        QVERIFY(pin);
        // (as a click does: the menu closes, then its entry is triggered)
        menu->close();
        QTRY_COMPARE(QApplication::focusWidget(), tile);
        pin->trigger();
        QTRY_COMPARE(f.screen->storageModel()->keyAt(0), other);
        QCoreApplication::processEvents();
        // (the closed menu left the window inactive here: its focus widget is what comes back)
        QCOMPARE(f.window->focusWidget(), list);
        QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), other);
    }
};

TSY_TEST_MAIN(TestRowAccess)
#include "tst_rowaccess.moc"
