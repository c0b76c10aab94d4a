// What the user types right after a shortcut that opens a sheet goes into
// that sheet (Ctrl+Shift+N: the new note; Ctrl+E, Ctrl+Shift+E in a note
// window: the note's sheet, its private comment), on a real X display: the
// keys come from the X server (XTest, through xdotool) before the sheet has
// the input focus, so the server sends them to the window the sheet blocks
// by then.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "app/Windows.h"
#include "browser/StorageWithSearchScreen.h"
#include "editor/NoteEditSheet.h"
#include "editor/PrivateCommentSheet.h"
#include "app/RootViews.h"
#include "app/WindowManager.h"
#include "browser/NoteListView.h"
#include "browser/SelectParentNoteSheet.h"
#include "store/StoreChanges.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QToolButton>
#include <functional>
#include <utility>
#include <thread>

using namespace tsy;
using namespace tsy::journey;

namespace
{

enum class Typed {
    withTheShortcut, // every key reaches the server before the app reads one
    asTheSheetOpens, // the keys come while the sheet is being shown
};

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// One xdotool command after the other ("type" takes every argument after it).
bool xdotoolEach(const QList<QStringList> &commands)
{
    for (const QStringList &command : commands)
        if (!xdotool(command))
            return false;
    return true;
}

// Another device's notes arriving as the sync engine writes them: from a
// work thread, on the store's background context, inside one answer.
bool landNotesOfAnotherDevice(int count)
{
    bool written = true;
    std::thread([&] {
        PersistenceController &store = PersistenceController::shared();
        const ApplyingChanges applying(store.changes());
        store.performAndWait([&](StoreContext &background) {
            const qint64 now = nowMs();
            for (int i = 0; i < count; ++i) {
                Notes note;
                note.postId = QStringLiteral("other-device-%1").arg(i);
                note.title = QStringLiteral("From the laptop %1").arg(i);
                note.comment = QStringLiteral("Written on the laptop");
                note.idPostStatus = PostStatus::active;
                note.isOnWorkroomFirstLevel = 1;
                note.tsCreated = note.tsSaved = now - i;
                written = background.upsert(note) && written;
            }
            written = store.saveContextBackground() && written;
        });
    }).join();
    return written;
}

// The run's storage window once the start-up's sync is done, active.
MainGroupWindow *activeStorageWindow(const JourneyApp &run)
{
    MainGroupWindow *storage = run.storageWindow();
    if (!run.settle())
        return nullptr;
    storage->activateWindow();
    return QTest::qWaitForWindowActive(storage) ? storage : nullptr;
}

// Runs `then` once, inside the show of the first sheet of its kind (the note
// edit sheet unless told): before it is mapped, so before it can have the
// input focus.
template <class Sheet = NoteEditSheet> class OnSheetShow : public QObject
{
  public:
    explicit OnSheetShow(std::function<void()> then) : m_then(std::move(then)) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_then && qobject_cast<Sheet *>(watched))
            std::exchange(m_then, {})();
        return false;
    }

  private:
    std::function<void()> m_then;
};

} // namespace

class TestKeysAfterSheetShortcut : public QObject
{
    Q_OBJECT

