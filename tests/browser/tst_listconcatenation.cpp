// Lists shown one after another as one list: every change of a list reaches
// the views as the same change, and what a view holds on to follows its row.
#include "browser/ListConcatenation.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <functional>

using namespace tsy;

namespace
{

// Two lists and a footer row of its own.
class Joined : public ListConcatenation
{
  public:
    // Rows come in the order the lists are added: first's rows, then second's, then the footer, as
    // the starting {a1, a2, b1, b2, b3, footer} checks.
    Joined(QAbstractItemModel *first, QAbstractItemModel *second)
    {
        addList(first);
        addList(second);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        // locate turns a row of this model into a list number and that list's row; a negative list
        // number marks one of this model's own rows. Row 3 gives list 1, row 1 (b2), and row 5
        // gives the footer.
        const auto [list, row] = locate(index.row());
        return list < 0 ? QStringLiteral("footer") : lists().at(list)->index(row, 0).data();
    }

  protected:
    // One own row after the lists, the footer, which stays even when both lists are empty ("all
    // rows leave" still shows {footer}).
    int ownRowsAfter() const override { return 1; }
};

// Reads the display text of every row in column 0, so each case can compare the whole joined list
// at once.
QStringList texts(const QAbstractItemModel &model)
{
    QStringList all;
    for (int row = 0; row < model.rowCount(); ++row)
        all << model.index(row, 0).data().toString();
    return all;
}

using Change = std::function<void(QStringListModel &first, QStringListModel &second)>;

// The changes, on the lists {a1, a2} and {b1, b2, b3}.
void insertTwoFirst(QStringListModel &first, QStringListModel &)
{
    // Inserting shifts the held "b1" from joined row 2 to row 4, yet it must still read b1.
    first.insertRows(0, 2);
    first.setData(first.index(0), QStringLiteral("a0"));
    first.setData(first.index(1), QStringLiteral("a00"));
}
void removeFirstOfFirst(QStringListModel &first, QStringListModel &)
{
    first.removeRows(0, 1);
}
void moveFirstOfSecondToEnd(QStringListModel &, QStringListModel &second)
{
    // A destination of 3 is past the last of three rows, so b1 goes to the end: {b2, b3, b1}.
    second.moveRows({}, 0, 1, {}, 3);
}
void sortFirst(QStringListModel &first, QStringListModel &)
{
    // A sort arrives as a layout change; descending turns {a1, a2} into {a2, a1} and leaves the
    // second list's rows where they were.
    first.sort(0, Qt::DescendingOrder);
}
void sortSecond(QStringListModel &, QStringListModel &second)
{
    second.sort(0, Qt::DescendingOrder);
}
void renameB2(QStringListModel &, QStringListModel &second)
{
    second.setData(second.index(1), QStringLiteral("B2"));
}
void resetSecond(QStringListModel &, QStringListModel &second)
{
    // Replacing the string list resets the second list, and the test expects every index held on
    // the joined model to be let go, the footer's included.
    second.setStringList({QStringLiteral("c1")});
}
void removeAll(QStringListModel &first, QStringListModel &second)
{
    first.removeRows(0, 2);
    second.removeRows(0, 3);
}

} // namespace

// Lets a std::function serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Change)

class TestListConcatenation : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void changesPassOn_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("heldAfter"); // what the index held on "b1" reads then
        QTest::addColumn<bool>("reset");        // a reset lets go of every index held
        const QString b1 = QStringLiteral("b1");
        QTest::newRow("rows arrive in the first list")
            << Change(insertTwoFirst) << QStringList{"a0", "a00", "a1", "a2", "b1", "b2", "b3", "footer"} << b1
            << false;
        QTest::newRow("a row leaves the first list")
            << Change(removeFirstOfFirst) << QStringList{"a2", "b1", "b2", "b3", "footer"} << b1 << false;
        QTest::newRow("a row moves in the second list")
            << Change(moveFirstOfSecondToEnd) << QStringList{"a1", "a2", "b2", "b3", "b1", "footer"} << b1 << false;
        QTest::newRow("the second list is sorted (a layout change)")
            << Change(sortSecond) << QStringList{"a1", "a2", "b3", "b2", "b1", "footer"} << b1 << false;
        QTest::newRow("the first list is sorted")
            << Change(sortFirst) << QStringList{"a2", "a1", "b1", "b2", "b3", "footer"} << b1 << false;
        QTest::newRow("a row's data changes")
            << Change(renameB2) << QStringList{"a1", "a2", "b1", "B2", "b3", "footer"} << b1 << false;
        QTest::newRow("the second list is reset")
            << Change(resetSecond) << QStringList{"a1", "a2", "c1", "footer"} << QString() << true;
        QTest::newRow("all rows leave") << Change(removeAll) << QStringList{"footer"} << QString() << false;
    }
    void changesPassOn()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, after);
        QFETCH(QString, heldAfter);
        QFETCH(bool, reset);
        QStringListModel first({QStringLiteral("a1"), QStringLiteral("a2")});
        QStringListModel second({QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")});
        Joined joined(&first, &second);
        // Checks each signal the joined model sends during the change against the item-model
        // rules, failing the test through QtTest.
        QAbstractItemModelTester tester(&joined, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(texts(joined), (QStringList{"a1", "a2", "b1", "b2", "b3", "footer"}));
        // Both indexes are held before the change, so each case shows whether they followed their
        // rows.
        const QPersistentModelIndex held = joined.index(2, 0);
        const QPersistentModelIndex footer = joined.index(5, 0);

        change(first, second);

        QCOMPARE(texts(joined), after);
        QCOMPARE(held.data().toString(), heldAfter);
        // The held index stays valid unless there was a reset or b1 left; "all rows leave" expects
        // an empty text and so an invalid index.
        QCOMPARE(held.isValid(), !reset && !heldAfter.isEmpty());
        // The footer's index outlives every change except a reset.
        QCOMPARE(footer.data().toString(), reset ? QString() : QStringLiteral("footer"));
    }

    // A data change names this model's rows of the list's.
    void dataChangesNameTheirRows()
    {
        QStringListModel first({QStringLiteral("a1"), QStringLiteral("a2")});
        QStringListModel second({QStringLiteral("b1"), QStringLiteral("b2")});
        Joined joined(&first, &second);
        QSignalSpy changed(&joined, &QAbstractItemModel::dataChanged);
        // Second's row 1 sits after first's two rows, so it is joined row 3, and both corners of
        // the one dataChanged must name row 3.
        second.setData(second.index(1), QStringLiteral("B2"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 3);
    }
};

// No widget is used, so a core application is enough.
QTEST_GUILESS_MAIN(TestListConcatenation)
#include "tst_listconcatenation.moc"
