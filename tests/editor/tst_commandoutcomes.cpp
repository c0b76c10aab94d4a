// A note command's write reports its outcome when it commits, to the
// application: the sync follows every committed write, also when the window
// that started it closed at once or the note is long enough to be written on
// the background context; the window's toast shows only while the window is
// there. A write the store refuses (a full disk) says why, changes nothing
// stored and asks for no sync.

#include "EditorTestSupport.h"
#include "TestStore.h"
#include "app/NoteCommands.h"
#include "app/NoteDragDrop.h"
#include "app/ViewModelWindowAlertToast.h"
#include "platform/Analytics.h"
#include "store/AppInfo.h"
#include "store/StorageUser.h"

#include <QMainWindow>
#include <QMimeData>
#include <QPointer>

using namespace tsy;
using namespace tsy::editortest;
using Kind = WindowToast::Kind;

namespace
{

// The five note commands a data row can drive; run() turns each one into exactly one NoteCommands
// call.
enum class Command { drop, moveUnder, toBin, makePublic, pin };

// A window's command object and toasts, as a storage window holds them.
struct CommandWindow {
    // The window is the Qt parent of the toasts and the command object, so deleting a
    // CommandWindow destroys both, and the QPointers then read null instead of dangling.
    QMainWindow window;
    QPointer<ViewModelWindowAlertToast> toasts = new ViewModelWindowAlertToast(&window);
    // Every toast raised by this window, in the order raised, appended by the lambda connected in
    // the constructor; kinds() and the subtitle check read it.
    QList<WindowToast> shown;
    QPointer<NoteCommands> commands;

    CommandWindow()
    {
        // Every window gets the same shared store, analytics and settings singletons, so a
        // command's write lands in the store that the checks later read through
        // PersistenceController::shared().
        WindowEnv env;
        env.window = &window;
        env.store = &PersistenceController::shared();
        env.analytics = &Analytics::shared();
        env.settings = &SettingsNotifier::shared();
        env.vmWindowAlertToast = toasts;
        commands = new NoteCommands(env, &window);
        // The window is the connection's context object, so the lambda is disconnected when the
        // window is destroyed and never appends to a deleted `shown`.
        QObject::connect(toasts, &ViewModelWindowAlertToast::raised, &window,
                         [this](const WindowToast &toast) { shown << toast; });
    }

    // For drop, `postId` must already be stored, because noteForCommand's result is dereferenced
    // without a check; the other commands pass the ids straight through.
    void run(Command command, const QString &postId, const QString &parentId)
    {
        switch (command) {
        case Command::drop: {
            // Drop builds the same mime data a drag of the stored note would carry; the unique_ptr
            // deletes it when this case block ends, after drop() has returned.
            const std::unique_ptr<QMimeData> data(
                noteDragMimeData(NoteDragAnDrop::forNote(*noteForCommand(PersistenceController::shared(), postId))));
            commands->drop(data.get(), parentId);
            break;
        }
        case Command::moveUnder:
            commands->moveUnder(postId, parentId);
            break;
        case Command::toBin:
            commands->deleteNote(postId);
            break;
        case Command::makePublic:
            commands->togglePublic(postId);
            break;
        case Command::pin:
            commands->togglePin(postId);
            break;
        }
    }
    // Reduces the toasts to their kinds so one comparison checks their count, order and type; e.g.
    // a single move gives {noteMovedToAnotherNote}.
    QList<Kind> kinds() const
    {
        QList<Kind> k;
        for (const WindowToast &toast : shown)
            k << toast.kind;
        return k;
    }
};

// Rows are the cross product of command, note size and window closing: 5×2×2 = 20 rows when
// `withWindowClosing` is true, else 5×2 = 10 rows, all with the window kept open.
void addCommandRows(bool withWindowClosing)
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("longNote");
    QTest::addColumn<bool>("windowCloses");
    QTest::addColumn<QString>("syncTag");
    QTest::addColumn<int>("toast"); // the Kind shown after the write, -1 for none
    // Each command's expected sync tag and toast kind; pin expects a sync but no toast, hence -1.
    const struct {
        const char *name;
        Command command;
        const char *tag;
        int toast;
    } commands[] = {
        {"drop", Command::drop, "select_parent", int(Kind::noteMovedToAnotherNote)},
        {"move under", Command::moveUnder, "select_parent", int(Kind::noteMovedToAnotherNote)},
        {"to bin", Command::toBin, "confirm_remove", int(Kind::noteMovedToBin)},
        {"public", Command::makePublic, "toggle_is_public", int(Kind::noteMovedToPublic)},
        {"pin", Command::pin, "toogle_pin", -1},
    };
    // Row names read like "drop, over 1 MB, window closed at once" or "pin, small".
    for (const auto &c : commands)
        for (const bool longNote : {false, true})
            for (const bool closes : withWindowClosing ? QList<bool>{false, true} : QList<bool>{false})
                QTest::addRow("%s, %s%s", c.name, longNote ? "over 1 MB" : "small",
                              closes ? ", window closed at once" : "")
                    << c.command << longNote << closes << QString::fromLatin1(c.tag) << c.toast;
}

} // namespace