    JourneyService m_service;

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0,
                 "xdotool is missing: scripts/install-deps installs it");
    }

    void theTypedKeysLandInTheNewNote_data()
    {
        QTest::addColumn<Typed>("typed");
        QTest::addColumn<QList<QStringList>>("keys"); // xdotool commands after the shortcut
        QTest::addColumn<int>("landingNotes"); // another device's, while the keys come
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("savedByTypedKeys");

        const QString title = QStringLiteral("Groceries for Sunday");
        const QString text = QStringLiteral("milk, eggs, Bread");
        const QList<QStringList> typeTitle{{QStringLiteral("type"), title}};
        QTest::newRow("title typed with the shortcut") << Typed::withTheShortcut << typeTitle << 0 << title << QString()
                                                       << false;
        QTest::newRow("title, Tab, text and Ctrl+S typed with the shortcut")
            << Typed::withTheShortcut
            << QList<QStringList>{{QStringLiteral("type"), title},
                                  {QStringLiteral("key"), QStringLiteral("Tab")},
                                  {QStringLiteral("type"), text},
                                  {QStringLiteral("key"), QStringLiteral("ctrl+s")}}
            << 0 << title << text << true;
        QTest::newRow("title typed as the sheet opens") << Typed::asTheSheetOpens << typeTitle << 0 << title << QString()
                                                        << false;
        QTest::newRow("title typed as the sheet opens, another device's notes landing")
            << Typed::asTheSheetOpens << typeTitle << 400 << title << QString() << false;
    }

    void theTypedKeysLandInTheNewNote()
    {
        QFETCH(Typed, typed);
        QFETCH(QList<QStringList>, keys);
        QFETCH(int, landingNotes);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, savedByTypedKeys);
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *storage = activeStorageWindow(run);
        QVERIFY(storage);

        const QStringList shortcut{QStringLiteral("key"), QStringLiteral("ctrl+shift+n")};
        if (typed == Typed::withTheShortcut) {
            // The app reads nothing while xdotool runs.
            QVERIFY(xdotoolEach(QList<QStringList>{shortcut} + keys));
        } else {
            bool sent = false;
            OnSheetShow<> duringShow([&] {
                sent = (landingNotes == 0 || landNotesOfAnotherDevice(landingNotes)) && xdotoolEach(keys);
            });
            QVERIFY(xdotool(shortcut));
            QTRY_VERIFY(sent);
        }

        if (savedByTypedKeys) {
            std::optional<Notes> written;
            QTRY_VERIFY(written = noteTitled(title));
            QCOMPARE(written->comment, text);
        } else {
            // (a saved sheet deletes itself)
            QPointer<NoteEditSheet> sheet = openedEditSheet(storage);
            QVERIFY(sheet);
            QTRY_COMPARE(sheet->titleEditor()->exactText(), title);
            QCOMPARE(sheet->textEditor()->exactText(), text);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->titleEditor()));
            // Typed on after the sheet has the focus: still at the end.
            QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("!")}));
            QTRY_COMPARE(sheet->titleEditor()->exactText(), title + QStringLiteral("!"));
            if (landingNotes == 0)
                shootBoth(sheet, QStringLiteral("new-note-typed-at-once"));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
            QTRY_VERIFY(!sheet || !sheet->isVisible());
            std::optional<Notes> written;
            QTRY_VERIFY(written = noteTitled(title + QStringLiteral("!")));
            QCOMPARE(written->comment, text);
        }
        if (landingNotes > 0)
            QTRY_VERIFY(noteTitled(QStringLiteral("From the laptop %1").arg(landingNotes - 1)));
        QVERIFY(drainWorkQueues());
    }

    // In a note window, Ctrl+E and Ctrl+Shift+E typed with what follows
    // them: the keys go into the sheet they open, none lost.
    void theTypedKeysLandInTheSheetOfTheNote_data()
    {
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("Ctrl+E, the note") << "ctrl+e";
        QTest::newRow("Ctrl+Shift+E, its private comment") << "ctrl+shift+e";
    }
    void theTypedKeysLandInTheSheetOfTheNote()
    {
        QFETCH(QString, shortcut);
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *storage = activeStorageWindow(run);
        QVERIFY(storage);
        const QString title = QStringLiteral("Harbour walk");
        auto *add = storage->findChild<QToolButton *>(QStringLiteral("addButton"));
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(fillAndSave(openedEditSheet(storage), {title, {}, {}, {}}));
        std::optional<Notes> note;
        QTRY_VERIFY(note = noteTitled(title));
        NoteListView *list = nullptr;
        QTRY_VERIFY((list = listNamed(storage, QStringLiteral("storageList"))) && titlesIn(list).contains(title));
        QVERIFY(clickRow(list, title, Qt::ControlModifier));
        MainGroupWindow *noteWindow = nullptr;
        QTRY_VERIFY((noteWindow = run.app().windows().mainWindowFor(NoteViewer{note->postId})) &&
                    noteWindow->isVisible());
        noteWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(noteWindow));

        const QString typed = QStringLiteral("typed at once");
        QVERIFY(xdotoolEach({{QStringLiteral("key"), shortcut}, {QStringLiteral("type"), typed}}));
        ExactTextEdit *editor = nullptr;
        if (shortcut == QLatin1String("ctrl+e")) {
            QTRY_VERIFY(openedEditSheet(noteWindow));
            editor = openedEditSheet(noteWindow)->titleEditor();
        } else {
            PrivateCommentSheet *sheet = nullptr;
            QTRY_VERIFY((sheet = noteWindow->findChild<PrivateCommentSheet *>()) && sheet->isVisible());
            editor = sheet->editor();
        }
        QTRY_VERIFY(editor->exactText().contains(typed));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor));
        QVERIFY(drainWorkQueues());
    }

    // "Move To ..." chosen from a row's menu, its search typed and Return
    // pressed as the picker opens: the keys go into its search field, none
    // lost to the window behind, and the Return moves the note once the
    // search has answered.
    void theKeysTypedAsMoveToOpensSearchIt()
    {
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *storage = activeStorageWindow(run);
        QVERIFY(storage);
        auto *add = storage->findChild<QToolButton *>(QStringLiteral("addButton"));
        QVERIFY(add);
        for (const QString &title : {QStringLiteral("Beta harbour"), QStringLiteral("Groceries")}) {
            QTest::mouseClick(add, Qt::LeftButton);
            QVERIFY(fillAndSave(openedEditSheet(storage), {title, {}, {}, {}}));
            QTRY_VERIFY(noteTitled(title));
        }
        NoteListView *list = nullptr;
        QTRY_VERIFY((list = listNamed(storage, QStringLiteral("storageList"))) &&
                    titlesIn(list).contains(QStringLiteral("Groceries")));

        bool sent = false;
        OnSheetShow<SelectParentNoteSheet> duringShow([&] {
            sent = xdotoolEach({{QStringLiteral("type"), QStringLiteral("harbour")},
                                {QStringLiteral("key"), QStringLiteral("Return")}});
        });
        QVERIFY(chooseRowCommand(list, QStringLiteral("Groceries"), QStringLiteral("Move To ...")));
        QTRY_VERIFY(sent);
        const QString parent = noteTitled(QStringLiteral("Beta harbour"))->postId;
        QTRY_COMPARE(noteTitled(QStringLiteral("Groceries"))->idParent, parent);
        QTRY_VERIFY(!storage->findChild<SelectParentNoteSheet *>() ||
                    !storage->findChild<SelectParentNoteSheet *>()->isVisible());
        QVERIFY(drainWorkQueues());
    }

    // While searching Ctrl+Shift+N opens nothing: what is typed with it goes
    // on into the search field, in order, once.
    void keysAfterTheShortcutStayWhereNoSheetOpens()
    {
        clearStore();
        m_service.signInApp();
        JourneyApp run(m_service);
        MainGroupWindow *storage = activeStorageWindow(run);
        QVERIFY(storage);
        auto *screen = storage->findChild<StorageWithSearchScreen *>();
        QVERIFY(screen);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")}));
        QTRY_VERIFY(screen->searchField()->hasFocus());

        QVERIFY(xdotoolEach({{QStringLiteral("type"), QStringLiteral("Gro")},
                             {QStringLiteral("key"), QStringLiteral("ctrl+shift+n")},
                             {QStringLiteral("type"), QStringLiteral("ceries")}}));
        QTRY_COMPARE(screen->searchField()->text(), QStringLiteral("Groceries"));
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral(" list")}));
        QTRY_COMPARE(screen->searchField()->text(), QStringLiteral("Groceries list"));
        QVERIFY(storage->findChildren<NoteEditSheet *>().isEmpty());
        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestKeysAfterSheetShortcut)
#include "tst_keysaftersheetshortcut.moc"
