/*
 * Table-driven tests fix how a note's row is read: its stored status number as active or in the
 * bin, its post id as made by the signed-in user, editability, and pinning from its storage
 * position. Each _data slot lists rows that the slot after it fetches, sets on a fresh Notes value
 * and checks against every matching helper.
 */
#include "store/NoteFacts.h"

#include <QTest>

using namespace tsy;

// What a note's row says about it, read the same way by every screen, the
// store's writes and the sync.
class TestNoteFacts : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    // The status numbers are the ones stored and sent: 1 active, 3 in the bin.
    void status_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("inBin");
        QTest::newRow("1 active") << 1 << true << false;
        QTest::newRow("3 in the bin") << 3 << false << true;
        // Only 1 and 3 carry a meaning; 0 and 2 must read as neither active nor in the bin.
        QTest::newRow("0 never written here") << 0 << false << false;
        QTest::newRow("2 unknown") << 2 << false << false;
    }
    void status()
    {
        QFETCH(int, stored);
        QFETCH(bool, active);
        QFETCH(bool, inBin);
        Notes note;
        note.idPostStatus = qint16(stored);
        QCOMPARE(isActiveNote(note), active);
        QCOMPARE(isInBin(note), inBin);
        // The PostStatus constants must equal the stored numbers, so raw comparisons agree with
        // the helpers.
        QCOMPARE(note.idPostStatus == PostStatus::active, active);
        QCOMPARE(note.idPostStatus == PostStatus::inBin, inBin);
    }

    void ownNote_data()
    {
        QTest::addColumn<QString>("postId");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("own");
        QTest::newRow("made by the user") << "abcdefghij_0123456789"
                                          << "abcdefghij" << true;
        QTest::newRow("made by another user") << "klmnopqrst_0123456789"
                                              << "abcdefghij" << false;
        // "abcde" starts "abcdefghij_…" yet must not count, so a bare prefix match is not enough.
        QTest::newRow("the user's id is only the start of the maker's") << "abcdefghij_0123456789"
                                                                        << "abcde" << false;
        // An empty uid must own nothing, even though an empty string starts every id.
        QTest::newRow("signed out") << "abcdefghij_0123456789"
                                    << "" << false;
        QTest::newRow("signed out, note without an id") << ""
                                                        << "" << false;
        // An id with no underscore part still counts when it equals the uid.
        QTest::newRow("the id is the user's id alone") << "abcdefghij"
                                                       << "abcdefghij" << true;
    }
    void ownNote()
    {
        QFETCH(QString, postId);
        QFETCH(QString, uid);
        QFETCH(bool, own);
        Notes note;
        note.postId = postId;
        QCOMPARE(isOwnNote(note, uid), own);
        // The check on a bare post id must give the same answer as the one on the note.
        QCOMPARE(isMadeBy(postId, uid), own);
        // Editable: an own note, while it is active.
        note.idPostStatus = PostStatus::active;
        QCOMPARE(isEditableBy(note, uid), own);
        // Even the owner cannot edit a note in the bin.
        note.idPostStatus = PostStatus::inBin;
        QVERIFY(!isEditableBy(note, uid));
    }

    void pinned_data()
    {
        QTest::addColumn<qint64>("storagePosition");
        QTest::addColumn<bool>("pinned");
        // Position 0 means unpinned; any positive position, such as 1 or 7, means pinned.
        QTest::newRow("not pinned") << qint64(0) << false;
        QTest::newRow("first") << qint64(1) << true;
        QTest::newRow("later") << qint64(7) << true;
    }
    void pinned()
    {
        QFETCH(qint64, storagePosition);
        QFETCH(bool, pinned);
        Notes note;
        note.storagePosition = storagePosition;
        QCOMPARE(isPinned(note), pinned);
    }
};

QTEST_GUILESS_MAIN(TestNoteFacts)
#include "tst_notefacts.moc"
