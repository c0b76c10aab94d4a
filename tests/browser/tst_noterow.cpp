/*
 * Checks how the browser's note rows are built, sized, named and clicked. The first tests call the
 * pure layout functions (headerElements, layoutNoteRow, leastNoteRowHeight,
 * estimatedNoteRowHeight) on NoteRowInput values built by the helpers in the anonymous namespace.
 * The later tests store notes, open a test::BrowserApp and drive its lists through the model
 * roles, the row delegate and the view's clicks and key presses. Each test starts from an emptied
 * store and ends with the desktop handlers reset. The user is signed in once beforehand, so notes
 * with own ids are the user's own.
 */
#include "BrowserTestSupport.h"
#include "HttpFixture.h"
#include "TestEnv.h"
#include "app/Desktop.h"
#include "app/NoteCommands.h"
#include "app/Router.h"
#include "app/SharedViews.h"
#include "app/Theme.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/Windows.h"
#include "browser/BrowserScreens.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowLayout.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageLists.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/LiveListModel.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/NoteWrites.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QAccessible>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace tsy;
using tsy::test::HttpFixture;

// Registering these types lets QTest::addColumn and QFETCH carry header lists and row types in
// data tables. Without it, the templates for those columns do not compile.
Q_DECLARE_METATYPE(QList<tsy::HeaderElement>)
Q_DECLARE_METATYPE(tsy::ItemNoteType)

