#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/ScreenHooks.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "browser/ViewModelSearch.h"
#include "store/PersistenceController.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

using namespace tsy;

namespace
{

// Notes whose rows take several lines each, of different lengths, the
// first on top.
QList<Notes> longNotes(int count)
{
    static const QStringList words{QStringLiteral("river"), QStringLiteral("a"), QStringLiteral("lantern"),
                                   QStringLiteral("of"), QStringLiteral("northern"), QStringLiteral("stones"),
                                   QStringLiteral("quietly"), QStringLiteral("map")};
    QList<Notes> notes;
    for (int i = 0; i < count; ++i) {
        Notes note = test::note(test::ownId(QStringLiteral("r%1").arg(i)), QStringLiteral("Long note %1").arg(i),
                                100000 - i);
        QStringList comment;
        for (int w = 0; w < 20 + (i % 7) * 30; ++w)
            comment << words.at((w * 7 + i) % words.size()) + (w % 45 == 44 ? QStringLiteral("\n") : QString());
        note.comment = comment.join(QLatin1Char(' '));
        notes << note;
    }
    return notes;
}

QModelIndex indexOfKey(NoteListView *list, const QString &key)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data(NoteRowsModel::KeyRole).toString() == key)
            return index;
    }
    return {};
}

// Every row on screen has the height of its layout, each right below the one before.
bool rowsOnScreenLaidOut(NoteListView *list)
{
    int shown = 0;
    QRect previous;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        if (previous.isValid() && rect.top() != previous.bottom() + 1) {
            qWarning() << "row" << row << "starts at" << rect.top() << "after a row ending at" << previous.bottom();
            return false;
        }
        previous = rect;
        if (!rect.intersects(list->viewport()->rect()))
            continue;
        ++shown;
        if (index.data(NoteRowsModel::KindRole).toInt() == int(NoteRowsModel::Kind::note) &&
            rect.height() != list->rowDelegate()->layoutFor(index).height) {
            qWarning() << "row" << row << "is" << rect.height() << "high on screen, its layout"
                       << list->rowDelegate()->layoutFor(index).height;
            return false;
        }
    }
    return shown > 0;
}

// Every row is placed at its own height: that of its layout once it has
// been shown, else the one told from its texts' lengths.
bool everyRowAtItsOwnHeight(NoteListView *list)
{
    NoteRowDelegate *rows = list->rowDelegate();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (!NoteRowsModel::isNoteRow(index))
            continue;
        const int height = rows->isLaidOut(index.data(NoteRowsModel::KeyRole).toString())
                               ? rows->layoutFor(index).height
                               : estimatedNoteRowHeight(rows->inputFor(index), rows->rowWidth(),
                                                        index.data(NoteRowsModel::TopPaddingRole).toInt(),
                                                        index.data(NoteRowsModel::BottomPaddingRole).toInt());
        if (list->visualRect(index).height() != height) {
            qWarning() << "row" << row << "is placed" << list->visualRect(index).height() << "high, its own height"
                       << height;
            return false;
        }
    }
    return true;
}

// The rows on screen are laid out at the width the list shows them at,
// beside its scroll bar when it has one: each card centred in the viewport,
// as wide as the viewport leaves it, its texts wrapped at that width.
bool rowsFitTheViewport(NoteListView *list)
{
    const int width = list->viewport()->width();
    const int cardWidth = qMin(rowmetrics::maxCardWidth, width - 16);
    int shown = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (!list->visualRect(index).intersects(list->viewport()->rect()) ||
            index.data(NoteRowsModel::KindRole).toInt() != int(NoteRowsModel::Kind::note))
            continue;
        ++shown;
        const NoteRowLayout shownLayout = list->rowDelegate()->layoutFor(index);
        const NoteRowLayout atWidth = list->rowDelegate()->layoutAt(index, width);
        QStringList shownLines, linesAtWidth;
        for (const TextBlock &block : shownLayout.texts)
            shownLines << block.lines;
        for (const TextBlock &block : atWidth.texts)
            linesAtWidth << block.lines;
        if (shownLayout.card.left() != (width - cardWidth) / 2 || shownLayout.card.width() != cardWidth ||
            shownLayout.card != atWidth.card || shownLines != linesAtWidth) {
            qWarning() << "row" << row << "has its card at" << shownLayout.card << "in a viewport" << width
                       << "wide, its layout at that width" << atWidth.card;
            return false;
        }
    }
    return shown > 0;
}

