#include "BrowserTestSupport.h"
#include "DrawnContrast.h"
#include "DrawnEmoji.h"
#include "TestEnv.h"
#include "app/Theme.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/Windows.h"
#include "browser/ParentPickerView.h"
#include "browser/SelectParentNoteSheet.h"
#include "browser/ViewModelParentSearch.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <algorithm>

using namespace tsy;

namespace
{

QStringList rowTitles(const SelectParentNoteSheet &sheet)
{
    QStringList titles;
    const QAbstractItemModel *rows = sheet.list()->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex row = rows->index(i, 0);
        titles << (row.data(ViewModelParentSearch::StorageRole).toBool()
                       ? QStringLiteral("[Storage]")
                       : row.data(ViewModelParentSearch::TitleRole).toString());
    }
    return titles;
}

QModelIndex rowAt(const SelectParentNoteSheet &sheet, int row)
{
    return sheet.list()->model()->index(row, 0);
}

bool isStorage(const SelectParentNoteSheet &sheet, int row)
{
    return rowAt(sheet, row).data(ViewModelParentSearch::StorageRole).toBool();
}

int rowCount(const SelectParentNoteSheet &sheet)
{
    return sheet.list()->model()->rowCount();
}

// Clicks the middle of a row as a user does.
void clickRow(const SelectParentNoteSheet &sheet, int row)
{
    ParentPickerView *list = sheet.list();
    list->scrollTo(rowAt(sheet, row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rowAt(sheet, row)).center());
}

// The row that has the keyboard: -1 when the list has not.
int focusedRow(const SelectParentNoteSheet &sheet)
{
    return QApplication::focusWidget() == sheet.list() ? sheet.list()->currentIndex().row() : -1;
}

// Parent P with the moved note M under it, M's own child C, a first-level
// note F, a first-level note of another user, and a note without texts.
void seedTree()
{
    Notes m = test::note(test::ownId("m"), "Moved note", 500);
    m.idParent = test::ownId("p");
    m.isOnWorkroomFirstLevel = 0;
    Notes c = test::note(test::ownId("c"), "Child of moved", 400);
    c.idParent = m.postId;
    Notes blank = test::note(test::ownId("blank"), QString(), 50);
    test::store({test::note(test::ownId("p"), "Present parent", 300), m, c,
                 test::note(test::ownId("f"), "First level", 200), test::note(test::otherId("o"), "Not mine", 900),
                 blank});
}

} // namespace

