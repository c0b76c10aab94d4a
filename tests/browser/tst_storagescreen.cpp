/*
 * A Qt Test suite that drives the browser window's storage screen through its real widgets. Each
 * test slot stores notes with the test helpers, opens a test::BrowserApp over them, then clicks,
 * types or reads the list models, accessibility interfaces, router and windows to check what is
 * shown. init empties the store before every test function, so each one starts from nothing and
 * opens its own window. The anonymous-namespace helpers turn model rows into keys and find a row's
 * control rectangles to click. Most checks use the QTRY_ macros because store writes, search
 * answers and batch reads reach the screen later, through the event loop.
 */
#include "BrowserTestSupport.h"
#include "DrawnEmoji.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/ContrastRatio.h"
#include "app/GlobalViewModels.h"
#include "app/NavigationStack.h"
#include "app/Router.h"
#include "app/ScreenHooks.h"
#include "app/Theme.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageLists.h"
#include "browser/StorageWithSearchScreen.h"
#include "browser/ViewModelSearch.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QToolButton>

using namespace tsy;

namespace
{

// `count` notes keyed "<prefix><i>" and titled "<title> <i>", saved from
// `newestSaved` down, so that the first is on top.
QList<Notes> numberedNotes(int count, const char *prefix, const char *title, qint64 newestSaved)
{
    // Notes are appended for i from 0 upward. For example, count 3 with prefix "k", title "Key
    // note" and newestSaved 100 gives ownId("k0"), ownId("k1") and ownId("k2"), titled "Key note
    // 0" to "Key note 2" and saved at 100, 99 and 98.
    QList<Notes> notes;
    for (int i = 0; i < count; ++i)
        notes << test::note(test::ownId(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i)),
                            QStringLiteral("%1 %2").arg(QLatin1String(title)).arg(i), newestSaved - i);
    return notes;
}

// Reads the KeyRole of column 0 for every row, in row order. Rows that are not notes, such as the
// help footer keyed bottomTooltipId, are included, which is how tests see whether the footer is
// present.
QStringList keysOf(const QAbstractItemModel *model)
{
    QStringList keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys << model->index(row, 0).data(NoteRowsModel::KeyRole).toString();
    return keys;
}

int rowOfKey(const QAbstractItemModel *model, const QString &key)
{
    // indexOf returns -1 for a key that is not listed. Tests compare against -1 to wait for a row
    // to leave. The cast narrows QList's qsizetype index to int.
    return int(keysOf(model).indexOf(key));
}

// Reads an integer role of one row. toInt yields 0 when the role carries no value.
int padding(const QAbstractItemModel *model, int row, int role)
{
    return model->index(row, 0).data(role).toInt();
}

QString subtitleOf(test::BrowserApp &f)
{
    // Finds the subtitle label by its object name anywhere under the test window and returns its
    // current text.
    return f.window->findChild<QLabel *>(QStringLiteral("storageSubtitle"))->text();
}

// A click on the note block (the header line) of a row.
void clickRow(NoteListView *list, const QString &postId, Qt::KeyboardModifiers modifiers = {})
{
    // The row is looked up by key, not by position, because pinning, sorting and batch reads move
    // rows. On a failed QVERIFY, Qt Test records the failure and returns from this helper only.
    const int row = rowOfKey(list->model(), postId);
    QVERIFY(row >= 0);
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolling first brings the row into the viewport, so the control rectangle computed next
    // lies where a click on the viewport can reach it.
    list->scrollTo(index);
    const QRect block = list->controlRect(index, {RowControl::noteBlock, 0});
    // The click lands 40 px right of and 10 px below the block's top-left corner, with the given
    // modifiers. Tests pass Ctrl or Alt here to choose between open, new window and edit.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, block.topLeft() + QPoint(40, 10));
}

