#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/ScreenHooks.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "browser/ViewModelSearch.h"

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
