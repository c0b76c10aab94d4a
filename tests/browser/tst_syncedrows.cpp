// Notes arriving by sync (the loopback test service and the real sync
// engine) into open lists: the storage window and the bin. However many come
// and wherever the user's current row is, the window keeps running, its
// models stay sound, and scrolling to the end shows exactly the notes a
// fresh read of the same list shows.

#include "BrowserTestSupport.h"
#include "SyncTestSupport.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BinScreen.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/LiveListModel.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>

using namespace tsy;
using namespace tsy::synctest;

namespace
{

// "<user>_s0000000042": ids of the account, in the order they are made.
QString noteId(const QString &userId, const QString &prefix, int i)
{
    return userId + QLatin1Char('_') + prefix + QString::number(i).rightJustified(9, QLatin1Char('0'));
}

// `count` notes stored on this device: first-level active notes (the
// first `pinned` of them pinned), or notes in the bin; saved at 1000 + i.
// Ids "<user>_<prefix>0000000042".
void storeLocally(const QString &userId, int count, int pinned = 0, bool inBin = false,
                  const QString &prefix = QStringLiteral("l"))
{
    QList<Notes> notes;
    for (int i = 0; i < count; ++i) {
        Notes n = test::note(noteId(userId, prefix, i), QStringLiteral("Local %1").arg(i), 1000 + i);
        n.storagePosition = i < pinned ? i + 1 : 0;
        if (inBin) {
            n.idPostStatus = PostStatus::inBin;
            n.isOnWorkroomFirstLevel = 0;
        }
        notes << n;
    }
    test::store(notes);
    QCoreApplication::sendPostedEvents();
}

// `count` newer notes as another device puts them on the service (one
// push for all): records "r0".."r<count-1>", saved after every local note.
QList<QJsonObject> newerNotes(const QString &userId, int count, bool inBin = false,
                              const QString &prefix = QStringLiteral("r"), qint64 tsSaved = 1800000000000LL)
{
    QList<QJsonObject> records;
    for (int i = 0; i < count; ++i) {
        QJsonObject record = noteRecord(noteId(userId, prefix, i), QStringLiteral("Remote %1").arg(i));
        record.insert("ts_saved", tsSaved + i);
        if (inBin) {
            record.insert("id_post_status", int(PostStatus::inBin));
            record.insert("is_on_workroom_1st_lvl", 0);
        }
        records << record;
    }
    return records;
}

QStringList keysOf(const QList<Notes> &notes)
{
    QStringList keys;
    for (const Notes &n : notes)
        keys << n.postId;
    return keys;
}

// What a fresh read of these lists shows, one after another.
QStringList freshRead(const QList<FetchRequest<Notes>> &requests)
{
    QStringList keys;
    for (const FetchRequest<Notes> &request : requests)
        keys += keysOf(PersistenceController::shared().viewContext().fetch<Notes>(request.predicate, request.sortBy).value());
    return keys;
}

// Testers of a row model and of each of its parts, failing the test on
// any fault of theirs.
struct Testers {
    std::vector<std::unique_ptr<QAbstractItemModelTester>> all;
    explicit Testers(NoteRowsModel *model)
    {
        using Mode = QAbstractItemModelTester::FailureReportingMode;
        all.push_back(std::make_unique<QAbstractItemModelTester>(model, Mode::QtTest));
        for (LiveListModel *part : model->parts())
            all.push_back(std::make_unique<QAbstractItemModelTester>(part, Mode::QtTest));
    }
};

} // namespace

class TestSyncedRows : public QObject
{
    Q_OBJECT

    SignedInService m_service;
    int m_round = 0; // of a test whose local notes need ids of their own

