#include "BrowserTestSupport.h"
#include "DrawnContrast.h"
#include "DrawnEmoji.h"
#include "TestEnv.h"
#include "app/Theme.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/Windows.h"
#include "browser/SelectParentNoteSheet.h"
#include "browser/ViewModelParentSearch.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace tsy;

namespace
{

QStringList rowTitles(const SelectParentNoteSheet &sheet)
{
    QStringList titles;
    for (PickerRow *row : sheet.rows())
        titles << (row->isStorage() ? QStringLiteral("[Storage]") : row->title());
    return titles;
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
        QTRY_VERIFY(sheet.searchField()->hasFocus()); // 200 ms after it opened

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
        QTRY_VERIFY(!sheet.rows().isEmpty());
        QCOMPARE(sheet.storageRowShown(), shown);
        QCOMPARE(sheet.rows().first()->isStorage(), shown);
    }

    void choosingStorageMakesAFirstLevelNoteWithoutToast()
    {
        seedTree();
        test::SyncTags sync;
        test::BrowserApp f;
        QSignalSpy toast(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(!sheet.rows().isEmpty());
        QTest::mouseClick(sheet.rows().first(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        const Notes moved = *getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"));
        QCOMPARE(moved.idParent, QString());
        QCOMPARE(moved.isOnWorkroomFirstLevel, qint16(1));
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
        sheet.rows().first()->setFocus();
        QTest::keyClick(sheet.rows().first(), Qt::Key_Space);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("f"));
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
        // New rows show once the event loop has run: until then they take no focus.
        QTRY_VERIFY(sheet.rows().constLast()->isVisible());
        const QList<PickerRow *> rows = sheet.rows();
        QVERIFY(rows.first()->isStorage());
        QTest::keyClick(sheet.searchField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible()); // nothing typed: nothing moved
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rows.at(0)));
        QTest::keyClick(rows.at(0), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rows.at(1)));
        QTest::keyClick(rows.at(1), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rows.at(0)));
        QWidget *close = sheet.findChild<QPushButton *>(QStringLiteral("closeButton"));
        sheet.searchField()->setFocus();
        for (int i = 0; i < rows.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rows.at(i)));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);

        // A typed search: Return takes its first match.
        sheet.searchField()->setFocus();
        QTest::keyClicks(sheet.searchField(), QStringLiteral("first"));
        QTRY_COMPARE(rowTitles(sheet), QStringList{QStringLiteral("First level")});
        QTest::keyClick(sheet.searchField(), Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("f"));
    }

    // Return on a focused row moves the note there.
    void returnOnARowChoosesIt()
    {
        seedTree();
        test::BrowserApp f;
        SelectParentNoteSheet sheet(test::ownId("m"), test::ownId("p"), 0, f.window->rootView()->env(), f.window);
        sheet.show();
        QTRY_VERIFY(sheet.rows().size() >= 1 && sheet.rows().first()->isStorage());
        sheet.rows().first()->setFocus();
        QTest::keyClick(sheet.rows().first(), Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        const Notes moved = *getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"));
        QCOMPARE(moved.idParent, QString());
        QCOMPARE(moved.isOnWorkroomFirstLevel, qint16(1));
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
        QTRY_VERIFY(!sheet.rows().isEmpty() && sheet.rows().first()->isStorage());
        PickerRow *row = sheet.rows().first();
        QTRY_VERIFY(row->isVisible() && row->width() > 100);
        const QImage drawn = sheet.grab(QRect(row->mapTo(&sheet, QPoint(0, 0)), row->size())).toImage();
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
        QTRY_VERIFY(sheet.rows().first()->isVisible());
        const int inRow = test::yellowPixels(sheet.rows().first()->grab().toImage());
        QVERIFY2(inRow > 20, qPrintable(QString::number(inRow)));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(getNoteDataFromUi(PersistenceController::shared(), test::ownId("m"))->idParent, test::ownId("e"));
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