class TestMovePicker : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_movepicker"));
        test::signInForTests();
    }
    void init() { test::clearStore(); }

    void offersOwnNotesButNeverTheNoteItsParentOrItsSubtree()
    {
        seedTree();
        test::BrowserApp f;
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        // Nothing typed: "Storage", then own first-level notes with a text.
        QTRY_COMPARE(rowTitles(sheet), (QStringList{"[Storage]", "First level"}));
        QTRY_VERIFY(sheet.searchField()->hasFocus());

        // Typing hides "Storage"; the descendant is never offered, whatever the text.
        QTest::keyClicks(sheet.searchField(), QStringLiteral("child"));
        QVERIFY(sheet.clearButton()->isVisible());
        QTRY_COMPARE(rowTitles(sheet), QStringList{});
        sheet.clearButton()->click();
        QTRY_COMPARE(rowTitles(sheet), (QStringList{"[Storage]", "First level"}));
        QVERIFY(!sheet.clearButton()->isVisible());
        QTest::keyClicks(sheet.searchField(), QStringLiteral("not"));
        QTRY_COMPARE(rowTitles(sheet), QStringList{}); // another user's note never shows
    }

    void storageRowShowsUnlessTheNoteIsAlreadyOnTheStorage_data()
    {
        QTest::addColumn<QString>("parentId");
        QTest::addColumn<int>("firstLevel");
        QTest::addColumn<bool>("shown");
        QTest::newRow("child note") << test::ownId("p") << 0 << true;
        QTest::newRow("child linked to the storage") << test::ownId("p") << 1 << true;
        QTest::newRow("first-level note without parent") << QString() << 1 << false;
        QTest::newRow("top-level note off the storage") << QString() << 0 << true;
    }
    void storageRowShowsUnlessTheNoteIsAlreadyOnTheStorage()
    {
        QFETCH(QString, parentId);
        QFETCH(int, firstLevel);
        QFETCH(bool, shown);
        seedTree();
        test::BrowserApp f;
        SelectParentNoteSheet sheet(test::ownId("m"), parentId, qint16(firstLevel), f.window->rootView()->env(),
                                    f.window);
        sheet.show();
        QTRY_VERIFY(rowCount(sheet) > 0);
        QCOMPARE(sheet.storageRowShown(), shown);
        QCOMPARE(isStorage(sheet, 0), shown);
    }

    void choosingStorageMakesAFirstLevelNoteWithoutToast()
    {
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        QSignalSpy toast(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(rowCount(sheet) > 0);
        QTRY_VERIFY(sheet.list()->isVisible());
        clickRow(sheet, 0);
        QVERIFY(!sheet.isVisible());
        // (the write may land after the sheet closed, when the store's lock was busy)
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->isOnWorkroomFirstLevel,
                     qint16(1));
        const Notes moved = *getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"));
        QCOMPARE(moved.idParent, QString());
        QCOMPARE(sync.tags(), QStringList{QStringLiteral("select_parent_storage")});
        QCOMPARE(toast.count(), 0);
    }

    void choosingANoteMovesUnderItAndSaysSo()
    {
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTest::keyClicks(sheet.searchField(), QStringLiteral("first"));
        QTRY_COMPARE(rowTitles(sheet), QStringList{QStringLiteral("First level")});
        // From the keyboard: Tab to the row, Space to choose it.
        QTRY_VERIFY(sheet.searchField()->hasFocus());
        QTest::keyClick(sheet.searchField(), Qt::Key_Tab);
        QCOMPARE(focusedRow(sheet), 0);
        QTest::keyClick(sheet.list(), Qt::Key_Space);
        QVERIFY(!sheet.isVisible());
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("f"));
        QCOMPARE(sync.tags(), QStringList{QStringLiteral("select_parent")});
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().value<WindowToast>(),
                 WindowToast::noteMovedToAnotherNote(QStringLiteral("Moved note"), QStringLiteral("First level"),
                                                     test::ownId("f")));
    }

    // Return on a focused row chooses it; Return in the field chooses the
    // first match of a typed search and, with nothing typed, only reaches the
    // first row; Down and Up move between rows; Tab goes through the rows to "Close".
    void keysChooseTheFocusedRow()
    {
        seedTree();
        test::BrowserApp f;
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(sheet.searchField()->hasFocus());
        QTRY_COMPARE(rowTitles(sheet), (QStringList{"[Storage]", "First level"}));
        QTRY_VERIFY(sheet.list()->isVisible());
        QVERIFY(isStorage(sheet, 0));
        QTest::keyClick(sheet.searchField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible()); // nothing typed: nothing moved
        QCOMPARE(focusedRow(sheet), 0);
        QTest::keyClick(sheet.list(), Qt::Key_Down);
        QCOMPARE(focusedRow(sheet), 1);
        QTest::keyClick(sheet.list(), Qt::Key_Up);
        QCOMPARE(focusedRow(sheet), 0);
        QWidget *close = sheet.findChild<QPushButton *>(QStringLiteral("closeButton"));
        sheet.searchField()->setFocus();
        for (int i = 0; i < rowCount(sheet); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focusedRow(sheet), i);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);

        // A typed search: Return takes its first match.
        sheet.searchField()->setFocus();
        QTest::keyClicks(sheet.searchField(), QStringLiteral("first"));
        QTRY_COMPARE(rowTitles(sheet), QStringList{QStringLiteral("First level")});
        QTest::keyClick(sheet.searchField(), Qt::Key_Return);
        QTRY_VERIFY(!sheet.isVisible());
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("f"));
    }

    // Return pressed at once after the typing (typed fast or pasted) chooses
    // among the answers for the text in the field, not the list still shown.
    void returnRightAfterTypingWaitsForItsAnswer_data()
    {
        QTest::addColumn<QString>("answeredBefore");
        QTest::newRow("after the whole list") << QString();
        QTest::newRow("after another search") << QStringLiteral("alp");
    }
    void returnRightAfterTypingWaitsForItsAnswer()
    {
        QFETCH(QString, answeredBefore);
        test::store({test::note(test::ownId("m"), "Moved note", 500), test::note(test::ownId("a"), "Alpine lake", 400),
                     test::note(test::ownId("b"), "Beta harbour", 300)});
        test::BrowserApp f;
        SelectParentNoteSheet sheet(test::ownId("m"), QString(), 1, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(sheet.searchField()->hasFocus());
        QTest::keyClicks(sheet.searchField(), answeredBefore);
        QTRY_VERIFY(sheet.search()->answersSearchText());
        QTRY_COMPARE(rowTitles(sheet).value(0), QStringLiteral("Alpine lake"));

        sheet.searchField()->selectAll();
        QTest::keyClicks(sheet.searchField(), QStringLiteral("harbour"));
        QTest::keyClick(sheet.searchField(), Qt::Key_Return);
        QTRY_VERIFY(!sheet.isVisible());
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("b"));
    }

    // Keys typed the moment the picker has the keyboard go into its search
    // field, and a Return among them moves the note once their results are
    // there: none goes to "Close" or the list, none is lost.
    void keysTypedAsItOpensSearchAndReturnMoves()
    {
        test::store({test::note(test::ownId("m"), "Moved note", 500), test::note(test::ownId("a"), "Alpine lake", 400),
                     test::note(test::ownId("b"), "Beta harbour", 300)});
        test::BrowserApp f;
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        QPointer<SelectParentNoteSheet> sheet =
            new SelectParentNoteSheet(test::ownId("m"), QString(), 1, f.window->rootView()->env(), f.window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        QTRY_VERIFY(sheet->isActiveWindow());
        QWidget *keys = QApplication::focusWidget();
        QVERIFY(keys && sheet->isAncestorOf(keys));
        QTest::keyClicks(keys, QStringLiteral("harbour"));
        QTest::keyClick(keys, Qt::Key_Return);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("b"));
    }

    // Return on a focused row moves the note there.
    void returnOnARowChoosesIt()
    {
        seedTree();
        test::BrowserApp f;
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(rowCount(sheet) >= 1 && isStorage(sheet, 0));
        QTRY_VERIFY(sheet.searchField()->hasFocus());
        QTest::keyClick(sheet.searchField(), Qt::Key_Down);
        QCOMPARE(focusedRow(sheet), 0);
        QTest::keyClick(sheet.list(), Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        // (the write may land after the sheet closed, when the store's lock was busy)
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->isOnWorkroomFirstLevel,
                     qint16(1));
        const Notes moved = *getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"));
        QCOMPARE(moved.idParent, QString());
    }

    void storageRowReadsInEitherScheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // "Storage" is written in blue that reads on its card (4.5:1).
    void storageRowReadsInEitherScheme()
    {
        QFETCH(bool, dark);
        seedTree();
        test::BrowserApp f;
        setCurrentColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        const auto lightAgain = qScopeGuard([] { setCurrentColorScheme(ColorScheme::light); });
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(rowCount(sheet) > 0 && isStorage(sheet, 0));
        ParentPickerView *list = sheet.list();
        QTRY_VERIFY(list->isVisible() && list->width() > 100);
        const QRect cardArea = ParentPickerDelegate::cardRect(list->visualRect(rowAt(sheet, 0)));
        const QImage drawn =
            sheet.grab(QRect(list->viewport()->mapTo(&sheet, cardArea.topLeft()), cardArea.size())).toImage();
        // The card's colour halfway down its leading edge, before the text.
        const QColor card = drawn.pixelColor(8, drawn.height() / 2);
        const QImage text = drawn.copy(16, 0, drawn.width() / 2 - 16, drawn.height());
        const double contrast = test::drawnContrast(text, card);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        bool blue = false; // and it is written in blue
        for (int y = 0; y < text.height() && !blue; ++y)
            for (int x = 0; x < text.width() && !blue; ++x)
                blue = text.pixelColor(x, y).blue() > text.pixelColor(x, y).red() + 100;
        QVERIFY(blue);
    }

    void escapeAndCloseChangeNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Close") << false;
    }
    void escapeAndCloseChangeNothing()
    {
        QFETCH(bool, escape);
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        const Notes before = *getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"));
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(sheet.searchField()->hasFocus());
        if (escape)
            QTest::keyClick(sheet.searchField(), Qt::Key_Escape);
        else
            QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(*getNoteDataFromUi(PersistenceController::shared(), test::ownId("m")), before);
        QVERIFY(sync.tags().isEmpty());
    }

    // Emoji typed or pasted into the search are drawn there in colour, in
    // both schemes, as they are in the notes found; the search finds the
    // note by them and Return moves the note under it.
    void searchFieldDrawsEmojiInColour_data() { test::addEmojiSearchRows(); }
    void searchFieldDrawsEmojiInColour()
    {
        QFETCH(bool, dark);
        QFETCH(bool, pasted);
        seedTree();
        test::store({test::note(test::ownId("e"), "Trip \U0001F600 plan", 600)});
        test::BrowserApp f;
        setCurrentColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        const auto lightAgain = qScopeGuard([] { setCurrentColorScheme(ColorScheme::light); });
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QLineEdit *field = sheet.searchField();
        QTRY_VERIFY(field->hasFocus());
        test::enterEmojiSearch(field, pasted);
        QCOMPARE(field->text(), test::emojiSearchText);
        QTRY_COMPARE(rowTitles(sheet), QStringList{QStringLiteral("Trip \U0001F600 plan")});
        const int yellow = test::yellowPixels(field->grab().toImage());
        QVERIFY2(yellow > 20, qPrintable(QString::number(yellow)));
        // and in the title of the note found
        QTRY_VERIFY(sheet.list()->isVisible());
        const QRect firstRow = sheet.list()->visualRect(rowAt(sheet, 0));
        const int inRow = test::yellowPixels(sheet.list()->viewport()->grab(firstRow).toImage());
        QVERIFY2(inRow > 20, qPrintable(QString::number(inRow)));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("e"));
    }

    // With nothing typed the notes come a batch at a time as the list is
    // scrolled to its end: every candidate once, newest saved first, and a
    // note under the moved one is left out in whichever batch it comes.
    // Their texts are read only as far as a row shows them.
    void readsTheNotesInBatchesAsTheyAreScrolled()
    {
        const int count = 2 * ViewModelParentSearch::batchSize + 50;
        QList<Notes> notes;
        QStringList newestFirst;
        for (int i = 0; i < count; ++i) {
            Notes n = test::note(test::ownId(QStringLiteral("n%1").arg(i)), QStringLiteral("Note %1").arg(i), 1000 + i);
            n.comment = QStringLiteral("line one\n") + QString(20000, QLatin1Char('x'));
            notes << n;
            newestFirst.prepend(n.title);
        }
        // The moved note, and a first-level note under it that a later
        // batch would hold.
        Notes moved = test::note(test::ownId("m"), "Moved note", 1);
        Notes under = test::note(test::ownId("under"), "Under the moved note", 1000 + count / 3);
        under.idParent = moved.postId;
        notes << moved << under;
        test::store(notes);
        test::BrowserApp f;
        SelectParentNoteSheet sheet(moved.postId, QString(), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_COMPARE(rowCount(sheet), 1 + ViewModelParentSearch::batchSize);
        QCOMPARE(rowAt(sheet, 1).data(ViewModelParentSearch::TextRole).toString(), QStringLiteral("line one"));
        QVERIFY(rowAt(sheet, 1).data(ViewModelParentSearch::TitleRole).toString().size() < 100);
        ParentPickerView *list = sheet.list();
        QTRY_VERIFY(sheet.searchField()->hasFocus());
        QTest::keyClick(sheet.searchField(), Qt::Key_Down);
        // End reaches the last row read; the list reads on from there.
        QTRY_VERIFY((QTest::keyClick(list, Qt::Key_End), rowCount(sheet) == 1 + count));
        QCOMPARE(rowTitles(sheet), QStringList{QStringLiteral("[Storage]")} + newestFirst);
        // The last note is chosen as any other.
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(focusedRow(sheet), count);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), moved.postId)->idParent, test::ownId("n0"));
    }

    // A whole batch of notes under the moved one (first-level ones, as a
    // sync may leave them) offers nothing: the list reads on past it rather
    // than stop there.
    void readsPastABatchWhollyUnderTheMovedNote_data()
    {
        QTest::addColumn<int>("newerThanUnder"); // notes saved after those under it
        QTest::newRow("the first batch") << 0;
        QTest::newRow("a later batch") << ViewModelParentSearch::batchSize;
    }
    void readsPastABatchWhollyUnderTheMovedNote()
    {
        QFETCH(int, newerThanUnder);
        const int batch = ViewModelParentSearch::batchSize;
        const int offered = newerThanUnder + 50;
        Notes moved = test::note(test::ownId("m"), "Moved note", 1);
        QList<Notes> notes{moved};
        QStringList newestFirst;
        for (int i = 0; i < offered; ++i) {
            // The newest `newerThanUnder` come before those under the moved note.
            const qint64 saved = i < offered - newerThanUnder ? 1000 + i : 10000 + i;
            notes << test::note(test::ownId(QStringLiteral("n%1").arg(i)), QStringLiteral("Note %1").arg(i), saved);
        }
        std::sort(notes.begin(), notes.end(), [](const Notes &a, const Notes &b) { return a.tsSaved > b.tsSaved; });
        for (const Notes &n : std::as_const(notes))
            if (n.postId != moved.postId)
                newestFirst << n.title;
        for (int i = 0; i < batch; ++i) {
            Notes under =
                test::note(test::ownId(QStringLiteral("u%1").arg(i)), QStringLiteral("Under %1").arg(i), 5000 + i);
            under.idParent = i == 0 ? moved.postId : test::ownId("u0");
            notes << under;
        }
        test::store(notes);
        test::BrowserApp f;
        SelectParentNoteSheet sheet(moved.postId, QString(), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(sheet.searchField()->hasFocus());
        QTRY_VERIFY(rowCount(sheet) > 1);
        QTest::keyClick(sheet.searchField(), Qt::Key_Down);
        QTRY_VERIFY((QTest::keyClick(sheet.list(), Qt::Key_End), rowCount(sheet) == 1 + offered));
        QCOMPARE(rowTitles(sheet), QStringList{QStringLiteral("[Storage]")} + newestFirst);
    }

    void searchWaitsForAPauseAndNeedsTheNote()
    {
        seedTree();
        ViewModelParentSearch search{PersistenceController::shared(), QString(), QString()};
        QTest::qWait(40);
        QVERIFY(search.searchedNotesList().isEmpty()); // no note to move yet
        search.setPostId(test::ownId("m"));
        search.setSearchText(QStringLiteral("f"));
        search.setSearchText(QStringLiteral("fi"));
        QVERIFY(search.searchedNotesList().isEmpty());
        QTRY_COMPARE(search.searchedNotesList().size(), 1);
        QCOMPARE(search.searchedNotesList().first().title, QStringLiteral("First level"));
    }
};

TSY_TEST_MAIN(TestMovePicker)
#include "tst_movepicker.moc"
