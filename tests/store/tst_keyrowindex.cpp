#include "TestEnv.h"
#include "store/KeyRowIndex.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <algorithm>

using namespace tsy;

class TestKeyRowIndex : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void followsEveryChangeOfTheList_data()
    {
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("lookupsBetween"); // keys looked up after each change
        QTest::newRow("a few changes, looked up after each") << 40 << 3;
        QTest::newRow("many changes between lookups") << 400 << 0;
        QTest::newRow("many changes, looked up after each") << 400 << 2;
    }
    // Whatever the list does (rows inserted, removed, moved, appended, the
    // list replaced), a key is found at its row, and a key that left at none.
    void followsEveryChangeOfTheList()
    {
        QFETCH(int, changes);
        QFETCH(int, lookupsBetween);
        QRandomGenerator random(20261215);
        QList<QString> keys;
        int made = 0;
        const auto newKeys = [&made](int count) {
            QList<QString> list;
            for (int i = 0; i < count; ++i)
                list << QStringLiteral("k%1").arg(made++);
            return list;
        };
        KeyRowIndex index;
        keys = newKeys(50);
        index.replaced();
        QSet<QString> gone;
        for (int change = 0; change < changes; ++change) {
            const int size = int(keys.size());
            switch (random.bounded(5)) {
            case 0: { // inserted
                const int at = random.bounded(size + 1);
                const QList<QString> added = newKeys(1 + random.bounded(4));
                for (int i = 0; i < added.size(); ++i)
                    keys.insert(at + i, added.at(i));
                index.inserted(keys, at, added.size());
                break;
            }
            case 1: { // removed
                if (size == 0)
                    break;
                const int first = random.bounded(size);
                const int count = 1 + random.bounded(std::min(3, size - first));
                const QList<QString> removed = keys.mid(first, count);
                index.removed(removed, first);
                keys.remove(first, count);
                for (const QString &key : removed)
                    gone.insert(key);
                break;
            }
            case 2: { // moved
                if (size < 2)
                    break;
                const int from = random.bounded(size), to = random.bounded(size);
                keys.move(from, to);
                index.moved(from, to);
                break;
            }
            case 3: { // appended
                const int first = size;
                keys += newKeys(1 + random.bounded(5));
                index.appended(keys, first);
                break;
            }
            default: // replaced by a reordered list (now and then)
                if (random.bounded(10) == 0) {
                    std::shuffle(keys.begin(), keys.end(), random);
                    index.replaced();
                }
                break;
            }
            for (int i = 0; i < lookupsBetween && !keys.isEmpty(); ++i) {
                const QString &key = keys.at(random.bounded(int(keys.size())));
                QCOMPARE(keys.at(index.rowOf(keys, key)), key);
            }
        }
        for (qsizetype row = 0; row < keys.size(); ++row)
            QCOMPARE(index.rowOf(keys, keys.at(row)), row);
        for (const QString &key : std::as_const(gone))
            QCOMPARE(index.rowOf(keys, key), -1);
        QCOMPARE(index.rowOf(keys, QStringLiteral("never listed")), -1);
    }

    void rowsAppendedPastTheSizesItGrowsAtAreFound_data()
    {
        QTest::addColumn<int>("batch");    // rows appended at a time
        QTest::addColumn<int>("rows");     // as far as
        QTest::addColumn<bool>("removing"); // a row removed and one inserted after each batch
        QTest::newRow("batches of 1,000 to 40,000") << 1000 << 40000 << false;
        QTest::newRow("batches of 1,000, rows removed and inserted") << 1000 << 20000 << true;
        QTest::newRow("one at a time, rows removed and inserted") << 1 << 9000 << true;
    }
    // A list read to its end in batches grows its index in steps (no batch
    // rehashes every key): every key is found at its row after each batch,
    // whichever table holds it, also with rows removed and inserted while
    // its keys move to the larger table.
    void rowsAppendedPastTheSizesItGrowsAtAreFound()
    {
        QFETCH(int, batch);
        QFETCH(int, rows);
        QFETCH(bool, removing);
        QRandomGenerator random(20261216);
        QList<QString> keys;
        QSet<QString> gone;
        KeyRowIndex index;
        index.replaced();
        int made = 0;
        while (made < rows) {
            const qsizetype first = keys.size();
            for (int i = 0; i < batch; ++i)
                keys << QStringLiteral("k%1").arg(made++);
            index.appended(keys, first);
            if (removing) {
                const int at = random.bounded(int(keys.size()));
                gone << keys.at(at);
                index.removed({keys.at(at)}, at);
                keys.remove(at);
                const int to = random.bounded(int(keys.size()) + 1);
                keys.insert(to, QStringLiteral("k%1").arg(made++));
                index.inserted(keys, to, 1);
            }
            // (a sample after each batch, every key at the end)
            for (int i = 0; i < 20; ++i) {
                const qsizetype row = random.bounded(int(keys.size()));
                QCOMPARE(index.rowOf(keys, keys.at(row)), row);
            }
        }
        for (qsizetype row = 0; row < keys.size(); ++row)
            QCOMPARE(index.rowOf(keys, keys.at(row)), row);
        for (const QString &key : std::as_const(gone))
            QCOMPARE(index.rowOf(keys, key), -1);
    }
};

TSY_TEST_MAIN(TestKeyRowIndex)
#include "tst_keyrowindex.moc"