// Types `text` into the search field in place of what it holds.
void searchFor(test::BrowserApp &f, const QString &text)
{
    QLineEdit *field = f.screen->searchField();
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

// Long lists lay out their rows as they come on screen: a row scrolled to
// right after the rows came lands where asked, rows shown have their whole
// height, and a row's pictures show once it is on screen.
class TestRowsOnScreen : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_rowsonscreen"));
        test::signInForTests();
    }
    void init() { test::clearStore(); }

    void aRowScrolledToRightAfterTheRowsCameLandsExactly_data()
    {
        QTest::addColumn<bool>("results");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("hint");
        QTest::newRow("storage, last row at the bottom") << false << 59 << int(QAbstractItemView::PositionAtBottom);
        QTest::newRow("storage, a middle row at the top") << false << 30 << int(QAbstractItemView::PositionAtTop);
        QTest::newRow("storage, a row far down made visible") << false << 45 << int(QAbstractItemView::EnsureVisible);
        QTest::newRow("results, last row at the bottom") << true << 59 << int(QAbstractItemView::PositionAtBottom);
        QTest::newRow("results, a middle row at the top") << true << 25 << int(QAbstractItemView::PositionAtTop);
    }
    void aRowScrolledToRightAfterTheRowsCameLandsExactly()
    {
        QFETCH(bool, results);
        QFETCH(int, row);
        QFETCH(int, hint);
        test::store(longNotes(60));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        const QString key = test::ownId(QStringLiteral("r%1").arg(row));
        QRect landed;
        const auto scrollThere = [&] {
            list->scrollToKey(key, QAbstractItemView::ScrollHint(hint));
            landed = list->visualRect(indexOfKey(list, key));
        };
        if (results) {
            list = f.screen->resultsList();
            // As soon as the screen has shown the results, before the event loop turns.
            connect(f.screen->search(), &ViewModelSearch::searchedNotesListChanged, list, [&] {
                if (landed.isNull() && indexOfKey(list, key).isValid())
                    scrollThere();
            });
            QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
            QTest::keyClicks(f.screen->searchField(), QStringLiteral("Long note"));
            QTRY_VERIFY(!landed.isNull());
        } else {
            QVERIFY(indexOfKey(list, key).isValid());
            scrollThere();
        }
        const QModelIndex index = indexOfKey(list, key);
        QCOMPARE(landed.height(), list->rowDelegate()->layoutFor(index).height);
        const QRect viewport = list->viewport()->rect();
        if (hint == QAbstractItemView::PositionAtTop)
            QCOMPARE(landed.top(), 0);
        else if (hint == QAbstractItemView::PositionAtBottom)
            QCOMPARE(landed.bottom(), viewport.bottom());
        else
            QVERIFY(viewport.contains(landed));
        QVERIFY(rowsOnScreenLaidOut(list));
        // Nothing moves it later.
        QTest::qWait(50);
        QCOMPARE(list->visualRect(index), landed);
        QVERIFY(rowsOnScreenLaidOut(list));
    }

    // Rows that come, go or move in a list scrolled halfway down: every row
    // keeps the height of its own texts, not that of the row once in its place.
    void rowsKeepTheirOwnHeightsAsTheListChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a note above the shown rows deleted") << QStringLiteral("delete r10");
        QTest::newRow("a shown note deleted") << QStringLiteral("delete r31");
        QTest::newRow("a new note on top") << QStringLiteral("add");
        QTest::newRow("a note from below saved again, to the top") << QStringLiteral("resave r50");
        QTest::newRow("a shown note dated older, to below the shown rows") << QStringLiteral("older r32");
    }
    void rowsKeepTheirOwnHeightsAsTheListChanges()
    {
        QFETCH(QString, change);
        test::store(longNotes(60));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        list->scrollToKey(test::ownId(QStringLiteral("r30")), QAbstractItemView::PositionAtTop);
        QTRY_VERIFY(rowsOnScreenLaidOut(list));
        QVERIFY(everyRowAtItsOwnHeight(list));
        const int rowsBefore = list->model()->rowCount();
        StoreContext &context = PersistenceController::shared().viewContext();
        const QStringList parts = change.split(QLatin1Char(' '));
        if (parts.first() == QLatin1String("delete")) {
            context.removeWhere<Notes>(Predicate::equals("postId", test::ownId(parts.last())));
        } else if (parts.first() == QLatin1String("add")) {
            Notes note = longNotes(61).last();
            note.postId = test::ownId(QStringLiteral("new"));
            note.tsSaved = 300000;
            QVERIFY(context.upsert(note));
        } else if (parts.first() == QLatin1String("older")) {
            Notes note = longNotes(33).last();
            note.tsSaved = 100000 - 55;
            QVERIFY(context.upsert(note));
        } else {
            Notes note = longNotes(51).last();
            note.tsSaved = 300000;
            QVERIFY(context.upsert(note));
        }
        PersistenceController::shared().saveContextUi();
        const int rowsAfter = rowsBefore + (parts.first() == QLatin1String("delete") ? -1
                                            : parts.first() == QLatin1String("add")  ? 1
                                                                                     : 0);
        QTRY_COMPARE(list->model()->rowCount(), rowsAfter);
        if (parts.first() == QLatin1String("older"))
            QTRY_VERIFY(list->indexOfKey(test::ownId(QStringLiteral("r32"))).row() >
                        list->indexOfKey(test::ownId(QStringLiteral("r50"))).row());
        QTRY_VERIFY(everyRowAtItsOwnHeight(list));
        QVERIFY(rowsOnScreenLaidOut(list));
    }

    // Results that overflow the list bring its scroll bar, and results
    // that fit take it away: the rows on screen then fit the width left.
    void resultRowsFitTheListAsItsScrollBarComesAndGoes_data()
    {
        QTest::addColumn<QStringList>("searches"); // one after the other
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("rows");  // found by the last one
        QTest::addColumn<bool>("bar"); // shown at the end
        QTest::newRow("many rows") << QStringList{"Long note"} << 500 << 40 << true;
        QTest::newRow("a few rows") << QStringList{"Zebra"} << 500 << 2 << false;
        QTest::newRow("many rows, then a few") << QStringList{"Long note", "Zebra"} << 500 << 2 << false;
        QTest::newRow("a few rows, then many") << QStringList{"Zebra", "Long note"} << 500 << 40 << true;
        QTest::newRow("many rows, wider than a card") << QStringList{"Long note"} << 900 << 40 << true;
        QTest::newRow("a few rows, wider than a card") << QStringList{"Long note", "Zebra"} << 900 << 2 << false;
    }
    void resultRowsFitTheListAsItsScrollBarComesAndGoes()
    {
        QFETCH(QStringList, searches);
        QFETCH(int, windowWidth);
        QFETCH(int, rows);
        QFETCH(bool, bar);
        test::store(longNotes(40) + QList<Notes>{test::note(test::ownId("z1"), "Zebra crossing", 200000),
                                                 test::note(test::ownId("z2"), "Zebra stripes", 200001)});
        test::BrowserApp f;
        f.window->resize(windowWidth, 800);
        NoteListView *list = f.screen->resultsList();
        for (const QString &text : searches) {
            searchFor(f, text);
            QTRY_COMPARE(list->model()->rowCount(), text == QLatin1String("Zebra") ? 2 : 40);
            QTRY_VERIFY(list->isVisible() && rowsFitTheViewport(list));
        }
        QCOMPARE(list->model()->rowCount(), rows);
        QCOMPARE(list->verticalScrollBar()->isVisible(), bar);
        QVERIFY(rowsOnScreenLaidOut(list));
        // And so they stay.
        QTest::qWait(50);
        QVERIFY(rowsFitTheViewport(list));
        QVERIFY(rowsOnScreenLaidOut(list));
    }

    // A list painted a strip at a time, as scrolling paints what it brings
    // on screen, shows what it shows painted whole.
    void rowsPaintedInStripsLookAsPaintedWhole()
    {
        test::store(longNotes(12));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(rowsOnScreenLaidOut(list));
        list->scrollToKey(test::ownId(QStringLiteral("r3")), QAbstractItemView::PositionAtTop);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 27); // rows cut at the top
        QVERIFY(rowsOnScreenLaidOut(list));
        QWidget *viewport = list->viewport();
        QImage whole(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        viewport->render(&whole);
        QImage strips(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        strips.fill(Qt::white);
        for (int top = 0; top < viewport->height(); top += 37)
            viewport->render(&strips, QPoint(0, top), QRegion(0, top, viewport->width(), 37));
        QCOMPARE(strips, whole);
    }

    // A window made narrower or wider lays its rows out at the new width.
    void aResizedWindowLaysItsRowsOutAtItsNewWidth()
    {
        test::store(longNotes(40));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(rowsFitTheViewport(list));
        for (const int width : {420, 760, 500}) {
            f.window->resize(width, 800);
            QTRY_VERIFY(rowsFitTheViewport(list) && rowsOnScreenLaidOut(list));
            QVERIFY(list->verticalScrollBar()->isVisible());
        }
    }

    // A list scrolled through more rows than it keeps layouts of keeps those
    // of the rows shown last; rows scrolled back to are laid out again, each
    // at its own height, right below the one before.
    void rowsScrolledBackToAreLaidOutAgain()
    {
        constexpr int count = 1300;
        test::store(longNotes(count));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(rowsOnScreenLaidOut(list));
        const auto laidOut = [list] {
            int rows = 0;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                rows += list->rowDelegate()->isLaidOut(
                    list->model()->index(row, 0).data(NoteRowsModel::KeyRole).toString());
            return rows;
        };
        QScrollBar *bar = list->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT((bar->setValue(bar->value() + bar->pageStep()), list->model()->rowCount() > count &&
                                                                                  bar->value() == bar->maximum()),
                                 120000);
        QVERIFY(rowsOnScreenLaidOut(list));
        QVERIFY2(laidOut() <= 1000, qPrintable(QString::number(laidOut())));
        const QString passed = test::ownId(QStringLiteral("r300"));
        QVERIFY(!list->rowDelegate()->isLaidOut(passed));
        list->scrollTo(indexOfKey(list, passed), QAbstractItemView::PositionAtTop);
        QTRY_VERIFY(list->rowDelegate()->isLaidOut(passed));
        QTRY_VERIFY(rowsOnScreenLaidOut(list));
        QVERIFY(list->visualRect(indexOfKey(list, passed)).intersects(list->viewport()->rect()));
    }

    // Down through a long list: the current row always whole on screen.
    void theKeyboardWalksALongListRowByRow()
    {
        test::store(longNotes(40));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        for (int row = 1; row < 40; ++row) {
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex().row(), row);
            const QRect rect = list->visualRect(list->currentIndex());
            QVERIFY2(list->viewport()->rect().contains(rect), qPrintable(QStringLiteral("row %1").arg(row)));
            QVERIFY(rowsOnScreenLaidOut(list));
        }
        // And back up from the bottom, past rows laid out while going down and others.
        list->scrollToKey(test::ownId(QStringLiteral("r39")), QAbstractItemView::PositionAtBottom);
        for (int row = 38; row >= 0; --row) {
            QTest::keyClick(list, Qt::Key_Up);
            QVERIFY(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
            QVERIFY(rowsOnScreenLaidOut(list));
        }
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }

    // A row far down gets its image strip once it is scrolled to, in the
    // strip's place of the row; none is made before.
    void aRowFarDownShowsItsImagesOnceScrolledTo()
    {
        const QString last = test::ownId(QStringLiteral("r59"));
        test::store(longNotes(60), {}, {test::file(last, "photo.jpg", 1024, 1), test::file(last, "map.png", 1024, 2)});
        test::BrowserApp f([](ScreenHooks &hooks) {
            hooks.imagesStrip = [](const QString &, const QList<Files> &files, const WindowEnv &, QWidget *parent) {
                auto *strip = new QLabel(QString::number(files.size()), parent);
                strip->setObjectName(QStringLiteral("strip"));
                return static_cast<QWidget *>(strip);
            };
        });
        NoteListView *list = f.screen->storageList();
        QTRY_VERIFY(rowsOnScreenLaidOut(list));
        QVERIFY(!list->indexWidget(indexOfKey(list, last)));
        list->scrollToKey(last, QAbstractItemView::PositionAtBottom);
        const QModelIndex index = indexOfKey(list, last);
        QLabel *strip = nullptr;
        QTRY_VERIFY((strip = qobject_cast<QLabel *>(list->indexWidget(index))));
        QCOMPARE(strip->text(), QStringLiteral("2"));
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->geometry(), list->controlRect(index, {RowControl::imageStrip, 0}));
        QVERIFY(list->viewport()->rect().contains(strip->geometry()));
    }
};

TSY_TEST_MAIN(TestRowsOnScreen)
#include "tst_rowsonscreen.moc"
