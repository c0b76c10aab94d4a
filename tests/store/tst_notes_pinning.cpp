/*
 * Tests pin ordering for first-level notes a to d. togglePining and actionPinUpOrDown renumber
 * storagePosition, where 0 means unpinned, and add one SyncStoragePositionsUpdated marker for each
 * note whose position changed. The FromUi variants write long rows on the background context
 * instead of at once. pinAt seeds the four notes and positions reads them back in a fixed order. A
 * LogCapture shows whether a save was logged, and moveIdUp and moveIdDown are checked on plain
 * lists.
 */
#include "LogCapture.h"
#include "store/Pinning.h"
#include "tst_notes_fixture.h"

using namespace notestest;

namespace
{

// Notes "a", "b", "c", "d" with the given positions (a list shorter than
// four leaves the rest unpinned).
void pinAt(const QList<qint64> &positions)
{
    // All four notes are first level; a note past the end of positions gets 0, the unpinned value.
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        Notes n = activeNote(names[i]);
        n.storagePosition = i < positions.size() ? positions[i] : 0;
        n.isOnWorkroomFirstLevel = 1;
        put(n);
    }
}

QList<qint64> positions()
{
    QList<qint64> out;
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")})
        out << noteById(id).storagePosition;
    return out;
}

} // namespace