class TestCommandOutcomes : public QObject
{
    Q_OBJECT

    QString m_uid;
    // Both ids start with the chosen uid, so they belong to the user set in initTestCase.
    QString m_note;
    QString m_parent;

    // Resets the store to exactly the two notes, optionally makes the moving note long, then
    // empties both sync tables so that syncs caused by this setup are not counted as the command's
    // sync.
    void storeNotes(bool longNote)
    {
        clearStore();
        for (const QString &postId : {m_note, m_parent})
            storeNote(postId, postId.right(4), QString());
        if (longNote) {
            // Its texts over 1 MB: every write of it runs on the background context.
            savePrivateCommentFromUi(PersistenceController::shared(), m_note, QString(1100 * 1024, u'p'));
            // The long write runs on the background context, so this waits until the UI context
            // sees all 1100×1024 = 1,126,400 characters before the command runs.
            QTRY_COMPARE(getNoteDataFromUi(PersistenceController::shared(), m_note)->privateComment.size(),
                         1100 * 1024);
        }
        deleteAllRows<SyncUpdated>();
        deleteAllRows<SyncStoragePositionsUpdated>();
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_commandoutcomes"));
        // Only some users may make notes public.
        m_uid = *publicToggleAllowedUserIds().cbegin();
        StorageUser().setUid(m_uid);
        m_note = m_uid + QStringLiteral("_movingnote");
        m_parent = m_uid + QStringLiteral("_parentnote");
    }
    // After every row, room is given back to the store, so a refused-write row cannot make later
    // rows fail to write; QVERIFY fails the row if that cannot be done.
    void cleanup() { QVERIFY(leaveStoreNoRoom(false)); }

    void committedWriteIsSyncedAndShown_data() { addCommandRows(true); }
    void committedWriteIsSyncedAndShown()
    {
        QFETCH(Command, command);
        QFETCH(bool, longNote);
        QFETCH(bool, windowCloses);
        QFETCH(QString, syncTag);
        QFETCH(int, toast);
        storeNotes(longNote);
        SyncRecorder syncs;
        // Allocated on the heap so that the row can delete it right after run(), before the write
        // has committed, as when a window closes at once.
        auto *window = new CommandWindow;
        window->run(command, m_note, m_parent);
        if (windowCloses)
            delete window;
        // Up to 30 s, because long notes commit on the background context; the next line then
        // requires that exact tag, once and alone, with no duplicate and no other sync.
        QTRY_VERIFY_WITH_TIMEOUT(syncs.tags().contains(syncTag), 30000);
        QCOMPARE(syncs.tags(), QStringList{syncTag});
        const std::optional<Notes> note = getNoteDataFromUi(PersistenceController::shared(), m_note);
        QVERIFY(note);
        switch (command) {
        case Command::drop:
        case Command::moveUnder:
            QCOMPARE(note->idParent, m_parent);
            break;
        case Command::toBin:
            QCOMPARE(note->idPostStatus, qint16(PostStatus::inBin));
            break;
        case Command::makePublic:
            QCOMPARE(note->isPublic, qint16(1));
            break;
        case Command::pin:
            // Pinning is checked through storagePosition becoming 1.
            QCOMPARE(note->storagePosition, qint64(1));
            break;
        }
        // With the window gone, only the stored change and the sync are checked; its toasts no
        // longer exist.
        if (windowCloses)
            return;
        if (toast >= 0)
            QTRY_COMPARE(window->kinds(), QList<Kind>{Kind(toast)});
        else
            QVERIFY(window->kinds().isEmpty());
        delete window;
    }

    void refusedWriteChangesNothing_data() { addCommandRows(false); }
    void refusedWriteChangesNothing()
    {
        QFETCH(Command, command);
        QFETCH(bool, longNote);
        storeNotes(longNote);
        // A snapshot of every Notes row taken before the store is made full, so the refused write
        // can be checked for changing none of them.
        const QList<Notes> before = allRows<Notes>();
        SyncRecorder syncs;
        CommandWindow window;
        // The store is made full only after storeNotes, so the setup's own writes still succeed.
        QVERIFY(leaveStoreNoRoom(true));
        window.run(command, m_note, m_parent);
        // Exactly one toast, of the refused kind; the long wait covers the refusal coming from the
        // background context.
        QTRY_COMPARE_WITH_TIMEOUT(window.kinds(), QList<Kind>{Kind::writeRefused}, 30000);
        // The subtitle carries the reason, here that the disk is full.
        QVERIFY(window.shown.first().subtitle.contains(QStringLiteral("disk is full. Free some space and try again")));
        QCOMPARE(allRows<Notes>(), before);
        // A refused write asks for no sync.
        QVERIFY(syncs.tags().isEmpty());
    }
};

TSY_TEST_MAIN(TestCommandOutcomes)
#include "tst_commandoutcomes.moc"