// Like clickRow, but clicks the centre of any control the row draws. The control is named by a
// RowHit, such as the edit or comment button.
void clickControl(NoteListView *list, const QString &postId, RowHit hit)
{
    const int row = rowOfKey(list->model(), postId);
    QVERIFY(row >= 0);
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QRect rect = list->controlRect(index, hit);
    // An empty rectangle means the row does not draw that control.
    // rowButtonsEditCommentAndOfferNoEditForOthers relies on this to show that another user's row
    // has no edit button.
    QVERIFY2(!rect.isEmpty(), "the row does not show that control");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows that
// its namesake reads with QFETCH, and the namesake runs once per row.
class TestStorageScreen : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    // Runs once before all tests. Setting the organisation and application names gives any
    // QSettings used during the run names of their own. Signing in happens before any window is
    // opened.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_storagescreen"));
        test::signInForTests();
    }
    // Runs before every test function and before each of its data rows, so notes from one test
    // never show up in the next.
    void init() { test::clearStore(); }

    // Checks the storage order. Pinned notes come first by storagePosition, then first-level notes
    // newest saved first, with equal save times broken by newer tsCreated first, then the help
    // footer. Child notes (isOnWorkroomFirstLevel 0) and binned notes stay out.
    void listsPinnedInPinOrderThenOthersThenHelp()
    {
        // p1 is saved at 10 and p2 at 900, yet p1 comes first: pinned notes go by storagePosition
        // 1 then 2, not by save time.
        Notes p1 = test::note(test::ownId("p1"), "Pinned one", 10);
        p1.storagePosition = 1;
        Notes p2 = test::note(test::ownId("p2"), "Pinned two", 900);
        p2.storagePosition = 2;
        const Notes older = test::note(test::ownId("u1"), "Older", 100);
        // tieNewer and tieOlder are both saved at 200. tsCreated 300 puts tieNewer above tieOlder
        // (150), and both sit above older (100).
        Notes tieNewer = test::note(test::ownId("u2"), "Tie created later", 200);
        tieNewer.tsCreated = 300;
        Notes tieOlder = test::note(test::ownId("u3"), "Tie created first", 200);
        tieOlder.tsCreated = 150;
        Notes child = test::note(test::ownId("c1"), "Only a child", 5000);
        child.isOnWorkroomFirstLevel = 0;
        Notes binned = test::note(test::ownId("b1"), "In the bin", 6000);
        binned.idPostStatus = PostStatus::inBin;
        // The notes are stored out of the expected order, so the order shown must come from the
        // screen's sorting and not from insertion.
        test::store({p2, older, tieOlder, p1, tieNewer, child, binned});

        test::BrowserApp f;
        const QStringList expected = {p1.postId,       p2.postId,    tieNewer.postId,
                                      tieOlder.postId, older.postId, bottomTooltipId};
        QCOMPARE(keysOf(f.screen->storageModel()), expected);
        QCOMPARE(f.screen->currentContent(), f.screen->storageList());
        QVERIFY(f.screen->storageList()->isVisible());
        const QAbstractItemModel *model = f.screen->storageModel();
        // Each group gets 16 px on its outer edges and 8 px between rows. Row 0 is the first
        // pinned note, row 1 the last pinned one, and rows 2 and 4 are the first and last of the
        // three unpinned notes.
        QCOMPARE(padding(model, 0, NoteRowsModel::TopPaddingRole), 16); // first pinned
        QCOMPARE(padding(model, 0, NoteRowsModel::BottomPaddingRole), 8);
        QCOMPARE(padding(model, 1, NoteRowsModel::BottomPaddingRole), 16); // last pinned
        QCOMPARE(padding(model, 2, NoteRowsModel::TopPaddingRole), 8);     // first unpinned after pinned ones
        QCOMPARE(padding(model, 4, NoteRowsModel::BottomPaddingRole), 16); // last unpinned

        // Each row is announced by the note's display title, then the state
        // a sighted user sees of it.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.screen->storageList());
        QVERIFY(list);
        QStringList names;
        // Collects the accessible name of every child of the list. A pinned note's name gets ",
        // pinned" after its title, and an unpinned one is its title alone.
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        QVERIFY2(names.contains(QStringLiteral("Pinned one, pinned")), qPrintable(names.join(", ")));
        QVERIFY(names.contains(QStringLiteral("Tie created first")));

        // A note saved elsewhere shows up without a model reset.
        QSignalSpy resets(f.screen->storageModel(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(f.screen->storageModel(), &QAbstractItemModel::rowsInserted);
        test::store({test::note(test::ownId("new"), "Brand new", 99999)});
        // A note saved at 99999 is the newest unpinned one, so it lands at row 2, right under the
        // two pinned rows, once the store change has reached the model.
        QTRY_COMPARE(rowOfKey(f.screen->storageModel(), test::ownId("new")), 2);
        // Exactly one rowsInserted and no reset: the model applies the store change as an
        // insertion, which keeps the view's scroll position and current row.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 1);
    }

    // Links, a file attachment and a child written after the window opened each reach the row's
    // layout, and the model is never reset. test::store takes notes, then links, then files.
    void rowsFollowTheirLinksAttachmentsAndChildren()
    {
        const QString id = test::ownId("a");
        test::store({test::note(id, "Alpha", 100), test::note(test::ownId("b"), "Beta", 50)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        // Recomputes the layout for the note's current row on every call, because the row is
        // looked up by key each time.
        auto layout = [&] {
            return list->rowDelegate()->layoutFor(list->model()->index(rowOfKey(list->model(), id), 0));
        };
        QVERIFY(layout().linkRows.isEmpty());
        QSignalSpy resets(f.screen->storageModel(), &QAbstractItemModel::modelReset);

        // The link's last argument sets its order. Link 1 and then link 2 are written in separate
        // store calls, so each change reaches the open screen on its own.
        test::store({}, {test::link(id, "https://example.org", "Example", 1)});
        QTRY_COMPARE(layout().linkRows.size(), 1);
        test::store({}, {test::link(id, "https://example.net", "Second", 2)});
        // With two links, the summary shows one link's title and a badge counting the rest, so
        // "+1". The title is that of the link with order 2.
        QTRY_COMPARE(layout().linksSummaryBadge, QStringLiteral("+1"));
        QCOMPARE(layout().linksSummaryTitle, QStringLiteral("Second")); // the newest

        Notes child = test::note(test::ownId("c"), "Child", 10);
        child.idParent = id;
        child.isOnWorkroomFirstLevel = 0;
        // One store call writes a child of the note (kept off the first level, so it gets no row
        // of its own) and a 2048-byte file attached to it.
        test::store({child}, {}, {test::file(id, "report.pdf", 2048, 1)});
        QTRY_COMPARE(layout().filesSummaryName, QStringLiteral("report.pdf"));
        // The child count becomes the first header item of the parent's row. Its text "1" counts
        // the one child.
        QTRY_VERIFY(!layout().headerItems.isEmpty() &&
                    layout().headerItems.first().element == HeaderElement::childCount);
        QCOMPARE(layout().headerItems.first().text, QStringLiteral("1"));
        QCOMPARE(resets.count(), 0);
    }

    // A note's pictures get their strip, sized to the strip, each time a
    // window opens over notes already stored (no store change to wake it).
    void picturesGetTheirStripInEveryNewWindow()
    {
        const QString id = test::ownId("p");
        test::store({test::note(id, "Pictures", 100)}, {},
                    {test::file(id, "a.png", 10, 1), test::file(id, "b.jpg", 10, 2)});
        // Installs a hook that replaces the picture strip with a plain widget named "strip". Its
        // height comes from imageStripHeight for the number of images it is given, so a height of
        // imageStripHeight(2) proves both pictures reached it.
        const auto withStrip = [](ScreenHooks &hooks) {
            hooks.imagesStrip = [](const QString &, const QList<Files> &images, const WindowEnv &, QWidget *parent) {
                auto *strip = new QWidget(parent);
                strip->setObjectName(QStringLiteral("strip"));
                strip->setFixedHeight(imageStripHeight(int(images.size())));
                return strip;
            };
        };
        // Two windows in turn. Each BrowserApp is destroyed at the end of its pass, and the second
        // is opened over the same stored notes without any write to wake the list.
        for (int window = 0; window < 2; ++window) {
            test::BrowserApp f(withStrip);
            QWidget *strip = nullptr;
            // The assignment inside QTRY_VERIFY re-runs findChild on every poll until the strip
            // exists.
            QTRY_VERIFY((strip = f.screen->storageList()->findChild<QWidget *>(QStringLiteral("strip"))));
            QTRY_COMPARE(strip->height(), imageStripHeight(2));
        }
    }

    // With an empty store the screen shows the "storageEmpty" page, with the hint and the Add Note
    // button, instead of the list.
    void emptyStorageShowsTheAddHint()
    {
        test::BrowserApp f;
        QCOMPARE(f.screen->currentContent()->objectName(), QStringLiteral("storageEmpty"));
        QVERIFY(f.screen->currentContent()->isVisible());
        auto *hint = f.window->findChild<QLabel *>(QStringLiteral("addHint"));
        QCOMPARE(hint->text(), QStringLiteral("Add notes with text, files and links"));
        auto *add = f.window->findChild<QPushButton *>(QStringLiteral("addNoteButton"));
        QVERIFY(add->isVisible());
        QCOMPARE(add->text(), QStringLiteral("Add Note"));
        QCOMPARE(add->toolTip(), QStringLiteral("Ctrl+Shift+N"));
        QCOMPARE(f.screen->storageModel()->rowCount(), 0); // no help footer either
        // The keyboard's place is a named control, which Return presses.
        f.window->activateWindow();
        // QApplication::focusWidget only reports focus for an active window, so the window is
        // activated first and the check polls until focus has settled on the button.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(add));

        QTest::mouseClick(add, Qt::LeftButton);
        // f.editor records what each open of the editor was given. A new note has no postId and no
        // parent, and is placed on the first level (1).
        QCOMPARE(f.editor.opened.size(), 1);
        QCOMPARE(f.editor.opened.first().postId, QString());
        QCOMPARE(f.editor.opened.first().parentId, QString());
        QCOMPARE(f.editor.opened.first().isOnWorkroomFirstLevel, qint16(1));
    }

    // The columns follow the fields of SubtitleState in order. The gateway status is carried as an
    // int, and the fixture turns it back into ViewModelGw::WsStatus.
    void subtitleFollowsSearchAndGateway_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("gateway");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<QString>("subtitle");
        const int connecting = int(ViewModelGw::WsStatus::connecting);
        const int connected = int(ViewModelGw::WsStatus::connected);
        const int failed = int(ViewModelGw::WsStatus::failed);
        // While searching, no text or no result gives "Nothing found". Counts are singular for 1,
        // plural above, and cut to "100+" past 100, so 101 shows as "found: 100+ notes".
        QTest::newRow("search, no text") << true << "" << 0 << connected << false << false << "Nothing found";
        QTest::newRow("search, no result") << true << "zz" << 0 << connected << false << false << "Nothing found";
        QTest::newRow("one result is singular") << true << "a" << 1 << failed << false << false << "found: 1 note";
        QTest::newRow("two results") << true << "a" << 2 << failed << false << false << "found: 2 notes";
        QTest::newRow("100 results") << true << "a" << 100 << failed << false << false << "found: 100 notes";
        QTest::newRow("101 results were cut") << true << "a" << 101 << failed << false << false << "found: 100+ notes";
        // Outside a search, connecting or syncing show "loading ...". The onboarding flag shows
        // "Sign In" even while connecting. A failed or idle connection shows nothing.
        QTest::newRow("connecting") << false << "" << 0 << connecting << false << false << "loading ...";
        QTest::newRow("syncing") << false << "" << 0 << connected << true << false << "loading ...";
        QTest::newRow("connected, idle") << false << "" << 0 << connected << false << false << "";
        QTest::newRow("signed out while connecting") << false << "" << 0 << connecting << false << true << "Sign In";
        QTest::newRow("failed, no sign-in") << false << "" << 0 << failed << false << false << "";
        // Searching with 3 results while connecting and syncing still shows the count: the search
        // state is decided before the gateway's.
        QTest::newRow("search wins over loading")
            << true << "a" << 3 << connecting << true << false << "found: 3 notes";
    }
    // Checks storageSubtitle as a function of its state alone, without opening a window.
    void subtitleFollowsSearchAndGateway()
    {
        QFETCH(bool, searching);
        QFETCH(QString, text);
        QFETCH(int, results);
        QFETCH(int, gateway);
        QFETCH(bool, syncing);
        QFETCH(bool, onboarding);
        QFETCH(QString, subtitle);
        // Aggregate initialisation, so the order must match SubtitleState's members: searching,
        // text, results, status, syncing, onboarding.
        SubtitleState state{searching, text, results, ViewModelGw::WsStatus(gateway), syncing, onboarding};
        QCOMPARE(storageSubtitle(state), subtitle);
    }

    void searchRunsOncePerPauseAndAgainOnStoreChanges()
    {
        QList<Notes> notes;
        // Three notes titled "abc 0" to "abc 2" and one that does not hold "abc", so the search
        // for "abc" should find exactly 3.
        for (int i = 0; i < 3; ++i)
            notes << test::note(test::ownId(QStringLiteral("s%1").arg(i)), QStringLiteral("abc %1").arg(i), 100 + i);
        notes << test::note(test::ownId("x"), "something else", 50);
        test::store(notes);
        test::BrowserApp f;
        QLineEdit *field = f.screen->searchField();
        QVERIFY(field->isVisible());
        // The window title's first " — "-separated section names the current page. It reads
        // "Storage" here and "Search" once results are shown.
        QCOMPARE(f.window->windowTitle().section(QStringLiteral(" — "), 0, 0), QStringLiteral("Storage"));

        // A click on the field starts the search mode: no text yet.
        QTest::mouseClick(field, Qt::LeftButton);
        // Polled, since the click reaches the field through the event loop before search mode
        // starts.
        QTRY_VERIFY(f.screen->isSearching());
        QCOMPARE(f.screen->currentContent()->objectName(), QStringLiteral("resultsEmpty"));
        QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("resultsEmptyText"))->text(),
                 QStringLiteral("Type text to search for a note"));
        QVERIFY(!f.window->findChild<QToolButton *>(QStringLiteral("addButton"))->isVisible());
        QTest::qWait(150); // the initial empty text has been searched

        // The counter is read only after the initial empty search has run, so later differences
        // count only the searches the typing causes.
        const int before = f.screen->search()->searchesRun();
        QTest::keyClicks(field, QStringLiteral("abc"));
        // Read right after the three keys, without waiting. The search runs after a pause in
        // typing, not once per key.
        QCOMPARE(f.screen->search()->searchesRun(), before); // not per key
        QTRY_COMPARE(f.screen->resultsModel()->rowCount(), 3);
        // After the pause, exactly one search for "abc" has run and answered with 3 rows.
        QCOMPARE(f.screen->search()->searchesRun(), before + 1);
        QCOMPARE(f.screen->currentContent(), f.screen->resultsList());
        QCOMPARE(subtitleOf(f), QStringLiteral("found: 3 notes"));
        QCOMPARE(f.window->windowTitle().section(QStringLiteral(" — "), 0, 0), QStringLiteral("Search"));

        // Changed and restored within the pause: nothing to search again.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_C);
        QTest::qWait(250);
        QCOMPARE(f.screen->search()->searchesRun(), before + 1);

        // A store change searches again at once.
        test::store({test::note(test::ownId("s9"), "abc nine", 900)});
        // The new note "abc nine" joins the results at once, making 4, without any typing.
        QTRY_COMPARE(f.screen->resultsModel()->rowCount(), 4);
        QVERIFY(f.screen->resultsModel()->rowOf(test::ownId("s9")) >= 0);

        // keyClicks appends, so the field now holds "abczzz", which no note contains.
        QTest::keyClicks(field, QStringLiteral("zzz"));
        QTRY_COMPARE(f.screen->currentContent()->objectName(), QStringLiteral("resultsEmpty"));
        QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("resultsEmptyText"))->text(),
                 QStringLiteral("Nothing found"));
        QCOMPARE(subtitleOf(f), QStringLiteral("Nothing found"));
    }

    // Each row edits one field of one note: "column" names the Notes field, "note" the suffix of
    // the note's id, and "value" the new text. "found" lists the id suffixes expected afterwards,
    // in saved order (a at 300, b at 200, o at 100).
    void searchFollowsEditsThatChangeWhatItFinds_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("note"); // whose column is edited
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a title now holds the text") << "title"
                                                    << "o"
                                                    << "Other abc" << QStringList{"a", "b", "o"};
        QTest::newRow("a comment now holds it") << "comment"
                                                << "o"
                                                << "see abc" << QStringList{"a", "b", "o"};
        QTest::newRow("a private comment now holds it") << "privateComment"
                                                        << "o"
                                                        << "mine abc" << QStringList{"a", "b", "o"};
        QTest::newRow("a found title no longer does") << "title"
                                                      << "b"
                                                      << "Beta" << QStringList{"a"};
        QTest::newRow("a found note in the bin") << "idPostStatus"
                                                 << "b" << QString::number(PostStatus::inBin) << QStringList{"a"};
    }

    // An edit written as the editor writes it (an update of some
    // attributes) that makes a note match the search text, or stop
    // matching, changes the results shown.
    void searchFollowsEditsThatChangeWhatItFinds()
    {
        QFETCH(QString, column);
        QFETCH(QString, note);
        QFETCH(QString, value);
        QFETCH(QStringList, found);
        test::store({test::note(test::ownId("a"), "abc alpha", 300), test::note(test::ownId("b"), "abc beta", 200),
                     test::note(test::ownId("o"), "Other", 100)});
        test::BrowserApp f;
        QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
        QTest::keyClicks(f.screen->searchField(), QStringLiteral("abc"));
        // Before the edit, only a and b hold "abc", newest first.
        QTRY_COMPARE(keysOf(f.screen->resultsModel()), (QStringList{test::ownId("a"), test::ownId("b")}));

        PersistenceController &store = PersistenceController::shared();
        // Reads the note's current data through the UI-side store, dereferences it, and changes
        // the one field named by the row.
        Notes edited = *getNoteDataFromUi(store, test::ownId(note));
        if (column == "title")
            edited.title = value;
        else if (column == "comment")
            edited.comment = value;
        else if (column == "privateComment")
            edited.privateComment = value;
        else
            edited.idPostStatus = value.toShort();
        // Writing the edited note on the view context and then saving it is how the editor writes,
        // so the search must notice an update of only some attributes.
        QVERIFY(store.viewContext().update(edited));
        store.saveContextUi();
        QStringList expected;
        for (const QString &suffix : found)
            expected << test::ownId(suffix);
        // The first poll waits for the expected rows. The second waits until no search is pending.
        // The last comparison then makes sure a later answer did not put older rows back.
        QTRY_COMPARE(keysOf(f.screen->resultsModel()), expected);
        QTRY_VERIFY(!f.screen->search()->isSearchPending());
        QCOMPARE(keysOf(f.screen->resultsModel()), expected);
    }

    void aChangeWhileAnAnswerIsOnItsWayIsShown_data()
    {
        // "change" selects an edit of a's title or a new child under a.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("noticeFirst"); // the change's notice reaches the screen before the answer
        QTest::newRow("a found title, answer first") << "title" << false;
        QTest::newRow("a found title, notice first") << "title" << true;
        QTest::newRow("a child of a found note, answer first") << "child" << false;
        QTest::newRow("a child of a found note, notice first") << "child" << true;
    }

    // The search reads its rows on the background context: a change written
    // after that read and before its answer is on screen ends up shown, the
    // answer read before it dropped when a newer search is on its way.
    void aChangeWhileAnAnswerIsOnItsWayIsShown()
    {
        QFETCH(QString, change);
        QFETCH(bool, noticeFirst);
        // a and b hold "abc" and o does not, so the results are a then b throughout. Only a's
        // shown title or child count may change.
        const QString a = test::ownId("a"), b = test::ownId("b");
        test::store({test::note(a, "abc alpha", 300), test::note(b, "abc beta", 200),
                     test::note(test::ownId("o"), "Other", 100)});
        test::BrowserApp f;
        ViewModelSearch *search = f.screen->search();
        QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
        QTest::keyClicks(f.screen->searchField(), QStringLiteral("abc"));
        QTRY_COMPARE(keysOf(f.screen->resultsModel()), (QStringList{a, b}));
        QTRY_VERIFY(!search->isSearchPending());

        PersistenceController &store = PersistenceController::shared();
        // Bumping o's tsSaved writes a change whose notice is already on its way when the search
        // starts. The search does not find o, so only the timing of that notice matters.
        if (noticeFirst) {
            // A notice already on its way (of a note nobody searched for)
            // carries the change ahead of the answer.
            Notes other = *getNoteDataFromUi(store, test::ownId("o"));
            other.tsSaved += 1;
            QVERIFY(store.viewContext().update(other));
            store.saveContextUi();
        }
        // performSearch starts a search whose read runs on the store's background context.
        search->performSearch();
        QSemaphore searched;
        // This block is queued on the store after the search's read. Its release therefore means
        // the read is done. The main thread then waits in acquire, so the search's answer cannot
        // be handled yet.
        store.perform([&searched](StoreContext &) { searched.release(); });
        searched.acquire(); // the search has read its rows; its answer waits for the event loop
        // The change is written only after the search has read its rows, so that answer holds the
        // old title or the old child count.
        if (change == "title") {
            Notes edited = *getNoteDataFromUi(store, a);
            edited.title = QStringLiteral("abc alpha edited");
            QVERIFY(store.viewContext().update(edited));
            store.saveContextUi();
        } else {
            Notes child = test::note(test::ownId("c"), "Child", 400);
            child.idParent = a;
            child.isOnWorkroomFirstLevel = 0;
            test::store({child});
        }
        // The expected final state: the edited title with no child, or the original title with the
        // one new child.
        const QString title = change == "title" ? QStringLiteral("abc alpha edited") : QStringLiteral("abc alpha");
        const int children = change == "title" ? 0 : 1;
        // The connection is made only after the change was written, so published records just the
        // answers the screen handles from here on.
        QList<std::pair<QString, int>> published; // a's title and children in each answer shown
        connect(search, &ViewModelSearch::searchedNotesListChanged, this, [&] {
            for (const Notes &note : search->searchedNotesList())
                if (note.postId == a)
                    published.append({note.title, search->searchedExtras().value(a).childCount});
        });

        QTRY_VERIFY(!search->isSearchPending());
        // Polls until a's row in the results shows the expected title, which happens once a search
        // has read after the change.
        QTRY_COMPARE(f.screen->resultsModel()->index(f.screen->resultsModel()->rowOf(a)).data().toString(), title);
        const QModelIndex shown = f.screen->resultsModel()->index(f.screen->resultsModel()->rowOf(a));
        QCOMPARE(shown.data(NoteRowsModel::ExtrasRole).value<NoteRowExtras>().childCount, children);
        QCOMPARE(keysOf(f.screen->resultsModel()), (QStringList{a, b}));
        if (noticeFirst) {
            // The answer read before the change was never shown.
            QVERIFY(!published.isEmpty());
            // With the notice first, every answer handled after the change already carries it: the
            // stale answer was dropped and not shown for a moment.
            for (const auto &[publishedTitle, publishedChildren] : published) {
                QCOMPARE(publishedTitle, title);
                QCOMPARE(publishedChildren, children);
            }
        }
    }

    // Four ways to end a search: the Close Search button, Escape in the field, Escape on the
    // button after tabbing to it, and Ctrl+[.
    void searchEndsByButtonEscapeOrCtrlBracket_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close Search") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Escape on Close Search") << "escape-button";
        QTest::newRow("Ctrl+[") << "ctrl-bracket";
    }
    void searchEndsByButtonEscapeOrCtrlBracket()
    {
        QFETCH(QString, how);
        // A single note, so the storage list is the page to return to once the search ends.
        test::store({test::note(test::ownId("a"), "Alpha", 100)});
        test::BrowserApp f;
        QLineEdit *field = f.screen->searchField();
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_VERIFY(f.screen->isSearching());
        if (how == QLatin1String("button")) {
            QVERIFY(f.window->findChild<QPushButton *>(QStringLiteral("closeSearchButton"))->isVisible());
            QTest::mouseClick(f.window->findChild<QPushButton *>(QStringLiteral("closeSearchButton")), Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else if (how == QLatin1String("escape-button")) {
            // Tab from the field of a search without results: Escape ends it there too.
            QTest::keyClicks(field, QStringLiteral("zzqqx"));
            QTRY_COMPARE(f.screen->currentContent()->objectName(), QStringLiteral("resultsEmpty"));
            QTest::keyClick(field, Qt::Key_Tab);
            auto *close = f.window->findChild<QPushButton *>(QStringLiteral("closeSearchButton"));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(close));
            QTest::keyClick(close, Qt::Key_Escape);
        } else {
            QTest::keyClick(field, Qt::Key_BracketLeft, Qt::ControlModifier);
        }
        // Checked without polling: ending the search switches pages within the key or click
        // handling.
        QVERIFY(!f.screen->isSearching());
        QCOMPARE(f.screen->currentContent(), f.screen->storageList());
        // Back on the storage page, the add button shows again and the title reads "Storage".
        QVERIFY(f.window->findChild<QToolButton *>(QStringLiteral("addButton"))->isVisible());
        QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("storageTitle"))->text(), QStringLiteral("Storage"));

        // Ctrl+[ does nothing outside the search.
        QTest::keyClick(f.screen->storageList(), Qt::Key_BracketLeft, Qt::ControlModifier);
        QVERIFY(!f.screen->isSearching());
    }

    // After a search is ended and the add sheet is opened and cancelled, the focus goes back
    // somewhere other than the search field. Typing then neither fills the field nor restarts a
    // search.
    void typingAfterTheAddSheetClosesStaysOutOfTheSearchField()
    {
        test::store({test::note(test::ownId("a"), "Alpha", 100)});
        test::BrowserApp f;
        QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
        QTRY_VERIFY(f.screen->isSearching());
        QTest::keyClick(f.screen->searchField(), Qt::Key_Escape);
        // Ctrl+Shift+N opens the add sheet.
        QTest::keyClick(f.window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.editor.opened.size(), 1);
        QVERIFY(f.editor.lastSheet);
        QVERIFY(f.app->vmGlobal().isPopoverVisible());
        // Rejecting the sheet closes it like Cancel. The app's popover flag then goes false.
        f.editor.lastSheet->reject();
        QTRY_VERIFY(!f.app->vmGlobal().isPopoverVisible());
        // A short wait lets focus settle after the sheet closes, before the focused widget is
        // read.
        QTest::qWait(50);
        QWidget *focus = f.window->focusWidget();
        QVERIFY(focus);
        QTest::keyClicks(focus, QStringLiteral("typed"));
        QCOMPARE(f.screen->searchField()->text(), QString());
        QVERIFY(!f.screen->isSearching());
    }

    // Plain click opens the note in this window's route, Ctrl-click opens it in a new main window,
    // and Alt-click edits it. Alt-click on another user's note does nothing, but Ctrl-click still
    // opens it.
    void clicksShowOpenOrEditTheNote_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expect"); // "path", "window", "editor", "nothing"
        QTest::newRow("plain click") << true << int(Qt::NoModifier) << "path";
        QTest::newRow("Ctrl-click") << true << int(Qt::ControlModifier) << "window";
        QTest::newRow("Alt-click, own note") << true << int(Qt::AltModifier) << "editor";
        QTest::newRow("Alt-click, another user's note") << false << int(Qt::AltModifier) << "nothing";
        QTest::newRow("Ctrl-click, another user's note") << false << int(Qt::ControlModifier) << "window";
    }
    void clicksShowOpenOrEditTheNote()
    {
        QFETCH(bool, own);
        QFETCH(int, modifiers);
        QFETCH(QString, expect);
        // ownId and otherId give the same suffix under the current user's prefix or another
        // user's, which decides whether the note can be edited.
        const QString id = own ? test::ownId("n") : test::otherId("n");
        Notes n = test::note(id, "Clicked", 100);
        n.comment = QStringLiteral("Body");
        // Two links with orders 1 and 2. The editor receives them newest first, so the order-2
        // link leads.
        test::store({n, test::note(test::ownId("o"), "Other", 50)},
                    {test::link(id, "https://example.org/a", "A", 1), test::link(id, "https://example.org/b", "B", 2)});
        test::BrowserApp f;
        clickRow(f.screen->storageList(), id, Qt::KeyboardModifiers(modifiers));
        // The router's path is read right after the click: a plain click pushes the note viewer
        // synchronously.
        const QList<Route> path = f.window->rootView()->router()->path();
        if (expect == QLatin1String("path")) {
            QCOMPARE(path, QList<Route>{Route::noteViewer(id)});
            QVERIFY(!f.screen->isVisible()); // the note is shown over the storage
        } else {
            QVERIFY(path.isEmpty());
        }
        if (expect == QLatin1String("window")) {
            // The new window opens through the event loop, so the count is polled. It must hold
            // the clicked note as its value.
            QTRY_COMPARE(f.app->windows().mainWindows().size(), 2);
            QCOMPARE(f.app->windows().mainWindows().last()->value().postId, id);
        } else {
            QCOMPARE(f.app->windows().mainWindows().size(), 1);
        }
        if (expect == QLatin1String("editor")) {
            QCOMPARE(f.editor.opened.size(), 1);
            const NoteEditValues &values = f.editor.opened.first();
            QCOMPARE(values.postId, id);
            QCOMPARE(values.title, QStringLiteral("Clicked"));
            QCOMPARE(values.comment, QStringLiteral("Body"));
            QCOMPARE(values.links.size(), 2);
            QCOMPARE(values.links.first().linkUrl, QStringLiteral("https://example.org/b")); // newest first
        } else {
            QCOMPARE(f.editor.opened.size(), 0);
        }
    }

    // A note from the service with a 5 MB title and a 20 MB comment: its row
    // holds and shows the start of each text, ending in an ellipsis; its
    // display title is that of the whole; the editor is opened from the row
    // for that note (it reads the texts itself, as far as it takes them).
    void aGiantNoteRowShowsItsStartAndEditsWhole()
    {
        const QString id = test::ownId("giant");
        Notes giant = test::note(id, "", 100);
        giant.title = QStringLiteral("Giant title ").repeated(5 * 1024 * 1024 / 12);
        giant.comment = QStringLiteral("giant comment words\n").repeated(20 * 1024 * 1024 / 20);
        test::store({giant});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        const QModelIndex row = list->model()->index(rowOfKey(f.screen->storageModel(), id), 0);
        const Notes held = row.data(NoteRowsModel::NoteRole).value<Notes>();
        // The row's note holds under 10000 characters of title, ending in U+2026. With that
        // character chopped off, it is a prefix of the full title.
        QVERIFY(held.title.size() < 10000);
        QVERIFY(held.title.endsWith(QChar(0x2026)));
        QVERIFY(giant.title.startsWith(held.title.chopped(1)));
        QVERIFY(held.comment.size() < 10000);
        // The display role is computed from the whole note, so it must equal noteDisplayTitle of
        // the stored giant note and not of the trimmed copy.
        QCOMPARE(row.data(Qt::DisplayRole).toString(), noteDisplayTitle(giant));
        const NoteRowLayout layout = list->rowDelegate()->layoutFor(row);
        QStringList comment;
        // Picks the lines of the comment's text block from the laid-out row. If more than one
        // block has the comment role, the last one wins.
        for (const TextBlock &block : layout.texts)
            if (block.role == TextRole::comment)
                comment = block.lines;
        // The comment is laid out in 5 lines, and the last one ends in an ellipsis because the
        // text goes on.
        QCOMPARE(comment.size(), 5);
        QVERIFY(comment.last().endsWith(QChar(0x2026)));
        clickControl(list, id, {RowControl::editButton, 0});
        QCOMPARE(f.editor.opened.size(), 1);
        QCOMPARE(f.editor.opened.first().postId, id);
    }

    // The edit button opens the editor on the user's own note. Another user's note offers a
    // comment button that opens comments instead, and has no edit button.
    void rowButtonsEditCommentAndOfferNoEditForOthers()
    {
        const QString mine = test::ownId("m");
        const QString theirs = test::otherId("t");
        test::store({test::note(mine, "Mine", 200), test::note(theirs, "Theirs", 100)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        clickControl(list, mine, {RowControl::editButton, 0});
        QCOMPARE(f.editor.opened.size(), 1);
        QCOMPARE(f.editor.opened.first().postId, mine);
        // Deletes the sheet the previous click opened, so it is gone before the next click goes to
        // the list.
        delete f.editor.lastSheet.data();
        clickControl(list, theirs, {RowControl::commentButton, 0});
        QCOMPARE(f.editor.commentsOpened, QStringList{theirs});
        delete f.editor.lastSheet.data();
        const QModelIndex theirRow = list->model()->index(rowOfKey(f.screen->storageModel(), theirs), 0);
        QVERIFY(list->controlRect(theirRow, {RowControl::editButton, 0}).isEmpty());
    }

    // Delete on the current row moves the note to the bin at once. It sends one sync tag,
    // "confirm_remove", raises a toast naming the note, and the row then leaves the list.
    void deleteKeyMovesAnActiveNoteToTheBin()
    {
        const QString id = test::ownId("d");
        test::store({test::note(id, "Doomed note", 200), test::note(test::ownId("k"), "Kept", 100)});
        // test::SyncTags collects the sync tags sent while it lives. tags() reads them back below.
        test::SyncTags sync;
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        list->setFocus();
        list->setCurrentIndex(list->model()->index(rowOfKey(f.screen->storageModel(), id), 0));
        // Spies on the window's toast model. Each raised signal carries the WindowToast as its
        // first argument.
        QSignalSpy toast(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QTest::keyClick(list, Qt::Key_Delete);
        // Read right after the key, without polling: the status is written synchronously. Only the
        // row's removal from the model is polled below.
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), id)->idPostStatus, PostStatus::inBin);
        QCOMPARE(sync.tags(), QStringList{QStringLiteral("confirm_remove")});
        QVERIFY(toast.count() >= 1);
        QCOMPARE(toast.first().first().value<WindowToast>(),
                 WindowToast::noteMovedToBin(QStringLiteral("Doomed note")));
        QTRY_COMPARE(rowOfKey(f.screen->storageModel(), id), -1);
    }

    // The keys stay on a note when the one they were on leaves: the one
    // below, or the nearest above when it was the last (never the help
    // footer after it), or "Add Note" once none is left.
    void theKeysLandOnTheNearestNoteWhenTheirsLeaves_data()
    {
        QTest::addColumn<QStringList>("titles"); // newest first, as listed
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("landsOn"); // "" for "Add Note"
        QTest::newRow("the first of three") << QStringList{"One", "Two", "Three"} << "One"
                                            << "Two";
        QTest::newRow("the last of three") << QStringList{"One", "Two", "Three"} << "Three"
                                           << "Two";
        QTest::newRow("the only note") << QStringList{"One"} << "One"
                                       << "";
    }
    // Notes are saved at 1000, 999, …, so titles list in the given order. The deleted note's row
    // is made current, and after Delete the focus is checked to move as each row describes.
    void theKeysLandOnTheNearestNoteWhenTheirsLeaves()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, deleted);
        QFETCH(QString, landsOn);
        QList<Notes> notes;
        for (int i = 0; i < titles.size(); ++i)
            notes << test::note(test::ownId(titles[i]), titles[i], 1000 - i);
        test::store(notes);
        test::SyncTags sync;
        test::BrowserApp f;
        f.window->activateWindow();
        // Waits until the window is active, since the focus checks below read
        // QApplication::focusWidget, which needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        NoteListView *list = f.screen->storageList();
        // Waits until the model lists every stored note, so the current row set next exists.
        QTRY_COMPARE(f.screen->storageModel()->noteCount(), int(titles.size()));
        list->setFocus();
        list->setCurrentIndex(list->model()->index(rowOfKey(f.screen->storageModel(), test::ownId(deleted)), 0));
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_COMPARE(rowOfKey(f.screen->storageModel(), test::ownId(deleted)), -1);
        if (landsOn.isEmpty()) {
            // With no note left, the list is replaced by the empty page and focus goes to its Add
            // Note button.
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("addNoteButton"));
        } else {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
            QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), test::ownId(landsOn));
        }
    }

    // Ctrl+<digit> opens the note at that position in the list. Notes k0 to k3 are saved at 100
    // down to 97, so Ctrl+2 opens k1, and Ctrl+5 finds no fifth note.
    void keysOpenARowByPositionAndScroll()
    {
        test::store(numberedNotes(4, "k", "Key note", 100));
        test::BrowserApp f;
        Router *router = f.window->rootView()->router();
        QTest::keyClick(f.screen->storageList(), Qt::Key_5, Qt::ControlModifier);
        QVERIFY(router->isEmpty()); // only four notes
        QTest::keyClick(f.screen->storageList(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(router->path(), QList<Route>{Route::noteViewer(test::ownId("k1"))});
    }

    // Only the user's activation starts the search: a click, typing into the
    // field or Ctrl+F; the focus alone (a Tab, the window handing it back)
    // leaves the list on screen.
    void searchStartsOnActivationOnly_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("starts");
        QTest::newRow("Tab focus") << "tab" << false;
        QTest::newRow("focus given back") << "other" << false;
        QTest::newRow("window activation") << "activation" << false;
        QTest::newRow("click") << "click" << true;
        QTest::newRow("typing") << "type" << true;
        QTest::newRow("Ctrl+F") << "find" << true;
    }
    // Each row gives focus to the field in a different way. setFocus with Tab, Other or
    // ActiveWindow reasons must leave the list on screen, while a click, typing or Ctrl+F starts
    // the search.
    void searchStartsOnActivationOnly()
    {
        QFETCH(QString, how);
        QFETCH(bool, starts);
        test::store({test::note(test::ownId("a"), "Alpha", 100)});
        test::BrowserApp f;
        QLineEdit *field = f.screen->searchField();
        if (how == QLatin1String("tab"))
            field->setFocus(Qt::TabFocusReason);
        else if (how == QLatin1String("other"))
            field->setFocus(Qt::OtherFocusReason);
        else if (how == QLatin1String("activation"))
            field->setFocus(Qt::ActiveWindowFocusReason);
        else if (how == QLatin1String("click"))
            QTest::mouseClick(field, Qt::LeftButton);
        else if (how == QLatin1String("type")) {
            // Typing after a Tab focus starts the search. "al" matches "Alpha", the one note.
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field, QStringLiteral("al"));
        } else {
            QTest::keyClick(f.screen->storageList(), Qt::Key_F, Qt::ControlModifier);
            QVERIFY(field->hasFocus());
        }
        QCOMPARE(f.screen->isSearching(), starts);
        if (!starts) {
            QCOMPARE(f.screen->currentContent(), f.screen->storageList());
            // Waits a moment more, so a search started late, after the focus change, would also be
            // caught.
            QTest::qWait(50);
            QVERIFY(!f.screen->isSearching());
        } else if (how == QLatin1String("type")) {
            QTRY_COMPARE(f.screen->resultsModel()->rowCount(), 1);
            QCOMPARE(f.screen->currentContent(), f.screen->resultsList());
        }
    }

    // Back from a note opened in the window: the list shown before, on the
    // opened note's row, focused; never the search page.
    void backLandsOnTheOpenedRow_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::newRow("storage list") << false;
        QTest::newRow("search results") << true;
    }
    void backLandsOnTheOpenedRow()
    {
        QFETCH(bool, searching);
        // Thirty notes make the list scroll, so landing back on b17, which is lower down, also
        // tests that its row is scrolled into view.
        test::store(numberedNotes(30, "b", "Back note", 1000));
        test::BrowserApp f;
        Router *router = f.window->rootView()->router();
        NavigationStack *stack = f.window->rootView()->navigationStack();
        if (searching) {
            QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
            QTest::keyClicks(f.screen->searchField(), QStringLiteral("Back"));
            QTRY_COMPARE(f.screen->currentContent(), f.screen->resultsList());
            // The first rows of the answer show before the rest: wait for all.
            QTRY_VERIFY(!f.screen->search()->isSearchPending());
        }
        NoteListView *list = searching ? f.screen->resultsList() : f.screen->storageList();
        for (const QString &opened : {test::ownId("b17"), test::ownId("b3")}) {
            clickRow(list, opened);
            QCOMPARE(router->path(), QList<Route>{Route::noteViewer(opened)});
            QVERIFY(stack->backAction()->isEnabled());
            QVERIFY(stack->backBar()->isVisible());
            // Alt+Left on the window goes back, emptying the router's path and restoring the list
            // that was shown before.
            QTest::keyClick(f.window, Qt::Key_Left, Qt::AltModifier);
            QVERIFY(router->isEmpty());
            QTRY_VERIFY(list->hasFocus());
            QCOMPARE(f.screen->currentContent(), list);
            QCOMPARE(f.screen->isSearching(), searching);
            QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), opened);
            // The current row's rectangle intersects the viewport, so the reopened row is on
            // screen and not merely current.
            QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
            QVERIFY(!stack->backBar()->isVisible());
        }
        // The other ways back: the toolbar's button, the mouse's back button, Ctrl+[.
        for (const QString &way : {QStringLiteral("button"), QStringLiteral("mouse"), QStringLiteral("ctrl")}) {
            clickRow(list, test::ownId("b5"));
            QCOMPARE(router->path().size(), 1);
            QTRY_VERIFY(stack->topScreen()->isVisible());
            if (way == QLatin1String("button"))
                QTest::mouseClick(stack->backBar()->widgetForAction(stack->backAction()), Qt::LeftButton);
            else if (way == QLatin1String("mouse"))
                QTest::mouseClick(stack->topScreen(), Qt::BackButton);
            else
                QTest::keyClick(f.window, Qt::Key_BracketLeft, Qt::ControlModifier);
            QVERIFY2(router->isEmpty(), qPrintable(way));
            QTRY_VERIFY(list->hasFocus());
            QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), test::ownId("b5"));
        }
    }

    // From the search field the keyboard reaches the results: Down moves
    // into them, Return opens the first; back lands on it.
    void keysGoFromTheSearchFieldIntoTheResults_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Down") << int(Qt::Key_Down) << false;
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
    }
    void keysGoFromTheSearchFieldIntoTheResults()
    {
        QFETCH(int, key);
        QFETCH(bool, opens);
        test::store({test::note(test::ownId("a"), "Alpha trip", 100), test::note(test::ownId("b"), "Beta", 200),
                     test::note(test::ownId("c"), "Alpha plan", 300)});
        test::BrowserApp f;
        Router *router = f.window->rootView()->router();
        QLineEdit *field = f.screen->searchField();
        QTest::mouseClick(field, Qt::LeftButton);
        // Before any result shows, the keys stay with the field.
        QTest::keyClick(field, Qt::Key(key));
        QVERIFY(field->hasFocus());
        QVERIFY(router->isEmpty());
        QTest::keyClicks(field, QStringLiteral("alpha"));
        // "alpha" matches "Alpha trip" and "Alpha plan" but not "Beta", so there are 2 rows. The
        // first row's key is read from the model, so the test does not assume the order.
        QTRY_COMPARE(f.screen->resultsModel()->rowCount(), 2);
        const QString first = f.screen->resultsModel()->index(0, 0).data(NoteRowsModel::KeyRole).toString();
        // Down or Return from the field makes the first result current. Return also opens it.
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(f.screen->resultsList()->currentIndex().row(), 0);
        if (opens) {
            QCOMPARE(router->path(), QList<Route>{Route::noteViewer(first)});
            QTest::keyClick(f.window, Qt::Key_Left, Qt::AltModifier);
            QVERIFY(router->isEmpty());
            QTRY_VERIFY(f.screen->resultsList()->hasFocus());
            QCOMPARE(f.screen->resultsList()->currentIndex().data(NoteRowsModel::KeyRole).toString(), first);
        } else {
            QVERIFY(f.screen->resultsList()->hasFocus());
            QVERIFY(router->isEmpty());
            // Down inside the results moves from row 0 to row 1 as in any list.
            QTest::keyClick(f.screen->resultsList(), Qt::Key_Down);
            QCOMPARE(f.screen->resultsList()->currentIndex().row(), 1);
        }
        QVERIFY(f.screen->isSearching());
    }

    // Emoji typed or pasted into the search field are drawn there in colour,
    // in both schemes; the search finds the note by them and Return opens it.
    void searchFieldDrawsEmojiInColour_data() { test::addEmojiSearchRows(); }
    // The data rows give dark (colour scheme) and pasted (typed or pasted). test::enterEmojiSearch
    // enters test::emojiSearchText either way.
    void searchFieldDrawsEmojiInColour()
    {
        QFETCH(bool, dark);
        QFETCH(bool, pasted);
        test::store({test::note(test::ownId("e"), "Trip \U0001F600 plan", 100),
                     test::note(test::ownId("p"), "Trip plan", 200)});
        test::BrowserApp f;
        setCurrentColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        // The scope guard puts the light scheme back when the test returns, even after a failed
        // check, so later tests start in light.
        const auto lightAgain = qScopeGuard([] { setCurrentColorScheme(ColorScheme::light); });
        Router *router = f.window->rootView()->router();
        QLineEdit *field = f.screen->searchField();
        QTest::mouseClick(field, Qt::LeftButton);
        test::enterEmojiSearch(field, pasted);
        QCOMPARE(field->text(), test::emojiSearchText);
        // Only the note whose title holds the emoji is found, not "Trip plan".
        QTRY_COMPARE(keysOf(f.screen->resultsModel()), QStringList{test::ownId("e")});
        // Counts yellow pixels in a grab of the field. More than 20 shows the emoji drawn in
        // colour rather than as a monochrome glyph.
        const int yellow = test::yellowPixels(field->grab().toImage());
        QVERIFY2(yellow > 20, qPrintable(QString::number(yellow)));
        // A screen reader reads the search as typed, emoji included.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field);
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Value), test::emojiSearchText);
        QVERIFY(read->state().focused);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(router->path(), QList<Route>{Route::noteViewer(test::ownId("e"))});
    }

    // A window opens on the first notes and has the list's whole first batch
    // read once it has painted; the next batch comes when the list is
    // scrolled to its end.
    void theListHoldsItsFirstBatchOnceShownAndMoreAtItsEnd()
    {
        // 250 notes saved from 1000 down. The list reads 200 in its first batch and the last 50
        // only after a scroll to its end.
        test::store(numberedNotes(250, "m", "Many", 1000));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QCOMPARE(keysOf(list->model()).mid(0, 3),
                 (QStringList{test::ownId("m0"), test::ownId("m1"), test::ownId("m2")}));
        // The point 40 px from the viewport's top, midway across, falls in the first row, m0: the
        // window opens at the top of the list.
        QCOMPARE(list->indexAt(QPoint(list->viewport()->width() / 2, 40)).data(NoteRowsModel::KeyRole).toString(),
                 test::ownId("m0"));
        QTRY_COMPARE(f.screen->storageModel()->noteCount(), 200);
        QCOMPARE(keysOf(list->model()).at(199), test::ownId("m199"));
        // (no help footer under them: the list is not finished)
        QCOMPARE(keysOf(list->model()).size(), 200);
        // Scrolled to the end as a user does, again when the list grew under
        // the bar meanwhile (the view lays the rows out a moment after they
        // come, and a scroll to the end of the range before that stops short).
        QScrollBar *bar = list->verticalScrollBar();
        // Each call scrolls to the bar's current maximum and returns the count listed.
        // QTRY_COMPARE keeps calling it, so every retry scrolls again to the maximum of the grown
        // list.
        const auto scrolledToTheEnd = [&f, bar] {
            bar->setValue(bar->maximum());
            return f.screen->storageModel()->noteCount();
        };
        QTRY_COMPARE(scrolledToTheEnd(), 250);
        QCOMPARE(keysOf(list->model()).at(249), test::ownId("m249"));
        // The help footer is added only after the last note has been read.
        QTRY_COMPARE(keysOf(list->model()).last(), bottomTooltipId);
    }

    // A search finding more notes than a window shows shows its first rows
    // with the count of all it found, then adds the rest below them without
    // moving the list.
    void resultsShowTheFirstRowsThenTheRest()
    {
        // 60 matching notes, more than firstRows(), so the results arrive in two parts.
        const int found = 60;
        test::store(numberedNotes(found, "f", "Found", 1000));
        test::BrowserApp f;
        NoteListView *list = f.screen->resultsList();
        QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
        // (the window's first search, of no text, answered)
        QTRY_VERIFY(f.screen->search()->searchesRun() > 0 && !f.screen->search()->isSearchPending());
        const int firstRows = f.screen->search()->firstRows();
        QVERIFY(firstRows < found);
        QList<int> shownRows;
        QStringList subtitles;
        int scrolledTo = -1;
        int firstRowsEnd = -1; // where the first rows end in the list
        // Runs on each answer published. restAdded is false for the first rows and true when the
        // rest is added. On the first rows, the handler notes where they end and scrolls to the
        // bottom at once, as a user might.
        connect(f.screen->search(), &ViewModelSearch::searchedNotesListChanged, list, [&](bool restAdded) {
            shownRows << f.screen->resultsModel()->rowCount();
            if (!restAdded)
                firstRowsEnd = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0)).bottom();
            subtitles << subtitleOf(f);
            QScrollBar *bar = list->verticalScrollBar();
            if (!restAdded && bar->maximum() > 0) {
                bar->setValue(bar->maximum()); // the user scrolls down at once
                scrolledTo = bar->value();
            }
        });
        QTest::keyClicks(f.screen->searchField(), QStringLiteral("Found"));
        QTRY_VERIFY(!f.screen->search()->isSearchPending() && !shownRows.isEmpty());
        // Exactly two publications: firstRows rows, then all 60.
        QCOMPARE(shownRows, (QList<int>{firstRows, found}));
        // The count shown is that of all the notes found, once counted: never
        // the first rows' count.
        const QString all = QStringLiteral("found: %1 notes").arg(found);
        QCOMPARE(subtitles.last(), all);
        // No subtitle ever counted only the first rows: the count shown is that of all the notes
        // found.
        QVERIFY(!subtitles.contains(QStringLiteral("found: %1 notes").arg(firstRows)));
        QVERIFY(scrolledTo > 0);
        // The first rows filled the list: the rest were out of sight.
        QVERIFY2(firstRowsEnd >= list->viewport()->height(), qPrintable(QString::number(firstRowsEnd)));
        // The scroll position set after the first rows is unchanged once the rest are added below.
        QCOMPARE(list->verticalScrollBar()->value(), scrolledTo);
        QStringList everyNote;
        for (const Notes &note : numberedNotes(found, "f", "Found", 1000))
            everyNote << note.postId;
        // Sorted on both sides because this check is about which notes are shown, not their order.
        QStringList shown = keysOf(list->model());
        shown.sort();
        everyNote.sort();
        QCOMPARE(shown, everyNote);
    }

    // With a search text kept after the search ended, Ctrl+Up/Down scroll
    // the storage list on screen, not the hidden results.
    void ctrlArrowsScrollTheListOnScreen()
    {
        test::store(numberedNotes(30, "s", "Scrolled", 1000));
        test::BrowserApp f;
        QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
        QTest::keyClicks(f.screen->searchField(), QStringLiteral("Scrolled"));
        const int listed = f.screen->storageModel()->noteCount();
        // "Scrolled" matches every listed note, so the search is complete once its list is as long
        // as the storage model's.
        QTRY_COMPARE(f.screen->search()->searchedNotesList().size(), listed);
        QTest::keyClick(f.screen->searchField(), Qt::Key_Escape);
        QVERIFY(!f.screen->isSearching());
        // Escape ends the search but keeps its results in the search view model, which is what
        // could otherwise take the scroll keys.
        QCOMPARE(f.screen->search()->searchedNotesList().size(), listed); // kept, hidden
        QScrollBar *bar = f.screen->storageList()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTest::keyClick(f.screen->storageList(), Qt::Key_Down, Qt::ControlModifier);
        // Ctrl+Down scrolls the storage list on screen to its bottom, and Ctrl+Up back to 0.
        QTRY_COMPARE(bar->value(), bar->maximum());
        QTest::keyClick(f.screen->storageList(), Qt::Key_Up, Qt::ControlModifier);
        QTRY_COMPARE(bar->value(), 0);
    }

    // Ctrl+Down, End and Page Down reach the last note of a list longer than
    // the rows read so far: the rest is read in the background, the key's
    // turn over before it is in, and the help footer shows only under the
    // last note, never under the rows read so far.
    void scrollKeysReachTheLastNote_data()
    {
        // Each row gives a key, its modifiers and how many notes to store. Page Down uses 700
        // notes because it moves one page per press.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("notes");
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 2500;
        QTest::newRow("End") << int(Qt::Key_End) << int(Qt::NoModifier) << 2500;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << 700;
    }
    void scrollKeysReachTheLastNote()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, notes);
        // Saved from 100000 down, so all 2500 save times stay positive and distinct.
        const QList<Notes> stored = numberedNotes(notes, "d", "Deep", 100000);
        test::store(stored);
        const QString last = stored.last().postId;
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        const QAbstractItemModel *model = list->model();
        bool footerEarly = false;
        // Sets footerEarly on any insertion that leaves the footer listed without the last note.
        // Once set it stays true, and it is checked at the end.
        connect(model, &QAbstractItemModel::rowsInserted, list, [&] {
            const QStringList keys = keysOf(model);
            footerEarly = footerEarly || (keys.contains(bottomTooltipId) && !keys.contains(last));
        });
        QTRY_VERIFY(model->rowCount() > 0);
        list->setFocus();
        list->setCurrentIndex(model->index(0, 0));
        // Before any key, the list holds only its first batch and no footer.
        QVERIFY(!keysOf(model).contains(bottomTooltipId));
        const auto current = [list] { return list->currentIndex().data(NoteRowsModel::KeyRole).toString(); };
        if (key == Qt::Key_PageDown) {
            // A page at a time, on past the rows read so far as they come.
            for (int press = 0; press < notes && current() != last && current() != bottomTooltipId; ++press) {
                const QString before = current();
                const int rows = model->rowCount();
                QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
                // If a press left the current row where it was, the list was at the end of its
                // rows. It must then read more, or the test fails with "stuck at" and the key of
                // the row it stayed on.
                if (current() == before)
                    QTRY_VERIFY2(model->rowCount() > rows, qPrintable(QStringLiteral("stuck at ") + before));
            }
        } else {
            QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // Right after the key there is still more to fetch: the key's handling returns before
            // the rest is read.
            QVERIFY(f.screen->storageModel()->canFetchMore({})); // (read in later turns)
            if (key == Qt::Key_End) {
                // (on the footer, as End in a list read whole)
                QTRY_COMPARE(current(), bottomTooltipId);
            } else {
                QScrollBar *bar = list->verticalScrollBar();
                // For Ctrl+Down, waits until everything is read and the bar sits at its maximum.
                // The last note's row must then be on screen.
                QTRY_VERIFY(!f.screen->storageModel()->canFetchMore({}) && bar->value() == bar->maximum());
                const QRect lastRect = list->visualRect(model->index(rowOfKey(model, last), 0));
                QVERIFY(list->viewport()->rect().intersects(lastRect));
            }
        }
        const QStringList listed = keysOf(model);
        // Every note plus the footer. The last two rows are the last note and the footer.
        QCOMPARE(listed.size(), notes + 1);
        QCOMPARE(listed.mid(notes - 1), (QStringList{last, bottomTooltipId}));
        QVERIFY(!footerEarly);
    }

    // Shift+F10 opens the current row's menu, as the Menu key does.
    void shiftF10OpensTheRowMenu()
    {
        // Two notes, so the menu opened is for b, the current row, not the first row.
        test::store({test::note(test::ownId("a"), "Alpha", 200), test::note(test::ownId("b"), "Beta", 100)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        list->setFocus();
        list->setCurrentIndex(list->model()->index(rowOfKey(list->model(), test::ownId("b")), 0));
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = nullptr;
        // The menu opens through the event loop. The assignment inside QTRY_VERIFY takes the
        // active popup once it is a QMenu.
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->text();
        QVERIFY2(entries.contains(QStringLiteral("Pin Note On Top")), qPrintable(entries.join(QLatin1Char('|'))));
        // Closes the menu so no popup stays open after the test.
        menu->close();
    }

    // Pinning from a row's menu shows the list's new first note, and the
    // current row stays on the pinned note.
    void pinFromTheMenuScrollsToThePinnedNote()
    {
        // 30 notes, and p20 is low enough that showing it scrolls the list away from the top.
        test::store(numberedNotes(30, "p", "Pinnable", 1000));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        const QString pinned = test::ownId("p20");
        QScrollBar *bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        list->setFocus();
        const QModelIndex row = list->model()->index(rowOfKey(list->model(), pinned), 0);
        list->setCurrentIndex(row);
        list->scrollTo(row);
        // Waits until showing p20 has moved the list off the top, so a return to 0 afterwards
        // comes from the pin.
        QTRY_VERIFY(bar->value() > 0);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *pin = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Pin Note On Top"))
                pin = action;
        QVERIFY(pin);
        // Triggering the action runs the pin as a click on the menu entry would. The menu is then
        // closed.
        pin->trigger();
        menu->close();
        QTRY_COMPARE(keysOf(list->model()).first(), pinned);
        QTest::qWait(100); // nothing later scrolls back
        QCOMPARE(bar->value(), 0);
        QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), pinned);
    }

    // The user's own "Pin Note On Top", "Unpin Note" and "Move Pinned
    // Down"/"Up", from the current row's menu (Shift+F10) or another row's,
    // in a list read to its end (250 notes, 3 pinned: the last rows fill the
    // list to its limit): after each, the list shows the pinned notes, then
    // the others, as a fresh read does (each row's place too), the current
    // row stays on its note and alone selected, and nothing is lost.
    void pinsAndMovesKeepTheRowsAndTheCurrentRow_data()
    {
        // Each step is "<menu entry>@<id suffix>", applied in order. current is the suffix of the
        // note made current before the first step.
        QTest::addColumn<QStringList>("steps"); // "<entry>@<note>"
        QTest::addColumn<QString>("current");
        const QString pin = QStringLiteral("Pin Note On Top@"), unpin = QStringLiteral("Unpin Note@");
        const QString down = QStringLiteral("Move Pinned Down@"), up = QStringLiteral("Move Pinned Up@");
        QTest::newRow("the current last row pinned, unpinned") << QStringList{pin + "d249", unpin + "d249"} << "d249";
        QTest::newRow("another row pinned, unpinned") << QStringList{pin + "d249", unpin + "d249"} << "d120";
        QTest::newRow("a row above the current one pinned") << QStringList{pin + "d3", pin + "d0"} << "d120";
        QTest::newRow("the current pinned row unpinned") << QStringList{unpin + "p1"} << "p1";
        QTest::newRow("the current pinned row down, up") << QStringList{down + "p0", down + "p0", up + "p0"} << "p0";
        QTest::newRow("another pinned row down, up") << QStringList{down + "p0", up + "p2"} << "p1";
        QTest::newRow("pinned, moved down to the end, unpinned")
            << QStringList{pin + "d200", down + "d200", down + "d200", down + "d200", unpin + "d200"} << "d200";
    }
    void pinsAndMovesKeepTheRowsAndTheCurrentRow()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, current);
        // d0 to d249 are saved at 100000 down to 99751. p0, p1 and p2 are saved at 99900, 99890
        // and 99880, the same times as d100, d110 and d120, and are pinned at positions 1, 2 and
        // 3.
        QList<Notes> notes = numberedNotes(250, "d", "Deep", 100000);
        for (int i = 0; i < 3; ++i) {
            // (saved among the others: unpinned, it goes between them)
            Notes pinned = test::note(test::ownId(QStringLiteral("p%1").arg(i)), QStringLiteral("Pinned %1").arg(i),
                                      100000 - 100 - 10 * i);
            pinned.storagePosition = i + 1;
            notes << pinned;
        }
        test::store(notes);
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        NoteRowsModel *model = f.screen->storageModel();
        // Up to 10 synchronous fetches, enough for 253 rows. Afterwards nothing is left to fetch.
        const auto readToTheEnd = [model] {
            for (int batch = 0; batch < 10 && model->canFetchMore({}); ++batch)
                model->fetchMoreNow();
            QVERIFY(!model->canFetchMore({}));
        };
        // The pinned notes in pin order, the others newest first, the footer.
        const auto fresh = [] {
            QStringList keys;
            StoreContext &view = PersistenceController::shared().viewContext();
            for (const FetchRequest<Notes> &request : {pinnedNotesFetchRequest(), storageNotesFetchRequest()}) {
                const auto read = view.fetch<Notes>(request.predicate, request.sortBy);
                for (const Notes &note : read.value())
                    keys << note.postId + QLatin1Char('@') + QString::number(note.storagePosition);
            }
            // The footer ends a fresh read, with position 0.
            return keys << bottomTooltipId + QStringLiteral("@0");
        };
        // Reads the model's rows in the same "<key>@<position>" form. The footer row's note gives
        // position 0.
        const auto shown = [model] {
            QStringList keys;
            for (int row = 0; row < model->rowCount(); ++row)
                keys << model->keyAt(row) + QLatin1Char('@') +
                            QString::number(
                                model->index(row, 0).data(NoteRowsModel::NoteRole).value<Notes>().storagePosition);
            return keys;
        };
        const QString currentKey = test::ownId(current);
        const auto currentRow = [list] { return list->currentIndex().data(NoteRowsModel::KeyRole).toString(); };
        readToTheEnd();
        QCOMPARE(shown(), fresh());
        list->setFocus();
        list->setCurrentIndex(model->index(model->rowOf(currentKey), 0));
        list->scrollTo(list->currentIndex());
        QCOMPARE(currentRow(), currentKey);

        for (const QString &step : std::as_const(steps)) {
            const QString entry = step.section(u'@', 0, 0);
            const QString key = test::ownId(step.section(u'@', 1));
            QMenu *menu = nullptr;
            // Steps on the current note open its menu with Shift+F10, as a user would. Other notes
            // get their row's menu from openRowMenu at a point in the row.
            if (key == currentKey) {
                QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
                QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
            } else {
                menu = list->openRowMenu(model->index(model->rowOf(key), 0), QPoint(40, 40));
            }
            QAction *action = nullptr;
            for (QAction *candidate : menu->actions())
                if (candidate->text().section(u'\t', 0, 0) == entry)
                    action = candidate;
            QVERIFY2(action, qPrintable(step));
            // A fresh read before the action. Polling until it changes waits for the write to
            // reach the view context.
            const QStringList before = fresh();
            action->trigger();
            menu->close();
            // (the write may wait for the store's other connection)
            QTRY_VERIFY2(fresh() != before, qPrintable(step));
            // The rows read so far: a fresh read's first ones (a row the
            // list's limit cut off is read again by the next fetch).
            const QStringList expected = fresh();
            // Until the list is read to its end again, it shows a prefix of a fresh read, as long
            // as the rows it holds.
            QTRY_COMPARE(shown(), expected.mid(0, model->rowCount()));
            // At most two rows short of a fresh read: one cut off at the list's limit and the
            // footer.
            QVERIFY2(model->rowCount() >= expected.size() - 2, qPrintable(step)); // (the cut row, the footer)
            QCOMPARE(currentRow(), currentKey);
            // Only the current row is selected. The move did not leave the old position selected,
            // nor select none.
            QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{list->currentIndex()});
            // After reading to the end, the whole list again equals a fresh read, and the current
            // row is unchanged.
            readToTheEnd();
            QCOMPARE(shown(), fresh());
            QCOMPARE(currentRow(), currentKey);
        }
    }

    // The help footer draws the scroll keys as arrows, as a note window's
    // hints do.
    void theHelpFooterDrawsTheArrowKeys()
    {
        // helpFooterLines gives one list of tokens per footer line. "key:" marks a token drawn as
        // a key cap, and the fifth line holds the scroll keys.
        const QList<QStringList> lines = helpFooterLines();
        QCOMPARE(lines.value(4), (QStringList{QStringLiteral("Scroll to top / bottom"), QStringLiteral("key:Ctrl"),
                                              QStringLiteral("key:↑"), QStringLiteral("/"), QStringLiteral("key:↓")}));
    }

    // A screen reader reads the help footer's keys, not only its name.
    void theHelpFooterReadsItsKeys()
    {
        test::store({test::note(test::ownId("one"), "One note", 1000)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        // One note plus the help footer.
        QTRY_COMPARE(list->model()->rowCount(), 2);
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(list);
        QVERIFY(tree);
        QAccessibleInterface *footer = nullptr;
        // Finds the footer among the list's accessible children by its name.
        for (int i = 0; i < tree->childCount(); ++i)
            if (tree->child(i)->text(QAccessible::Name) == QStringLiteral("Keyboard shortcuts"))
                footer = tree->child(i);
        QVERIFY(footer);
        // The description holds one line per footer line, separated by newlines, each as a label
        // followed by its keys.
        const QStringList read = footer->text(QAccessible::Description).split(QLatin1Char('\n'));
        QCOMPARE(read.size(), helpFooterLines().size());
        QCOMPARE(read.first(), QStringLiteral("Add Note: Ctrl+Shift+N"));
        QVERIFY2(read.contains(QStringLiteral("Edit Note: Alt + note click")), qPrintable(read.join(QLatin1Char('|'))));
        QVERIFY2(read.contains(QStringLiteral("Scroll to top / bottom: Ctrl+↑ / ↓")),
                 qPrintable(read.join(QLatin1Char('|'))));
    }

    // The help footer's key caps are faint; their letters read at 4.5:1 at
    // least on them, light and dark.
    void theHelpFootersKeyCapsAreReadable()
    {
        test::store({test::note(test::ownId("one"), "One note", 1000)});
        // Each scheme gets its own window, opened after setSystemScheme, so the footer is drawn in
        // that scheme.
        Appearance appearance;
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            appearance.setSystemScheme(scheme);
            test::BrowserApp f;
            NoteListView *list = f.screen->storageList();
            QModelIndex footer;
            // Polls until the last row exists and is the footer kind, then scrolls it fully into
            // view before grabbing it.
            QTRY_VERIFY((footer = list->model()->index(list->model()->rowCount() - 1, 0)).isValid() &&
                        footer.data(NoteRowsModel::KindRole).toInt() == int(NoteRowsModel::Kind::footer));
            list->scrollTo(footer);
            const QRect rect = list->visualRect(footer);
            QTRY_VERIFY(list->viewport()->rect().contains(rect));
            const QImage image = list->viewport()->grab(rect).toImage();
            // The caps' colour: the commonest one after the background's.
            QHash<QRgb, int> counts;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ++counts[image.pixel(x, y)];
            QList<QPair<int, QRgb>> byCount;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                byCount.append({it.value(), it.key()});
            std::sort(byCount.begin(), byCount.end(), std::greater<>());
            QVERIFY(byCount.size() > 2);
            const QRgb cap = byCount.at(1).second;
            // A letter's pixel has the cap's colour near it on both sides.
            double best = 1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    bool left = false, right = false;
                    for (int d = 1; d <= 12; ++d) {
                        left = left || (x - d >= 0 && image.pixel(x - d, y) == cap);
                        right = right || (x + d < image.width() && image.pixel(x + d, y) == cap);
                    }
                    if (left && right)
                        best = std::max(best, contrastRatio(image.pixelColor(x, y), QColor(cap)));
                }
            // At least one pixel inside a cap reaches 4.5:1 against the cap, which the letters
            // must do.
            QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
        }
        // Puts the system scheme back to light for the tests that follow.
        appearance.setSystemScheme(ColorScheme::light);
    }

    // Every control of the search field is named for a screen reader, its
    // clear button too.
    void theSearchFieldsClearButtonIsNamed()
    {
        test::BrowserApp f;
        // The search field is named "Search". Its accessible children with the button role are its
        // clear button and nothing else.
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(f.screen->searchField());
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Search"));
        QStringList buttons;
        for (int i = 0; i < field->childCount(); ++i)
            if (field->child(i)->role() == QAccessible::Button)
                buttons << field->child(i)->text(QAccessible::Name);
        QCOMPARE(buttons, QStringList{QStringLiteral("Clear Search")});
    }

    // Thirty notes make the list scroll. Ctrl+Down reaches the bottom, where the help footer is,
    // and Ctrl+Up returns to 0.
    void ctrlArrowsScrollToTheHelpAndBack()
    {
        test::store(numberedNotes(30, "s", "Scrolled", 1000));
        test::BrowserApp f;
        QScrollBar *bar = f.screen->storageList()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTest::keyClick(f.screen->storageList(), Qt::Key_Down, Qt::ControlModifier);
        QTRY_COMPARE(bar->value(), bar->maximum()); // the help footer at the bottom
        QTest::keyClick(f.screen->storageList(), Qt::Key_Up, Qt::ControlModifier);
        QTRY_COMPARE(bar->value(), 0);
    }
};

TSY_TEST_MAIN(TestStorageScreen)
#include "tst_storagescreen.moc"