class TestNotesPinning : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { signIn(); }
    void init() { clearStore(); }

    void pinningTable_data()
    {
        QTest::addColumn<QList<qint64>>("before"); // positions of a, b, c, d
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QStringList>("markers");
        using L = QList<qint64>;
        using S = QStringList;
        // Pinning d puts it at 1 and pushes a, b, c down by one, so all four change. Across the
        // rows, markers come in order of the new positions.
        QTest::newRow("pin over 1,2,3") << L{1, 2, 3, 0} << "pin"
                                        << "d" << L{2, 3, 4, 1} << S{"d", "a", "b", "c"};
        // c takes position 1, while a and b already start at 2 and 3 and stay there, so only c is
        // marked.
        QTest::newRow("pin over 2,3") << L{2, 3, 0, 0} << "pin"
                                      << "c" << L{2, 3, 1, 0} << S{"c"};
        // Unpinning a sets it to 0 and leaves the gap at 1; b and c keep 2 and 3.
        QTest::newRow("unpin the 1 of 1,2,3") << L{1, 2, 3, 0} << "pin"
                                              << "a" << L{0, 2, 3, 0} << S{"a"};
        QTest::newRow("up on the first") << L{1, 2, 3, 0} << "up"
                                         << "a" << L{1, 2, 3, 0} << S{};
        QTest::newRow("down on the last") << L{1, 2, 3, 0} << "down"
                                          << "c" << L{1, 2, 3, 0} << S{};
        // A move that cannot go further still renumbers the pinned notes from 1, so 2, 4, 7 become
        // 1, 2, 3 and all three are marked.
        QTest::newRow("up on the first closes gaps") << L{2, 4, 7, 0} << "up"
                                                     << "a" << L{1, 2, 3, 0} << S{"a", "b", "c"};
        // 1, 3, 4 become 1, 2, 3; a keeps its position, so only b and c are marked.
        QTest::newRow("down on the last closes gaps") << L{1, 3, 4, 0} << "down"
                                                      << "c" << L{1, 2, 3, 0} << S{"b", "c"};
        // Moving c up swaps it with b: c takes 2 and b takes 3, marked in that new order.
        QTest::newRow("up on the 3 of 1,2,3") << L{1, 2, 3, 0} << "up"
                                              << "c" << L{1, 3, 2, 0} << S{"c", "b"};
        QTest::newRow("down on the 1 of 1,2,3") << L{1, 2, 3, 0} << "down"
                                                << "a" << L{2, 1, 3, 0} << S{"b", "a"};
        QTest::newRow("move an unpinned note") << L{1, 2, 0, 0} << "up"
                                               << "c" << L{1, 2, 0, 0} << S{};
        QTest::newRow("unknown postId") << L{1, 2, 3, 0} << "pin"
                                        << "zz" << L{1, 2, 3, 0} << S{};
    }

    // Pin, unpin, move up and down renumber as the table says, with one
    // marker for each note whose position changed.
    void pinningTable()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(QList<qint64>, after);
        QFETCH(QStringList, markers);
        pinAt(before);
        // Collects debug messages so the check below can tell whether a save ran.
        LogCapture capture;
        if (action == QLatin1String("pin"))
            togglePining(PersistenceController::shared(), target);
        else
            actionPinUpOrDown(PersistenceController::shared(), target, action == QLatin1String("up"));
        QCOMPARE(positions(), after);
        QCOMPARE(idsOf<SyncStoragePositionsUpdated>(), markers);
        // Nothing to save writes nothing, an unknown postId included.
        QCOMPARE(capture.messages(QtDebugMsg).contains(QStringLiteral("SaveContextUi SUCCESS")), !markers.isEmpty());
    }

    void pinFromAScreen_data()
    {
        QTest::addColumn<qsizetype>("commentSize");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("a short note: at once") << qsizetype(2'000) << true;
        QTest::newRow("a 3 MB note: on the background context") << qsizetype(3'000'000) << false;
    }

    // A screen's pin and move of a pinned note: a short note's on the main
    // thread at once; one whose row is long is written on the background
    // context, with the same result and markers, its texts kept whole.
    void pinFromAScreen()
    {
        QFETCH(qsizetype, commentSize);
        QFETCH(bool, atOnce);
        pinAt({1, 2, 0, 0});
        Notes note = noteById(QStringLiteral("c"));
        // A long title with a non-ASCII first character and an emoji ending the comment check that
        // the write keeps texts whole, whichever path it takes.
        note.title = QStringLiteral("\u0436") + QString(1000, u't');
        note.comment = QString(commentSize, u'c') + QStringLiteral("\U0001F600");
        viewContext().update(note);
        saveContextUi();
        // Clears markers left by seeding, so only the two actions' markers are counted.
        viewContext().write(QStringLiteral("DELETE FROM SyncStoragePositionsUpdated"), {},
                            QStringLiteral("SyncStoragePositionsUpdated"));
        saveContextUi();

        // Pinning c puts it at 1 and pushes a and b to 2 and 3. The short row is written before
        // the call returns, and QTRY_COMPARE waits for the long one.
        togglePiningFromUi(PersistenceController::shared(), QStringLiteral("c"));
        if (atOnce)
            QCOMPARE(positions(), (QList<qint64>{2, 3, 1, 0}));
        QTRY_COMPARE(positions(), (QList<qint64>{2, 3, 1, 0}));
        // Moving c, now at 1, down swaps it with a, giving a 1 and c 2, while b keeps 3.
        actionPinUpOrDownFromUi(PersistenceController::shared(), QStringLiteral("c"), false);
        if (atOnce)
            QCOMPARE(positions(), (QList<qint64>{1, 3, 2, 0}));
        QTRY_COMPARE(positions(), (QList<qint64>{1, 3, 2, 0}));
        // The pin marked c, a, b and the move marked a, c, each in order of the new positions.
        QCOMPARE(idsOf<SyncStoragePositionsUpdated>(), (QStringList{"c", "a", "b", "a", "c"}));
        const Notes after = noteById(QStringLiteral("c"));
        QVERIFY(after.title == note.title);
        QVERIFY(after.comment == note.comment);
    }

    void moveIdUpAndDownSwapNeighbours_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("up") << QStringList{"a", "b", "c"} << true << "b" << QStringList{"b", "a", "c"};
        QTest::newRow("up first") << QStringList{"a", "b"} << true << "a" << QStringList{"a", "b"};
        QTest::newRow("down") << QStringList{"a", "b", "c"} << false << "b" << QStringList{"a", "c", "b"};
        QTest::newRow("down last") << QStringList{"a", "b"} << false << "b" << QStringList{"a", "b"};
        QTest::newRow("absent") << QStringList{"a", "b"} << true << "x" << QStringList{"a", "b"};
        // Only the first "b" moves up, swapping with "a"; the later duplicate stays.
        QTest::newRow("first occurrence") << QStringList{"a", "b", "b"} << true << "b" << QStringList{"b", "a", "b"};
    }

    void moveIdUpAndDownSwapNeighbours()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, up);
        QFETCH(QString, id);
        QFETCH(QStringList, expected);
        up ? moveIdUp(ids, id) : moveIdDown(ids, id);
        QCOMPARE(ids, expected);
    }
};

TSY_TEST_MAIN(TestNotesPinning)
#include "tst_notes_pinning.moc"