    // The notes put on the service by another device: its push brings the
    // sync, and the lists follow it.
    void arrive(const QList<QJsonObject> &records)
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_service.service.openGatewayConnections(m_service.userId) > 0, 20000);
        QVERIFY(drainWorkQueues()); // (the sync of the connection's start)
        QVERIFY(m_service.service.model().putNotes(m_service.userId, records));
        QStringList ids;
        for (const QJsonObject &record : records)
            ids << record.value("id_post").toString();
        StoreContext &view = PersistenceController::shared().viewContext();
        QTRY_COMPARE_WITH_TIMEOUT(view.fetch<Notes>(Predicate::in("postId", ids)).value().size(), ids.size(), 60000);
        QVERIFY(drainWorkQueues());
        QTRY_VERIFY(!PersistenceController::shared().changes().isApplying());
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_syncedrows"));
        QVERIFY(m_service.start());
        StorageUser().setUid(m_service.userId);
        // The user was asked to rate the program before: no prompt comes
        // up over the windows.
        m_service.service.model().changeAccount(m_service.userId,
                                                [](testservice::Account &account) { account.tsRateAsked = 1; });
        StorageUser().setTsRateAsked(1);
        startSyncEngine();
    }
    void cleanupTestCase() { QVERIFY(drainWorkQueues()); }
    void init()
    {
        QVERIFY(drainWorkQueues());
        synctest::clearStore();
        for (const QJsonObject &record : m_service.service.model().notes(m_service.userId))
            m_service.service.model().deleteNote(record.value("id_post").toString());
        StorageUser settings;
        settings.setTsLastSyncNotes(0);
        settings.setTsLastSyncStoragePosition(0);
        QCoreApplication::sendPostedEvents();
    }

    void aSyncIntoTheStorageWindowUnderItsCurrentRow_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("arriving");
        QTest::addColumn<int>("batches"); // loaded before the sync (beyond the first rows)
        QTest::newRow("1,000 + 150") << 1000 << 150 << 0;
        QTest::newRow("1,000 + 300") << 1000 << 300 << 0;
        QTest::newRow("1,000 + 300, two batches loaded") << 1000 << 300 << 2;
        QTest::newRow("1,000 + 1,000") << 1000 << 1000 << 1;
        QTest::newRow("3,000 + 500") << 3000 << 500 << 1;
        QTest::newRow("500 + 300") << 500 << 300 << 0;
        QTest::newRow("250 + 500") << 250 << 500 << 3;
    }

    // The storage window scrolled to the end of its loaded rows, its
    // current row the last of them: the sync's newer notes push those rows
    // down and out of what the list holds, the list moves the current row
    // and scrolls, and asks for more rows meanwhile.
    void aSyncIntoTheStorageWindowUnderItsCurrentRow()
    {
        QFETCH(int, stored);
        QFETCH(int, arriving);
        QFETCH(int, batches);
        storeLocally(m_service.userId, stored, 3);
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        NoteRowsModel *model = f.screen->storageModel();
        QTRY_VERIFY(model->noteCount() >= 64);
        for (int i = 0; i < batches && model->canFetchMore({}); ++i)
            model->fetchMore({});
        Testers testers(model);
        list->setFocus();
        list->setCurrentIndex(model->index(model->noteCount() - 1, 0));
        list->scrollToBottom();
        QCoreApplication::processEvents();
        const int rowsBefore = model->noteCount();

        arrive(newerNotes(m_service.userId, arriving));
        // The newest notes head the list below the pinned ones, and the
        // list still holds as many rows as it had loaded (or more).
        QTRY_COMPARE(model->keyAt(3), noteId(m_service.userId, QStringLiteral("r"), arriving - 1));
        QTRY_VERIFY(model->noteCount() >= std::min(rowsBefore, stored + arriving));
        QVERIFY(list->currentIndex().isValid());

        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        QTRY_VERIFY(!model->canFetchMore({}));
        QCOMPARE(model->noteIds(), freshRead({pinnedNotesFetchRequest(), storageNotesFetchRequest()}));
        QCOMPARE(model->noteCount(), stored + arriving);
    }

    void theUsersPlaceSurvivesASync_data()
    {
        QTest::addColumn<int>("arriving");
        QTest::addColumn<QString>("place");
        for (const int arriving : {5, 300, 700})
            for (const char *place : {"top", "middle", "last loaded", "pinned"})
                QTest::addRow("%d newer, %s", arriving, place) << arriving << QString::fromLatin1(place);
    }

    // The user is on a note of the storage window (200 of 297 unpinned
    // notes loaded) when another device's newer notes come: the note stays
    // current, selected and on screen, the keyboard stays on the list, and
    // Delete acts on that note, wherever the new rows pushed it.
    void theUsersPlaceSurvivesASync()
    {
        QFETCH(int, arriving);
        QFETCH(QString, place);
        constexpr int pinned = 3;
        // (ids of their own: the service remembers what became of the notes
        // of earlier rows)
        storeLocally(m_service.userId, 300, pinned, false, QStringLiteral("k%1_").arg(m_round++));
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        NoteRowsModel *model = f.screen->storageModel();
        // The first rows, then the rest of the first batch.
        QTRY_COMPARE(model->noteCount(), pinned + 200);
        Testers testers(model);
        const int row = place == QLatin1String("top")      ? pinned
                        : place == QLatin1String("middle") ? pinned + 100
                        : place == QLatin1String("pinned") ? 1
                                                           : model->noteCount() - 1;
        list->setFocus();
        list->setCurrentIndex(model->index(row, 0));
        list->scrollTo(list->currentIndex());
        const QString key = model->keyAt(row);
        QCOMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), key);

        arrive(newerNotes(m_service.userId, arriving));
        QTRY_COMPARE(model->keyAt(pinned), noteId(m_service.userId, QStringLiteral("r"), arriving - 1));
        QVERIFY(drainWorkQueues());
        QCoreApplication::processEvents();

        const QModelIndex current = list->currentIndex();
        QCOMPARE(current.data(NoteRowsModel::KeyRole).toString(), key);
        QVERIFY(list->selectionModel()->isSelected(current));
        QTRY_VERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
        QCOMPARE(QApplication::focusWidget(), list);

        QTest::keyClick(list, Qt::Key_Delete);
        // (written on the background context when the indexer, busy with the
        // notes that arrived, holds the write lock)
        QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), key)->idPostStatus, PostStatus::inBin);
        QTRY_COMPARE(model->rowOf(key), -1);
    }

    void aListThatOutgrowsItsRowsShowsThemAll_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("pinned");
        QTest::addColumn<int>("arriving");
        QTest::newRow("storage, 3 pinned and 7, 60 arrive") << "storage" << 10 << 3 << 60;
        QTest::newRow("storage, 3 pinned and 7, 300 arrive") << "storage" << 10 << 3 << 300;
        QTest::newRow("storage, 40, 30 arrive") << "storage" << 40 << 0 << 30;
        QTest::newRow("bin, 150, 100 arrive") << "bin" << 150 << 0 << 100;
        QTest::newRow("bin, 190, 30 arrive") << "bin" << 190 << 0 << 30;
    }

    // A list that held every note grows past the rows it had loaded: the
    // oldest notes stay within reach (Ctrl+Down fetches and scrolls to the
    // end), and a new note after it hides none.
    void aListThatOutgrowsItsRowsShowsThemAll()
    {
        QFETCH(QString, window);
        QFETCH(int, stored);
        QFETCH(int, pinned);
        QFETCH(int, arriving);
        const bool bin = window == QLatin1String("bin");
        storeLocally(m_service.userId, stored, pinned, bin);
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        NoteRowsModel *model = f.screen->storageModel();
        QList<FetchRequest<Notes>> requests{pinnedNotesFetchRequest(), storageNotesFetchRequest()};
        if (bin) {
            f.app->windows().openBinWindow();
            auto *screen = f.app->windows().binWindow()->findChild<BinScreen *>();
            QVERIFY(screen);
            list = screen->list();
            model = screen->model();
            requests = {binRootNotesFetchRequest()};
        }
        QTRY_COMPARE(model->noteIds(), freshRead(requests));
        Testers testers(model);

        arrive(newerNotes(m_service.userId, arriving, bin));
        QTRY_COMPARE(model->keyAt(pinned), noteId(m_service.userId, QStringLiteral("r"), arriving - 1));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        QTRY_COMPARE(model->noteIds(), freshRead(requests));
        QCOMPARE(model->noteCount(), stored + arriving);
        // The oldest note is the last row, on screen.
        const QString oldest = noteId(m_service.userId, QStringLiteral("l"), pinned < stored ? pinned : 0);
        QCOMPARE(model->keyAt(model->noteCount() - 1), oldest);
        QTRY_VERIFY(list->viewport()->rect().intersects(list->visualRect(model->index(model->rowOf(oldest), 0))));

        // One more note from the service hides none either.
        arrive(newerNotes(m_service.userId, 1, bin, QStringLiteral("x"), 1900000000000LL));
        QTRY_COMPARE(model->keyAt(pinned), noteId(m_service.userId, QStringLiteral("x"), 0));
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        QTRY_COMPARE(model->noteIds(), freshRead(requests));
        QCOMPARE(model->noteCount(), stored + arriving + 1);
    }
};

TSY_TEST_MAIN(TestSyncedRows)
#include "tst_syncedrows.moc"