namespace
{

using H = HeaderElement;

// Builds the least input a layout needs: row type, note, viewer uid and child count. The other
// extras keep their defaults, so no parent line, links or files appear unless a test adds them.
NoteRowInput input(ItemNoteType type, const Notes &note, int children = 0)
{
    NoteRowInput in;
    in.type = type;
    in.note = note;
    // The viewer is always the test user. Data rows make a note someone else's through its id
    // (test::otherId), not through this uid.
    in.uid = test::ownUid;
    in.extras.childCount = children;
    return in;
}

// A row with a parent line and `links` links (the first without a title),
// `files` attachments and `images` pictures.
NoteRowInput rowWith(ItemNoteType type, const QString &title, const QString &comment, int links, int files,
                     int images)
{
    // An own id keeps the edit controls in the header, so layouts of these rows include them.
    const QString id = test::ownId("n");
    Notes note = test::note(id, title);
    note.comment = comment;
    NoteRowInput in = input(type, note);
    in.extras.parentTitle = QStringLiteral("Parent");
    // With links = 3 this adds example.org/0 untitled, then "Link 1" and "Link 2", each with its
    // index as the last argument. That covers both the untitled and the titled link path.
    for (int i = 0; i < links; ++i)
        in.extras.links << test::link(id, QStringLiteral("https://example.org/%1").arg(i),
                                      i == 0 ? QString() : QStringLiteral("Link %1").arg(i), i);
    for (int i = 0; i < files; ++i)
        in.extras.files << test::file(id, QStringLiteral("doc%1.pdf").arg(i), 1024, i);
    // Pictures get last arguments from 10 upward, so they stay apart from the documents' 0, 1, …
    // as long as a row has fewer than ten documents.
    for (int i = 0; i < images; ++i)
        in.extras.files << test::file(id, QStringLiteral("photo%1.jpg").arg(i), 1024, 10 + i);
    return in;
}

// The columns of a table of rows made by rowWith(), and the row of the
// current test row.
void addRowColumns()
{
    // The order and types must match the values streamed by every table that calls this and the
    // QFETCH calls in fetchedRow(). The type is an int here and is cast back there.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("images");
}
// Callable only from a data-driven test function, because QFETCH reads the current row of the
// running test's table.
NoteRowInput fetchedRow()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, comment);
    QFETCH(int, links);
    QFETCH(int, files);
    QFETCH(int, images);
    return rowWith(ItemNoteType(type), title, comment, links, files, images);
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data supplies the table for X, and
// init/cleanup run around every test.
class TestNoteRow : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    // Qt derives the default QSettings location and standard paths from these names, so the test's
    // settings stay apart from an installed application's.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_noterow"));
        // Signing in first makes test::ownUid the current user, which the ownership and
        // edit-button checks rely on.
        test::signInForTests();
    }
    // Clearing the store before each test ensures index 0 of a list is the note that test stored,
    // not one left over.
    void init() { test::clearStore(); }
    // Resetting the handlers drops any lambda a test installed, such as one capturing a local list
    // by reference, before that list goes out of scope.
    void cleanup() { setDesktopHandlers({}); }

    // Each data row lists exactly the header elements expected, in display order. A pin, a marker
    // or a button in the wrong place fails the comparison.
    void headerShowsWhatTheRowTypeAndNoteAllow_data()
    {
        QTest::addColumn<ItemNoteType>("type");
        QTest::addColumn<QString>("postId");
        QTest::addColumn<qint16>("status");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("firstLevel");
        QTest::addColumn<int>("isPublic");
        QTest::addColumn<int>("children");
        QTest::addColumn<QList<H>>("elements");
        const QString own = test::ownId("n");
        const QString other = test::otherId("n");
        // storagePosition 2 makes the note pinned, so a storage row leads with the pin icon, then
        // the child count for its 3 children.
        QTest::newRow("pinned storage row with children")
            << ItemNoteType::storage << own << PostStatus::active << 2 << "" << 1 << 0 << 3
            << QList<H>{H::pinIcon, H::childCount, H::commentButton, H::editButton};
        // The same pinned note in a search list drops the pin and marks it as being in the storage
        // instead, after the child count.
        QTest::newRow("same note as a search result")
            << ItemNoteType::search << own << PostStatus::active << 2 << "" << 1 << 0 << 3
            << QList<H>{H::childCount, H::storageMarker, H::commentButton, H::editButton};
        // Position 0 but a parent set: even in the storage list the row carries the storage
        // marker.
        QTest::newRow("child linked to the storage, in the storage list")
            << ItemNoteType::storage << own << PostStatus::active << 0 << "p" << 1 << 0 << 0
            << QList<H>{H::storageMarker, H::commentButton, H::editButton};
        // A note with another user's id keeps only the comment button: no edit button and no
        // markers.
        QTest::newRow("another user's note: no edit") << ItemNoteType::storage << other << PostStatus::active << 0 << ""
                                                      << 1 << 0 << 0 << QList<H>{H::commentButton};
        QTest::newRow("public note") << ItemNoteType::storage << own << PostStatus::active << 0 << "" << 1 << 1 << 0
                                     << QList<H>{H::publicMarker, H::commentButton, H::editButton};
        // A binned row swaps comment and edit for delete and move. isOnWorkroomFirstLevel is 0, so
        // only the bin marker shows.
        QTest::newRow("note in the bin") << ItemNoteType::bin << own << PostStatus::inBin << 0 << "" << 0 << 0 << 1
                                         << QList<H>{H::childCount, H::binMarker, H::deleteButton, H::moveButton};
        // The main row of a note window leads with the move button and shows no markers.
        QTest::newRow("main row of a note window")
            << ItemNoteType::note_main << own << PostStatus::active << 0 << "" << 0 << 0 << 0
            << QList<H>{H::moveButton, H::commentButton, H::editButton};
    }
    void headerShowsWhatTheRowTypeAndNoteAllow()
    {
        QFETCH(ItemNoteType, type);
        QFETCH(QString, postId);
        QFETCH(qint16, status);
        QFETCH(int, position);
        QFETCH(QString, parent);
        QFETCH(int, firstLevel);
        QFETCH(int, isPublic);
        QFETCH(int, children);
        QFETCH(QList<H>, elements);
        Notes n = test::note(postId, "Title");
        n.idPostStatus = status;
        n.storagePosition = position;
        n.idParent = parent;
        // The table holds plain ints; the note's flags are filled as qint16.
        n.isOnWorkroomFirstLevel = qint16(firstLevel);
        n.isPublic = qint16(isPublic);
        // QCOMPARE on the lists checks both which elements appear and their order.
        QCOMPARE(headerElements(input(type, n, children)), elements);
    }


    // The header's trailing group keeps every gap: the edit button ends 8
    // points before the card's edge, the comment button 8 before it; the
    // bin row's marker, delete and move buttons stand 16 and 8 apart.
    void headerKeepsItsTrailingGaps()
    {
        const QString id = test::ownId("h");
        // The arguments after the input are the row width and the top and bottom paddings, in the
        // order aRowShowsWhatTheLongerHeadsShow passes them from the model.
        const NoteRowLayout own = layoutNoteRow(input(ItemNoteType::storage, test::note(id, "Title")), 500, 8, 8);
        // Returns the rect of the first header item showing the element. When the element is
        // missing, it returns a null QRect, whose x and width of 0 make the gap comparisons fail
        // instead of crashing.
        auto rectOf = [](const NoteRowLayout &l, H element) {
            for (const NoteRowLayout::HeaderItem &item : l.headerItems)
                if (item.element == element)
                    return item.rect;
            return QRect();
        };
        // x + width is one past the card's last pixel. QRect::right() would be one less, so the
        // 8-point gaps are measured against this.
        const int cardRight = own.card.x() + own.card.width();
        const QRect edit = rectOf(own, H::editButton);
        const QRect comment = rectOf(own, H::commentButton);
        QCOMPARE(edit.x() + edit.width(), cardRight - 8);
        QCOMPARE(comment.x() + comment.width() + 8, edit.x());

        Notes binned = test::note(id, "Title");
        binned.idPostStatus = PostStatus::inBin;
        // Making the binned note public places the public marker between the bin marker and the
        // delete button, so both gap sizes are checked in one row.
        binned.isPublic = 1;
        binned.isOnWorkroomFirstLevel = 0; // no "storage" capsule between them
        const NoteRowLayout bin = layoutNoteRow(input(ItemNoteType::bin, binned), 500, 8, 8);
        const QRect marker = rectOf(bin, H::binMarker);
        const QRect published = rectOf(bin, H::publicMarker);
        const QRect trash = rectOf(bin, H::deleteButton);
        const QRect move = rectOf(bin, H::moveButton);
        // Markers keep 16 points from each other, while the buttons that follow keep 8.
        QCOMPARE(marker.x() + marker.width() + 16, published.x());
        QCOMPARE(published.x() + published.width() + 8, trash.x());
        QCOMPARE(trash.x() + trash.width() + 8, move.x());
        QCOMPARE(move.x() + move.width(), bin.card.x() + bin.card.width() - 8);
    }

    // A row shapes only the start of a long text: the lines equal those of
    // the same text cut just past what they show, the last one elided.
    void longTextsShowTheirFirstLinesOnly_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("lastLineEnd");
        // 80000 copies of a 26-character phrase give about 2.08 million characters in one
        // paragraph, with no line break to end it early.
        const QString words = QStringLiteral("many words of a long text ").repeated(80000); // 2 MB
        QTest::newRow("one long paragraph") << words << QStringLiteral("\u2026");
        // Five one-letter lines fill the five shown lines. Because text follows, the fifth line
        // "e" gets the ellipsis.
        QTest::newRow("short lines, then more")
            << QStringLiteral("a\nb\nc\nd\ne\n") + words << QStringLiteral("e\u2026");
        // A million blanks and a further "z" after "e": the fifth line is still elided, because a
        // word follows the blanks.
        QTest::newRow("a paragraph, blanks, one more word")
            << QStringLiteral("a\nb\nc\nd\ne") + QStringLiteral(" ").repeated(1000000) + QStringLiteral("\nz")
            << QStringLiteral("\u2026");
        // Only blank lines follow "e", so nothing more is shown and the fifth line ends in "e"
        // without an ellipsis.
        QTest::newRow("the text ends in the fifth line")
            << QStringLiteral("a\nb\nc\nd\ne") + QStringLiteral(" \n").repeated(100000) << QStringLiteral("e");
    }
    void longTextsShowTheirFirstLinesOnly()
    {
        QFETCH(QString, comment);
        QFETCH(QString, lastLineEnd);
        Notes n = test::note(test::ownId("l"), "Title");
        n.comment = comment;
        const NoteRowLayout l = layoutNoteRow(input(ItemNoteType::storage, n), 500, 8, 8);
        // The comment is the last text block. textsAreTrimmedAndCutOutsideTheMainRow shows the
        // order private comment, title, comment.
        const QStringList lines = l.texts.last().lines;
        // Outside the main row a comment shows at most five lines, however long it is.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.last().endsWith(lastLineEnd), qPrintable(lines.last()));
        Notes cut = n;
        // The same text cut after 4000 characters, with more words appended, must give the same
        // first four lines. The fifth line is left out because its elision can differ.
        cut.comment = comment.left(4000) + QStringLiteral(" and on");
        // The comparison is skipped when the first 4000 characters contain a double blank, as in
        // the row of a million blanks.
        if (!comment.left(4000).contains(QStringLiteral("  ")))
            QCOMPARE(layoutNoteRow(input(ItemNoteType::storage, cut), 500, 8, 8).texts.last().lines.mid(0, 4),
                     lines.mid(0, 4));
    }

    // A list keeps of its notes' texts only the heads its rows' heights are
    // told from. A row laid out to be shown whose lines need more of a text
    // (narrow or invisible characters, blanks before the words) shows what
    // the texts' longer heads show, and is named after them.
    void aRowShowsWhatTheLongerHeadsShow_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("privateComment");
        // 200 copies of the 26-character phrase give 5200 characters of ordinary prose.
        const QString prose = QStringLiteral("many words of a long text ").repeated(200);
        // Each zero-width joiner is a character that takes no width. A head counted in characters
        // can therefore hold many of them and little visible text.
        const QString joiners = QStringLiteral("\u200D").repeated(1500);
        QTest::newRow("prose") << QStringLiteral("Title") << prose << QString();
        QTest::newRow("a run of i") << QStringLiteral("Title") << QStringLiteral("i").repeated(3000) << QString();
        QTest::newRow("dots, then words") << QStringLiteral("Title") << QStringLiteral(".").repeated(1500) + prose
                                          << QString();
        QTest::newRow("narrow words") << QStringLiteral("Title") << QStringLiteral("il ").repeated(1200) << QString();
        QTest::newRow("zero-width joiners") << QStringLiteral("Title") << QStringLiteral("a") + joiners + prose
                                            << QString();
        QTest::newRow("blanks before the words")
            << QStringLiteral("Title") << QStringLiteral(" ").repeated(1200) + prose << QString();
        QTest::newRow("empty lines before the words")
            << QStringLiteral("Title") << QStringLiteral("\n").repeated(700) + prose << QString();
        // A title of 1500 narrow letters needs more characters per line than the list's head
        // holds.
        QTest::newRow("a narrow title") << QStringLiteral("l").repeated(1500) << prose << QString();
        QTest::newRow("a title of joiners") << QStringLiteral("x") + joiners + QStringLiteral(" named") << prose
                                            << QString();
        QTest::newRow("a narrow private comment")
            << QStringLiteral("Title") << prose << QStringLiteral("i.").repeated(1500);
        // An untitled note is named after its comment, so the row's display title also depends on
        // reading past the head.
        QTest::newRow("untitled, named by a comment of joiners")
            << QString() << QStringLiteral("y") + joiners + QStringLiteral(" and words") << QString();
    }
    void aRowShowsWhatTheLongerHeadsShow()
    {
        QFETCH(QString, title);
        QFETCH(QString, comment);
        QFETCH(QString, privateComment);
        Notes n = test::note(test::ownId("l"), title);
        n.comment = comment;
        n.privateComment = privateComment;
        test::store({n});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        // QTRY_COMPARE spins the event loop until the list has loaded the stored note at row 0.
        QTRY_COMPARE(list->model()->index(0, 0).data(NoteRowsModel::KeyRole).toString(), n.postId);
        const QModelIndex index = list->model()->index(0, 0);
        // The list holds heads, shorter than the longer ones.
        const int head = index.data(NoteRowsModel::TextHeadRole).toInt();
        // TextHeadRole is the number of characters the list keeps of each text. It must be
        // positive and below the longer cut's length, or the test would not tell the two reads
        // apart.
        QVERIFY(head > 0 && head < noteRowLongerTextCut().chars);
        // The model's note carries at most that head of the comment, with one character of slack
        // allowed.
        QVERIFY(index.data(NoteRowsModel::NoteRole).value<Notes>().comment.size() <= head + 1);

        // What the row shows when laid out from the longer heads.
        const auto read = PersistenceController::shared().viewContext().fetch<Notes>(
            Predicate::equals("postId", n.postId), {}, 1, noteRowLongerTextCut());
        QVERIFY(read && read.value().size() == 1);
        NoteRowDelegate *delegate = list->rowDelegate();
        // Starts from the delegate's own input for the row, so type, extras and uid match. Only
        // the note and its head are replaced.
        NoteRowInput longer = delegate->inputFor(index);
        longer.note = read.value().first();
        longer.textHead = 0;
        // Width and paddings come from the delegate and the model's roles, so any difference can
        // only come from the texts read.
        const NoteRowLayout expected = layoutNoteRow(longer, delegate->rowWidth(),
                                                     index.data(NoteRowsModel::TopPaddingRole).toInt(),
                                                     index.data(NoteRowsModel::BottomPaddingRole).toInt());
        const NoteRowLayout shown = delegate->layoutFor(index);
        QCOMPARE(shown.texts.size(), expected.texts.size());
        for (qsizetype i = 0; i < shown.texts.size(); ++i) {
            QCOMPARE(shown.texts.at(i).lines, expected.texts.at(i).lines);
            QCOMPARE(shown.texts.at(i).rect, expected.texts.at(i).rect);
        }
        QCOMPARE(shown.height, expected.height);
        // Both the display title and the start of the accessible text must follow the longer note,
        // not the shorter head.
        QCOMPARE(index.data(Qt::DisplayRole).toString(), noteDisplayTitle(read.value().first()));
        QVERIFY(index.data(Qt::AccessibleTextRole).toString().startsWith(noteDisplayTitle(read.value().first())));
    }

    // A row laid out from its texts' longer heads shows a change of what
    // follows the head its list keeps (a private comment, whose save leaves
    // the note's other attributes as they were).
    void aRowShowsAChangePastTheHeadItKeeps()
    {
        // 500 narrow letters before the words, so the changed words lie past the list's head, as
        // the next check confirms.
        const QString narrow = QStringLiteral("i").repeated(500);
        Notes n = test::note(test::ownId("h"), "Title");
        n.privateComment = narrow + QStringLiteral(" first words");
        test::store({n});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_COMPARE(list->model()->index(0, 0).data(NoteRowsModel::KeyRole).toString(), n.postId);
        QVERIFY(narrow.size() > list->model()->index(0, 0).data(NoteRowsModel::TextHeadRole).toInt());
        // The private comment is the first text block. Joining its lines with '|' keeps line
        // breaks visible in the comparison.
        const auto shownPrivateComment = [list] {
            return list->rowDelegate()->layoutFor(list->model()->index(0, 0)).texts.first().lines.join(u'|');
        };
        const QString before = shownPrivateComment();
        QVERIFY2(before.contains(QStringLiteral("first")), qPrintable(before));
        // Saves through the UI write path. Only the private comment changes, so the row must
        // reread it to show the change.
        savePrivateCommentFromUi(PersistenceController::shared(), n.postId, narrow + QStringLiteral(" other words"));
        QTRY_VERIFY2(shownPrivateComment().contains(QStringLiteral("other")), qPrintable(shownPrivateComment()));
        // Apart from the changed word, the shown lines are identical. The layout follows the new
        // text without shifting anything else.
        QCOMPARE(shownPrivateComment(), QString(before).replace(QStringLiteral("first"), QStringLiteral("other")));
    }

    // Every control a row shows has a name a screen reader says, reached
    // with the arrow keys; the rows say their title and state.
    void rowsAndTheirControlsHaveAccessibleNames()
    {
        const QString id = test::ownId("a");
        Notes pinned = test::note(id, "Pinned and public", 300);
        pinned.storagePosition = 1;
        pinned.isPublic = 1;
        Notes child = test::note(test::ownId("c"), "Child", 100);
        child.idParent = id;
        child.isOnWorkroomFirstLevel = 0;
        // Stores a pinned, public note with one child, one titled link and one PDF attachment. The
        // row thus has every kind of control to name.
        test::store({pinned, child}, {test::link(id, "https://www.example.org/page", "Example", 1)},
                    {test::file(id, "report.pdf", 2048, 1)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        // The row's accessible text lists, in order, the title, pinned, public and the counts of
        // children, links and attachments, each in the singular for one.
        QTRY_COMPARE(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                     QStringLiteral("Pinned and public, pinned, public, 1 child note, 1 link, 1 attachment"));

        // The window's tree: every focusable control and every row is named.
        QStringList unnamed;
        // Depth is capped at 30 so a very deep or looping tree cannot recurse without end. A node
        // counts as a control if it is focusable or a list item, cell or button.
        std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
            if (!node || depth > 30)
                return;
            const QAccessible::Role role = node->role();
            const bool control = node->state().focusable || role == QAccessible::ListItem ||
                                 role == QAccessible::Cell || role == QAccessible::Button;
            // Invisible nodes are allowed to be nameless. For the others, the object name and
            // numeric role are recorded so a failure shows which node it was.
            if (control && node->state().invisible == false && node->text(QAccessible::Name).isEmpty())
                unnamed << QStringLiteral("%1 (role %2)").arg(node->object() ? node->object()->objectName() : QString()).arg(int(role));
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(f.window), 0);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));

        // The keyboard walks the row's controls, each named as it is reached.
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QStringList heard;
        // Each Right press moves to the next control, and the list's accessible description
        // reports the one reached. Five presses visit comment, edit, link, attachment and finally
        // opening the note.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(list, Qt::Key_Right);
            heard << list->accessibleDescription();
        }
        QCOMPARE(heard, (QStringList{QStringLiteral("Note Comment"), QStringLiteral("Edit Note"),
                                     QStringLiteral("Link: Example, example.org"),
                                     QStringLiteral("Attachments: report.pdf"), QStringLiteral("Open note")}));
    }

    // links and files describe the input. The rest is expected: the number of link rows, the links
    // summary badge, the file named in the attachments summary, its badge, and whether an image
    // strip shows.
    void linksAndAttachmentsAreShownInFullOrSummed_data()
    {
        QTest::addColumn<ItemNoteType>("type");
        QTest::addColumn<int>("links");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("linkRows");
        QTest::addColumn<QString>("linksBadge"); // "" without a links summary
        QTest::addColumn<QString>("fileName");   // "" without an attachments summary
        QTest::addColumn<QString>("filesBadge");
        QTest::addColumn<bool>("strip");
        // One link gets its own row. Two are folded into a summary showing the newest, with "+1"
        // for the other.
        QTest::newRow("one link is a link row") << ItemNoteType::storage << 1 << QStringList{} << 1 << ""
                                                << ""
                                                << "" << false;
        QTest::newRow("two links are summed up") << ItemNoteType::storage << 2 << QStringList{} << 0 << "+1"
                                                 << ""
                                                 << "" << false;
        // The main row of a note window gives every link its own row and never sums them.
        QTest::newRow("the main row lists every link") << ItemNoteType::note_main << 3 << QStringList{} << 3 << ""
                                                       << ""
                                                       << "" << false;
        // SHOT.PNG counts as a picture despite upper case, so it goes to the strip. The summary
        // names the newest of the two other files, b.txt, with "+1" for a.pdf.
        QTest::newRow("a PNG picture and two files")
            << ItemNoteType::search << 0 << QStringList{"a.pdf", "SHOT.PNG", "b.txt"} << 0 << ""
            << "b.txt"
            << "+1" << true;
        // With only pictures, the strip shows them all and there is no attachments summary.
        QTest::newRow("pictures only") << ItemNoteType::storage << 0 << QStringList{"a.jpeg", "b.bmp"} << 0 << ""
                                       << ""
                                       << "" << true;
        // Only the last extension decides: a name ending in .txt is a file, even with .png inside
        // it.
        QTest::newRow("a picture-like name is not a picture")
            << ItemNoteType::storage << 0 << QStringList{"notes.png.txt"} << 0 << ""
            << "notes.png.txt"
            << "" << false;
    }
    void linksAndAttachmentsAreShownInFullOrSummed()
    {
        QFETCH(ItemNoteType, type);
        QFETCH(int, links);
        QFETCH(QStringList, files);
        QFETCH(int, linkRows);
        QFETCH(QString, linksBadge);
        QFETCH(QString, fileName);
        QFETCH(QString, filesBadge);
        QFETCH(bool, strip);
        const QString id = test::ownId("n");
        NoteRowInput in = input(type, test::note(id, "Title"));
        // Newest first, as the store gives them.
        for (int i = links; i >= 1; --i)
            in.extras.links << test::link(id, QStringLiteral("https://www.example.org/%1").arg(i), QString(), i);
        for (int i = int(files.size()) - 1; i >= 0; --i)
            in.extras.files << test::file(id, files.at(i), 1024 * (i + 1), i);
        const NoteRowLayout l = layoutNoteRow(in, 500, 8, 8);
        QCOMPARE(l.linkRows.size(), linkRows);
        QCOMPARE(l.linksSummaryBadge, linksBadge);
        if (!linksBadge.isEmpty()) {
            QCOMPARE(l.linksSummaryTitle, QStringLiteral("https://www.example.org/%1").arg(links)); // newest
            QCOMPARE(l.linksSummaryHost, QStringLiteral("example.org"));
        }
        QCOMPARE(l.filesSummaryName, fileName);
        QCOMPARE(l.filesSummaryBadge, filesBadge);
        QCOMPARE(!l.imageStrip.isEmpty(), strip);
        // A summary's parts lie in its line, in reading order, apart: the
        // icon, the texts (the link's host under its title, the file's size
        // after its name), the badge.
        const auto inOrder = [](const QRect &line, const NoteRowLayout::SummaryParts &parts, bool hostUnder) {
            const QRect end =
                parts.badge.isEmpty() ? QRect(line.right() + 1, line.top(), 0, line.height()) : parts.badge;
            return line.contains(parts.icon) && line.contains(parts.first) && line.contains(parts.second) &&
                   (parts.badge.isEmpty() || line.contains(parts.badge)) && parts.icon.right() < parts.first.left() &&
                   (hostUnder ? parts.first.bottom() < parts.second.top() && parts.second.right() < end.left()
                              : parts.first.right() < parts.second.left()) &&
                   parts.first.right() < end.left() && parts.second.right() < end.left();
        };
        if (!l.linksSummary.isEmpty())
            QVERIFY(inOrder(l.linksSummary, l.linksSummaryParts, true));
        if (!l.filesSummary.isEmpty())
            QVERIFY(inOrder(l.filesSummary, l.filesSummaryParts, false));
    }

    // A link row shows the site's icon from the favicon service once it has
    // come (asked once per site), the "link" symbol until then.
    void linkRowShowsTheSiteIconOnceItCame()
    {
        // Every request is answered with a dark-green PNG, so dark-green pixels in the row can
        // only come from a fetched icon.
        HttpFixture server([](const QString &) {
            return HttpFixture::Response{200, "image/png", HttpFixture::png(Qt::darkGreen)};
        });
        // Points the favicon service setting at the local fixture. The trailing slash lets the
        // service path be appended directly.
        writeSetting(keyFaviconServiceUrl, server.baseUrl() + QStringLiteral("/"));
        const QString id = test::ownId("n");
        test::store({test::note(id, "Title")},
                    {test::link(id, QStringLiteral("https://docs.example.com/a"), QStringLiteral("Docs"), 1)});
        test::BrowserApp f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window));
        NoteListView *list = f.screen->storageList();
        // The row's rect is taken once. Both grabs compare the same area of the viewport, pixel by
        // pixel, against the exact colour.
        const QRect row = list->visualRect(list->model()->index(0, 0));
        const auto rowHasIcon = [&] {
            const QImage image = list->viewport()->grab(row).toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == QColor(Qt::darkGreen))
                        return true;
            return false;
        };
        // Checked before the event loop has run for the reply, so the row still shows the link
        // symbol. QTRY_VERIFY then waits for the icon.
        QVERIFY(!rowHasIcon());
        QTRY_VERIFY(rowHasIcon());
        // Exactly one request was made for the registrable domain, example.com rather than
        // docs.example.com, at size 64.
        QCOMPARE(server.targets(), QStringList{QStringLiteral("/s2/favicons?sz=64&domain=example.com")});
    }

    // Emoji of a note's texts, the "⚠️" that marks a comment among them, are
    // drawn in colour in its row (the face and the sign are yellow), in both
    // schemes.
    void rowDrawsEmojiInColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void rowDrawsEmojiInColour()
    {
        QFETCH(bool, dark);
        Notes plain = test::note(test::ownId("p"), "Trip, no pictures", 2000);
        Notes marked = test::note(test::ownId("e"), "Trip \U0001F600", 1000);
        marked.privateComment = QStringLiteral("\u26A0\uFE0F check the tickets");
        test::store({plain, marked});
        test::BrowserApp f;
        // The scheme is switched after the app exists, so the open windows must repaint in it. The
        // scope guard restores light even when a check returns early.
        setCurrentColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        const auto lightAgain = qScopeGuard([] { setCurrentColorScheme(ColorScheme::light); });
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window));
        NoteListView *list = f.screen->storageList();
        // Rows are found by the start of their accessible text, so the test does not depend on the
        // list's order.
        const auto rowOf = [&](const QString &title) {
            for (int row = 0; row < list->model()->rowCount(); ++row)
                if (list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString().startsWith(title))
                    return row;
            return -1;
        };
        QTRY_VERIFY(rowOf(marked.title) >= 0 && rowOf(plain.title) >= 0);
        const auto yellowIn = [&](int row) {
            const QImage image = list->viewport()->grab(list->visualRect(list->model()->index(row, 0))).toImage();
            int yellow = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Counts strongly yellow pixels: high red, fairly high green, low blue.
                    yellow += c.red() > 180 && c.green() > 140 && c.blue() < 90 ? 1 : 0;
                }
            return yellow;
        };
        // The plain row must have none, which shows the theme itself draws no such yellow. The
        // marked row must have more than 40, which only the coloured emoji can supply.
        QCOMPARE(yellowIn(rowOf(plain.title)), 0);
        const int yellow = yellowIn(rowOf(marked.title));
        QVERIFY2(yellow > 40, qPrintable(QString::number(yellow)));
    }

    // With the viewer's strip shown over it, the row leaves the strip all the
    // room it takes for its number of pictures, so no tile is cut.
    void imageStripGetsItsWholeHeight_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("height");
        // Expected strip heights for each picture count. The card must also reach at least the
        // strip's bottom, so no tile is cut off.
        QTest::newRow("one") << 1 << 248;
        QTest::newRow("two") << 2 << 208;
        QTest::newRow("four") << 4 << 368;
        QTest::newRow("seven") << 7 << 370;
    }
    void imageStripGetsItsWholeHeight()
    {
        QFETCH(int, images);
        QFETCH(int, height);
        const QString id = test::ownId("n");
        NoteRowInput in = input(ItemNoteType::note_main, test::note(id, "Title"));
        // Tells the layout that the viewer's strip is shown over this row, so it must reserve the
        // strip's full height.
        in.hasImageStrip = true;
        for (int i = 0; i < images; ++i)
            in.extras.files << test::file(id, QStringLiteral("photo%1.jpg").arg(i), 1024, i);
        const NoteRowLayout l = layoutNoteRow(in, 500, 8, 8);
        QCOMPARE(l.imageStrip.height(), height);
        QVERIFY(l.card.bottom() >= l.imageStrip.bottom());
    }

    // The least height a row is told to have, before it is laid out, is
    // never more than it has laid out at any width: a list counting on it
    // to know that its rows overflow it is never wrong.
    void aRowIsNeverLowerThanItsLeastHeight_data()
    {
        addRowColumns();
        // About 2100 characters of ordinary words, long enough to wrap at every tested width.
        const QString longText = QStringLiteral("a river of northern stones, quietly walking the map ").repeated(40);
        QTest::newRow("a title") << int(ItemNoteType::storage) << "Title" << "" << 0 << 0 << 0;
        QTest::newRow("long texts") << int(ItemNoteType::storage) << longText << longText << 0 << 0 << 0;
        QTest::newRow("blank texts") << int(ItemNoteType::storage) << "   " << " \n\n " << 0 << 0 << 0;
        QTest::newRow("a link, files and a picture") << int(ItemNoteType::storage) << "T" << longText << 1 << 2 << 1;
        QTest::newRow("links summed") << int(ItemNoteType::search) << "" << "c" << 3 << 0 << 0;
        QTest::newRow("a main row, whole") << int(ItemNoteType::note_main) << longText << longText << 2 << 1 << 3;
    }
    void aRowIsNeverLowerThanItsLeastHeight()
    {
        const NoteRowInput in = fetchedRow();
        // The least height takes no width. It must stay at or below the laid-out height at every
        // width from 120 to 2000.
        const int least = leastNoteRowHeight(in, 8, 8);
        for (const int width : {120, 300, 500, 616, 900, 2000})
            QVERIFY2(layoutNoteRow(in, width, 8, 8).height >= least, qPrintable(QString::number(width)));
    }

    // A row a list has not shown yet is given a height told from its texts'
    // lengths, without shaping them. Where every text takes one line, that
    // is the height it has once laid out: every block is counted as laid out.
    void anEstimateOfOneLineTextsIsTheLaidOutHeight_data()
    {
        addRowColumns();
        QTest::newRow("a title") << int(ItemNoteType::storage) << "Title" << "" << 0 << 0 << 0;
        QTest::newRow("title and comment, a link") << int(ItemNoteType::storage) << "T" << "Comment" << 1 << 0 << 0;
        QTest::newRow("links summed, files") << int(ItemNoteType::search) << "" << "c" << 3 << 2 << 0;
        QTest::newRow("links summed, no files") << int(ItemNoteType::storage) << "T" << "c" << 2 << 0 << 0;
        QTest::newRow("a file and pictures") << int(ItemNoteType::bin) << "T" << "c" << 0 << 1 << 2;
        QTest::newRow("a main row, each link a row") << int(ItemNoteType::note_main) << "T" << "c" << 3 << 1 << 3;
        // An attached row shows no parent line (see parentLineShowsTheParentOutsideChildLists), so
        // the estimate must leave it out too.
        QTest::newRow("an attached row, no parent line") << int(ItemNoteType::note_attached) << "T" << "" << 1 << 0 << 0;
    }
    void anEstimateOfOneLineTextsIsTheLaidOutHeight()
    {
        const NoteRowInput in = fetchedRow();
        // Paddings 8 and 16 are passed to both functions the same way. Estimate and layout must
        // agree exactly at each width.
        for (const int width : {300, 500, 900})
            QCOMPARE(estimatedNoteRowHeight(in, width, 8, 16), layoutNoteRow(in, width, 8, 16).height);
    }

    // An estimate grows with a text's length, up to the lines a row shows.
    void anEstimateGrowsWithTheTextUpToTheShownLines()
    {
        const QString word = QStringLiteral("word ");
        const auto estimate = [&](int words) {
            // An untitled row whose comment is `words` copies of "word " and nothing else.
            return estimatedNoteRowHeight(rowWith(ItemNoteType::storage, QString(), word.repeated(words), 0, 0, 0),
                                          500, 8, 8);
        };
        QVERIFY(estimate(1) < estimate(100));
        QCOMPARE(estimate(1000), estimate(100000)); // five lines of a comment at most
        const NoteRowInput longest = rowWith(ItemNoteType::storage, QString(), word.repeated(1000), 0, 0, 0);
        // Because both estimate and layout stop at five comment lines, the capped estimate equals
        // the laid-out height of a long comment.
        QCOMPARE(estimate(1000), layoutNoteRow(longest, 500, 8, 8).height);
    }

    void textsAreTrimmedAndCutOutsideTheMainRow()
    {
        Notes n = test::note(test::ownId("n"), "  Title  ");
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("line %1").arg(i);
        // Two leading empty lines, twelve numbered lines, then a line holding one blank, to show
        // that trimming works at both ends.
        n.comment = QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n ");
        n.privateComment = QStringLiteral("   "); // blanks still count as a text
        const NoteRowLayout storage = layoutNoteRow(input(ItemNoteType::storage, n), 500, 8, 8);
        // Three blocks in order: the blank private comment with no lines, the title trimmed of its
        // blanks, then the comment.
        QCOMPARE(storage.texts.size(), 3);
        QVERIFY(storage.texts.at(0).role == TextRole::privateComment);
        QVERIFY(storage.texts.at(0).lines.isEmpty());
        QCOMPARE(storage.texts.at(1).lines, QStringList{QStringLiteral("Title")});
        const QStringList shown = storage.texts.at(2).lines;
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.first(), QStringLiteral("line 0"));
        QVERIFY2(shown.last().startsWith(QStringLiteral("line 4")) && shown.last().endsWith(QChar(0x2026)),
                 qPrintable(shown.last()));
        const NoteRowLayout main = layoutNoteRow(input(ItemNoteType::note_main, n), 500, 8, 8);
        // The main row shows all twelve lines and so comes out taller than the storage row.
        QCOMPARE(main.texts.at(2).lines.size(), 12);
        QVERIFY(main.height > storage.height);
    }

    void parentLineShowsTheParentOutsideChildLists()
    {
        Notes n = test::note(test::ownId("c"), "Child");
        n.idParent = test::ownId("p");
        NoteRowInput in = input(ItemNoteType::storage, n);
        // Only the first non-empty line of the parent title is shown, trimmed. The later lines are
        // dropped.
        in.extras.parentTitle = QStringLiteral("\n Parent\n\n\nsecond line ");
        NoteRowLayout l = layoutNoteRow(in, 500, 8, 8);
        QCOMPARE(l.parentText, QStringList{QStringLiteral("Parent")});
        // The parent line's centre hits the parentLine control with index 0.
        QCOMPARE(l.hitAt(l.parentLine.center()), (RowHit{RowControl::parentLine, 0}));
        // The same note in a child list shows no parent line. A search row without a parent title
        // shows none either.
        in.type = ItemNoteType::note_attached;
        QVERIFY(layoutNoteRow(in, 500, 8, 8).parentLine.isEmpty());
        in.type = ItemNoteType::search;
        in.extras.parentTitle.clear();
        QVERIFY(layoutNoteRow(in, 500, 8, 8).parentLine.isEmpty());

        // The parent title the list reads for a row: "..." for a parent without texts.
        Notes parent = test::note(test::ownId("p"), QString());
        // A parent with an empty title and no other texts is read back through the same request
        // the list uses for parent titles.
        test::store({parent, n});
        QCOMPARE(
            firstNoteTitle(noteFetchRequest(n.idParent).fetch(PersistenceController::shared().viewContext()).value()),
            QStringLiteral("..."));
    }

    void linkRowsOpenOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        // Only http and https URLs are handed to the desktop. Script, file, custom-scheme URLs and
        // plain text are not.
        QTest::newRow("https") << "https://example.org/page?q=1" << true;
        QTest::newRow("http") << "http://example.org" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "tsy://open?id=abc" << false;
        QTest::newRow("not a url") << "just some text" << false;
    }
    void linkRowsOpenOnlyWebLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QList<QUrl> handed;
        // The first handler receives each URL the app asks the desktop to open. The test captures
        // these instead of launching a browser.
        setDesktopHandlers({[&handed](const QUrl &u) { handed << u; }, {}});
        const QString id = test::ownId("l");
        test::store({test::note(id, "With a link")}, {test::link(id, url, "The link", 1)});
        test::BrowserApp f;
        // Found by object name, the same list that f.screen->storageList() returns elsewhere.
        NoteListView *list = f.screen->findChild<NoteListView *>(QStringLiteral("storageList"));
        const QModelIndex index = list->model()->index(0, 0);
        // The rect of the first link row's control. An empty rect would mean the row laid out no
        // link row.
        const QRect rect = list->controlRect(index, {RowControl::linkRow, 0});
        QVERIFY(!rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(handed.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(handed.first(), QUrl(url));
        // The router stays empty, so the click did not also open the note, whether or not the link
        // was opened.
        QVERIFY(f.window->rootView()->router()->isEmpty()); // the click was the link's, not the note's
    }

    void hooksShowANoteRowAndItsLiveChildren()
    {
        const QString parentId = test::ownId("p");
        Notes older = test::note(test::ownId("c1"), "Older child", 100);
        older.idParent = parentId;
        test::store({test::note(parentId, "Parent", 500), older});
        test::BrowserApp f;
        ScreenFactories screens;
        ScreenHooks hooks;
        // Installs the browser's screen factories and hooks. The hooks then build a note row and a
        // child list for the parent.
        installBrowserScreens(screens, hooks);
        const WindowEnv env = f.window->rootView()->env();
        auto *row = qobject_cast<NoteListView *>(hooks.noteRow(parentId, ItemNoteType::note_main, env, nullptr));
        auto *children = qobject_cast<NoteListView *>(hooks.childNotesList(parentId, env, nullptr));
        QVERIFY(row && children);
        // The hooks return widgets without a parent. Giving them an owner destroyed at scope exit
        // frees them after the test.
        std::unique_ptr<QWidget> owner(new QWidget);
        row->setParent(owner.get());
        children->setParent(owner.get());
        owner->resize(500, 600);
        owner->show();
        QCOMPARE(row->type(), ItemNoteType::note_main);
        QCOMPARE(row->model()->rowCount(), 1);
        QCOMPARE(children->type(), ItemNoteType::note_attached);
        QCOMPARE(children->model()->rowCount(), 1);
        const int oneChildHeight = children->height();
        // A list of one child is over 40 points high, which shows the list sizes itself to its
        // rows.
        QVERIFY(oneChildHeight > 40);

        Notes newer = test::note(test::ownId("c2"), "Newer child", 900);
        newer.idParent = parentId;
        // Storing a child after the list is open must reach it live. The newer child is expected
        // at the top.
        test::store({newer});
        QTRY_COMPARE(children->model()->rowCount(), 2);
        QCOMPARE(children->model()->index(0, 0).data(NoteRowsModel::KeyRole).toString(), newer.postId);
        QTRY_VERIFY(children->height() > oneChildHeight); // the list grows with its rows
        // The main row shows its child count.
        QTRY_COMPARE(row->rowDelegate()->layoutFor(row->model()->index(0, 0)).headerItems.value(0).text,
                     QStringLiteral("2"));
    }

    // A note window over a note with many children reads the first of them
    // and lays out only the rows in sight; the rest are read and laid out as
    // the window scrolls on to them.
    void aNoteWindowReadsAndLaysOutItsChildrenAsTheyComeIntoSight()
    {
        const QString parentId = test::ownId("p");
        // 700 children, each with a title long enough to wrap, so the rows' real heights differ
        // from any estimate.
        constexpr int count = 700;
        QList<Notes> notes{test::note(parentId, "Parent", 100000)};
        for (int i = 0; i < count; ++i) {
            Notes child =
                test::note(test::ownId(QStringLiteral("c%1").arg(i)),
                           QStringLiteral("Child %1 with a title long enough to wrap in the list").arg(i), 50000 - i);
            child.idParent = parentId;
            child.isOnWorkroomFirstLevel = 0;
            notes << child;
        }
        test::store(notes);
        test::BrowserApp f;
        ScreenFactories screens;
        ScreenHooks hooks;
        installBrowserScreens(screens, hooks);
        // In a scrolling page, as a note window shows it.
        auto *children =
            qobject_cast<NoteListView *>(hooks.childNotesList(parentId, f.window->rootView()->env(), nullptr));
        QVERIFY(children);
        // A scroll area around a label and the list. The page scrolls, not the list, as in a note
        // window.
        QScrollArea page;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Parent")));
        column->addWidget(children);
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(500, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QAbstractItemModel *model = children->model();
        // Counts the rows for which the delegate has a layout.
        const auto laidOut = [children, model] {
            int rows = 0;
            for (int row = 0; row < model->rowCount(); ++row)
                rows +=
                    children->rowDelegate()->isLaidOut(model->index(row, 0).data(NoteRowsModel::KeyRole).toString());
            return rows;
        };
        // The rows in sight of a window 800 high: a few dozen at most.
        QTRY_VERIFY(laidOut() > 0);
        // The model has not yet read all 700 children, and only a few dozen rows are laid out.
        QVERIFY2(model->rowCount() < count, qPrintable(QString::number(model->rowCount())));
        QVERIFY2(laidOut() < 60, qPrintable(QString::number(laidOut())));
        // Scrolled on to the end as a user does: every child comes.
        QScrollBar *bar = page.verticalScrollBar();
        // Each retry scrolls to the bar's current maximum, which grows as rows arrive, then checks
        // whether all children are read. The wait is up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((bar->setValue(bar->maximum()), model->rowCount() == count), 20000);
        QCOMPARE(model->index(count - 1, 0).data(NoteRowsModel::KeyRole).toString(),
                 test::ownId(QStringLiteral("c%1").arg(count - 1)));
        // The rows in sight at the end have their own heights; most others were never laid out.
        QTRY_VERIFY((bar->setValue(bar->maximum()),
                     children->rowDelegate()->isLaidOut(test::ownId(QStringLiteral("c%1").arg(count - 1)))));
        // Fewer than half of the 700 rows were ever laid out, so rows passed over while scrolling
        // were not laid out.
        QVERIFY2(laidOut() < count / 2, qPrintable(QString::number(laidOut())));
    }

    void binRowDeletesForeverOnlyAfterConfirmation_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Confirm") << true;
        QTest::newRow("Cancel") << false;
    }
    void binRowDeletesForeverOnlyAfterConfirmation()
    {
        QFETCH(bool, confirm);
        const QString id = test::ownId("b");
        Notes binned = test::note(id, "Binned", 100);
        binned.idPostStatus = PostStatus::inBin;
        binned.isOnWorkroomFirstLevel = 0;
        test::store({binned}, {test::link(id, "https://example.org", "x", 1)});
        test::SyncTags sync;
        test::BrowserApp f;
        // A bin list in the storage window's place.
        auto *rows = new LiveListModel(PersistenceController::shared(), LiveQuery<Notes>().inKeyOrder());
        rows->setKeys({binned.postId});
        auto *model =
            new NoteRowsModel(PersistenceController::shared(), SettingsNotifier::shared(), {rows}, false, f.window);
        auto *list = new NoteListView(model, ItemNoteType::bin, f.window->rootView()->env(), f.window);
        f.window->setCentralWidget(list);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window));
        // The spy on the window's toasts lets the end of the test check that neither choice raised
        // a toast.
        QSignalSpy toast(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        const QRect trash = list->controlRect(model->index(0, 0), {RowControl::deleteButton, 0});
        QVERIFY(!trash.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, trash.center());
        // The click has returned with the question open: nothing is deleted yet.
        QPointer<QMessageBox> box = f.window->findChild<QMessageBox *>(QStringLiteral("confirmDeleteForever"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Confirm Deletion Forever?"));
        // While the question is open, the note is still readable.
        QVERIFY(getNoteDataFromUi(PersistenceController::shared(), id));
        // Picks the button by its text, so the same loop serves both data rows.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == (confirm ? QStringLiteral("Confirm") : QStringLiteral("Cancel")))
                button->click();
        QTRY_VERIFY(!box);
        if (confirm) {
            // Written on the background context; the sync follows the write.
            QTRY_COMPARE(sync.tags(), QStringList{QStringLiteral("confirm_remove")});
            QVERIFY(!getNoteDataFromUi(PersistenceController::shared(), id));
            QVERIFY(getNotesLinksFromUi(PersistenceController::shared(), id).isEmpty());
        } else {
            QVERIFY(getNoteDataFromUi(PersistenceController::shared(), id));
            QVERIFY(sync.tags().isEmpty());
        }
        // Neither confirming nor cancelling raises a toast.
        QCOMPARE(toast.count(), 0);
    }
};

// TestNoteRow is declared with Q_OBJECT in this .cpp, so its moc output is included at the end of
// the file.
TSY_TEST_MAIN(TestNoteRow)
#include "tst_noterow.moc"
