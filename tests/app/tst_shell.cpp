#include "AppTestSupport.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "app/GlobalViewModels.h"
#include "app/NavigationStack.h"
#include "app/NoteUrl.h"
#include "app/RootViews.h"
#include "app/ScreenView.h"
#include "app/SingleInstance.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "store/StorageUser.h"
#include "sync/ViewModelGw.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace tsy;

namespace
{

const QString idA = QStringLiteral("abcdefghij_AAAAAAAAAA");
const QString idB = QStringLiteral("abcdefghij_BBBBBBBBBB");
const QString idC = QStringLiteral("abcdefghij_CCCCCCCCCC");

// Captures what the process writes to its standard output meanwhile.
class StdoutCapture
{
  public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_file.open();
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

  private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

QStringList menuTitles(QMenu *menu)
{
    QStringList titles;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    return titles;
}

QMenu *menuNamed(QMainWindow *window, const QString &title)
{
    for (QAction *action : window->menuBar()->actions())
        if (action->text().remove(QLatin1Char('&')) == title)
            return action->menu();
    return nullptr;
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

    std::unique_ptr<TsyApp> makeApp(ScreenFactories screens = {})
    {
        TsyApp::Options options;
        options.screens = std::move(screens);
        return std::make_unique<TsyApp>(std::move(options));
    }

  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_shell");
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
    }
    // Signed out unless a test signs in: a stored token makes every storage
    // window connect the gateway.
    void init() { StorageUser().setAppToken(QString()); }

    void windowsOpenOnceAndRaise()
    {
        auto app = makeApp();
        app->start();
        WindowManager &windows = app->windows();
        QCOMPARE(windows.mainWindows().size(), 1);
        MainGroupWindow *storage = windows.mainWindows().first();
        QVERIFY(storage->value().isStorage());
        QCOMPARE(storage->windowTitle(), QStringLiteral("Storage"));
        QCOMPARE(storage->size(), QSize(500, 800));
        QVERIFY(qobject_cast<StorageContentView *>(storage->rootView()));

        windows.openBinWindow();
        BinWindow *bin = windows.binWindow();
        windows.openBinWindow();
        QCOMPARE(windows.binWindow(), bin);
        QCOMPARE(bin->windowTitle(), QStringLiteral("Bin"));
        QCOMPARE(bin->size(), QSize(400, 600));
        QCOMPARE(bin->minimumSize(), QSize(400, 400));

        windows.openSettingsWindow();
        SettingsWindow *settings = windows.settingsWindow();
        windows.openSettingsWindow();
        QCOMPARE(windows.settingsWindow(), settings);
        QCOMPARE(settings->size(), QSize(400, 600));
        auto *page = qobject_cast<ScreenFrame *>(settings->centralWidget());
        QVERIFY(page);
        QCOMPARE(page->screenName(), QStringLiteral("ScreenNotesSettings"));

        windows.openNoteWindow(idA);
        MainGroupWindow *note = windows.mainWindowFor(NoteViewer{idA});
        QVERIFY(note);
        windows.openNoteWindow(idA);
        QCOMPARE(windows.mainWindows().size(), 2);
        QVERIFY(qobject_cast<NoteContainerView *>(note->rootView()));

        // "New Window" always opens another storage window.
        windows.newStorageWindow();
        QCOMPARE(windows.mainWindows().size(), 3);
        QCOMPARE(windows.allWindows().size(), 5);

        // Closing the last window ends the application's event loop.
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QTimer::singleShot(0, this, [&windows] {
            for (AppWindow *window : windows.allWindows())
                window->close();
        });
        // The guard goes with this test: left to the test object, it would
        // fire in a later test and end that test's event loop.
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        guard.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
        QCOMPARE(lastClosed.size(), 1);
        QTRY_VERIFY(windows.allWindows().isEmpty());
    }

    void eachWindowGetsItsOwnObjects()
    {
        auto app = makeApp();
        app->start();
        app->windows().newStorageWindow();
        app->windows().openBinWindow();
        const QList<MainGroupWindow *> storage = app->windows().mainWindows();
        const WindowEnv first = storage[0]->rootView()->env();
        const WindowEnv second = storage[1]->rootView()->env();
        QVERIFY(first.router && first.router != second.router);
        QVERIFY(first.vmWindowAlertToast != second.vmWindowAlertToast);
        // One sign-in state for the application: what one window's sign-in does, every storage window shows.
        QCOMPARE(first.vmGlobalShowOnboarding, &app->vmGlobalShowOnboarding());
        QCOMPARE(second.vmGlobalShowOnboarding, &app->vmGlobalShowOnboarding());
        QVERIFY(first.vmGlobalShowDocs && first.vmGlobalShowEmailAuth);
        QCOMPARE(first.vmGw, &app->vmGw());
        QCOMPARE(first.vmGlobal, &app->vmGlobal());
        QCOMPARE(first.vmGlobalDragging, &app->vmGlobalDragging());
        QCOMPARE(first.store, &app->store());

        const WindowEnv bin = app->windows().binWindow()->rootView()->env();
        QVERIFY(!bin.vmGw);
        QVERIFY(bin.store && bin.vmGlobalDragging && bin.vmGlobal && bin.router && bin.vmWindowAlertToast);
        QVERIFY(!bin.vmGlobalShowOnboarding);

        const WindowEnv settings = app->environment(nullptr, AppWindow::Kind::settings);
        // The settings screen counts unsynced changes and staged bytes, says that
        // the account is being left (which locks the other windows), and quits
        // after a sign-out.
        QCOMPARE(settings.store, &app->store());
        QCOMPARE(settings.vmGlobal, &app->vmGlobal());
        QVERIFY(settings.vmGw && settings.quitApplication && !settings.vmGlobalDragging);
    }

    void routerPathsAndTheNavigationStack()
    {
        Router router;
        QSignalSpy changed(&router, &Router::pathChanged);
        router.routerPop();
        QVERIFY(router.isEmpty());
        QCOMPARE(changed.size(), 0);
        router.pushNoteViewer(idA);
        router.pushNoteViewer(idA);
        QCOMPARE(router.path().size(), 2);
        QCOMPARE(router.path()[0], router.path()[1]);
        QCOMPARE(router.path()[1].id(), QStringLiteral("noteViewer_") + idA);
        QCOMPARE(qHash(router.path()[0]), qHash(Route::noteViewer(idA)));

        QStringList built;
        NavigationStack stack(
            &router, new QWidget,
            [&](const Route &route, QWidget *parent) {
                built << route.postId;
                return new QWidget(parent);
            },
            nullptr);
        QCOMPARE(stack.depth(), 2);
        QWidget *top = stack.topScreen();
        router.routerPop();
        QCOMPARE(stack.depth(), 1);
        // The stack's own back action pops, and only while a screen is pushed.
        QVERIFY(stack.backAction()->isEnabled());
        stack.backAction()->trigger();
        QCOMPARE(stack.depth(), 0);
        QVERIFY(!stack.backAction()->isEnabled());
        stack.backAction()->trigger();
        QVERIFY(router.isEmpty());
        router.pushNoteViewer(idA);
        router.pushNoteViewer(idB);
        QCOMPARE(stack.depth(), 2);
        QVERIFY(stack.topScreen() != top);
        QCOMPARE(built, (QStringList{idA, idA, idA, idB}));
        router.setPath({});
        QCOMPARE(stack.topScreen(), stack.root());
    }

    void noteLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("postId");
        QTest::newRow("plain") << "tsy://note?id=" + idA << idA;
        QTest::newRow("first id wins") << "tsy://note?id=" + idA + "&id=" + idB << idA;
        QTest::newRow("other items first") << "tsy://x/y?a=1&id=" + idB << idB;
        QTest::newRow("no id") << "tsy://note?x=1"
                               << "";
        QTest::newRow("empty id") << "tsy://note?id="
                                  << "";
        QTest::newRow("no query") << "tsy://note"
                                  << "";
        QTest::newRow("not an id") << "tsy://note?id=0"
                                   << "";
        QTest::newRow("path in id") << "tsy://note?id=../../etc"
                                    << "";
        QTest::newRow("too long") << "tsy://note?id=" + idA + "x"
                                  << "";
        QTest::newRow("encoded junk") << "tsy://note?id=abcdefghij_%2F%2F%2F%2F%2F%2F%2F%2F%2F%2F"
                                      << "";
    }
    void noteLinks()
    {
        QFETCH(QString, url);
        QFETCH(QString, postId);
        QCOMPARE(postIdFromNoteUrl(url).value_or(QString()), postId);
    }

    // Signed in, as every link is handled at once then.
    void linkHandlingInAWindow()
    {
        StorageUser().setAppToken(QStringLiteral("token-for-tests"));
        auto app = makeApp();
        app->start();
        MainGroupWindow *storage = app->windows().mainWindows().first();

        // Without an id: the diagnostic line, and nothing opens.
        QTRY_VERIFY(app->secondsSinceFirstLaunch() >= 0.2);
        {
            StdoutCapture out;
            storage->openNoteUrl(QStringLiteral("tsy://note?foo=bar"));
            storage->openNoteUrl(QStringLiteral("tsy://note?id=not-an-id"));
            QCOMPARE(out.text().count(QStringLiteral("не удалось извлечь ID")), 2);
        }
        QCOMPARE(app->windows().mainWindows().size(), 1);
        QVERIFY(storage->value().isStorage());

        // Later than 0.2 s: a note window after 100 ms.
        {
            QElapsedTimer clock;
            qint64 openedAfter = -1;
            QMetaObject::Connection watch = connect(&app->windows(), &WindowManager::windowsChanged, this, [&] {
                if (openedAfter < 0 && app->windows().mainWindowFor(NoteViewer{idA}))
                    openedAfter = clock.elapsed();
            });
            clock.start();
            storage->openNoteUrl(QStringLiteral("tsy://note?id=") + idA);
            QVERIFY(!app->windows().mainWindowFor(NoteViewer{idA}));
            QTRY_VERIFY(openedAfter >= 0);
            disconnect(watch);
            QVERIFY2(openedAfter >= 100, qPrintable(QString::number(openedAfter)));
        }
        MainGroupWindow *note = app->windows().mainWindowFor(NoteViewer{idA});

        // The window showing that note ignores it (past its first 0.2 s: a
        // link turns a window only then), while a link to another note,
        // handled the same way, opens that one.
        QTRY_VERIFY(app->secondsSinceFirstLaunch() >= 0.2);
        note->openNoteUrl(QStringLiteral("tsy://note?id=") + idA);
        note->openNoteUrl(QStringLiteral("tsy://note?id=") + idC);
        QTRY_VERIFY(app->windows().mainWindowFor(NoteViewer{idC}));
        QCOMPARE(app->windows().mainWindows().size(), 3);
        QCOMPARE(note->value(), NoteViewer{idA});
        app->windows().mainWindowFor(NoteViewer{idC})->close();
        QTRY_COMPARE(app->windows().mainWindows().size(), 2);

        // A window appearing starts the 0.2 s again...
        QTRY_VERIFY(app->secondsSinceFirstLaunch() >= 0.2);
        QElapsedTimer opening;
        opening.start();
        MainGroupWindow *fresh = app->windows().newStorageWindow();
        const double sinceAppeared = app->secondsSinceFirstLaunch();
        QVERIFY(sinceAppeared <= opening.nsecsElapsed() / 1e9);
        // ...and within them that window becomes the note's (the link comes
        // as the window appears, however long it took on a busy machine).
        app->markMainContentAppeared();
        {
            StdoutCapture out;
            fresh->openNoteUrl(QStringLiteral("tsy://note?id=") + idB);
            QVERIFY(out.text().startsWith(QStringLiteral("прошло 0")));
        }
        QCOMPARE(fresh->value(), NoteViewer{idB});
        QVERIFY(qobject_cast<NoteContainerView *>(fresh->rootView()));
        QCOMPARE(app->windows().mainWindows().size(), 3);

        // A link from outside goes to the window used last, which brings the
        // note's own window forward.
        QTRY_VERIFY(app->secondsSinceFirstLaunch() >= 0.2);
        QTRY_VERIFY(fresh->isActiveWindow());
        app->handleNoteUrl(QStringLiteral("tsy://note?id=") + idA);
        QTRY_VERIFY(note->isActiveWindow());
        QCOMPARE(app->windows().mainWindows().size(), 3);
        QCOMPARE(fresh->value(), NoteViewer{idB});
    }

    // Links from other programs are bounded: of one hand-over at most 20 are
    // opened, and no link opens a note window beyond the 50th; each refusal
    // is one log line.
    void noteLinksFromOutsideAreBounded()
    {
        StorageUser().setAppToken(QStringLiteral("token-for-tests"));
        auto app = makeApp();
        app->start();
        SingleInstance instance;
        QVERIFY(instance.listen());
        connect(&instance, &SingleInstance::urlReceived, app.get(), &TsyApp::handleNoteUrl);
        QTest::qWait(250); // past the start, when a link turns the first window
        int next = 0;
        auto links = [&next](int count) {
            QStringList urls;
            for (int i = 0; i < count; ++i, ++next)
                urls << noteUrlForPostId(QStringLiteral("abcdefghij_%1").arg(next, 10, 10, QLatin1Char('0')));
            return urls;
        };
        // One hand-over as a later process makes it (SingleInstance::forward's
        // message), sent from this thread so the instance can answer meanwhile.
        auto handOver = [](const QStringList &urls) {
            QTest::qWait(300); // past the 0.2 s in which a link turns a window just shown
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::socketPath());
            if (!socket.waitForConnected(5000))
                return false;
            socket.write(urls.join(QLatin1Char('\n')).toUtf8() + "\n\n");
            QByteArray answer;
            QElapsedTimer clock;
            clock.start();
            while (!answer.contains('\n') && clock.elapsed() < 10000) {
                QTest::qWait(10);
                answer += socket.readAll();
            }
            return answer == "ok\n";
        };
        WindowManager &windows = app->windows();
        test::LogCapture log;

        // The windows open 100 ms after their links; a refused link opens none.
        auto settled = [] { QTest::qWait(400); };
        QVERIFY(handOver(links(30)));
        QTRY_COMPARE(windows.noteWindowCount(), 20);
        settled();
        QCOMPARE(windows.noteWindowCount(), 20);
        QCOMPARE(log.count(QStringLiteral("tsy: links refused: 10 of 30 in one message")), 1);
        QVERIFY(handOver(links(20)));
        QTRY_COMPARE(windows.noteWindowCount(), 40);
        QVERIFY(handOver(links(20)));
        QTRY_COMPARE(windows.noteWindowCount(), 50);
        QVERIFY(handOver(links(5)));
        settled();
        QCOMPARE(windows.noteWindowCount(), 50);
        QCOMPARE(log.count(QStringLiteral("50 note windows are open")), 1);
        QCOMPARE(log.count(QStringLiteral("tsy: links refused")), 2);

        // A link to a note already open still brings its window forward, and
        // once a note window closes a new link opens again.
        QVERIFY(handOver({noteUrlForPostId(QStringLiteral("abcdefghij_0000000001"))}));
        settled();
        QCOMPARE(windows.noteWindowCount(), 50);
        QCOMPARE(log.count(QStringLiteral("tsy: links refused")), 2);
        windows.mainWindowFor(NoteViewer{QStringLiteral("abcdefghij_0000000000")})->close();
        QTRY_COMPARE(windows.noteWindowCount(), 49);
        QVERIFY(handOver(links(1)));
        QTRY_COMPARE(windows.noteWindowCount(), 50);
        QVERIFY(
            windows.mainWindowFor(NoteViewer{QStringLiteral("abcdefghij_%1").arg(next - 1, 10, 10, QLatin1Char('0'))}));

        // The fifty windows go before the application does, as at a quit.
        windows.closeAll();
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void signInSheetFollowsTheFlag()
    {
        auto app = makeApp();
        QSignalSpy quit(app.get(), &TsyApp::quitRequested);
        app->start();
        auto *storage = qobject_cast<StorageContentView *>(app->windows().mainWindows().first()->rootView());
        QVERIFY(storage->env().vmGlobalShowOnboarding->showOnboarding());
        QTRY_VERIFY(storage->signInSheet());
        OnBoardingSheet *sheet = storage->signInSheet();
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->size(), QSize(600, 700));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // It cannot be dismissed.
        QTest::keyClick(sheet, Qt::Key_Escape);
        sheet->close();
        QVERIFY(sheet->isVisible());
        // Its close action hides it and quits 100 ms later.
        QElapsedTimer clock;
        qint64 quitAfter = -1;
        connect(app.get(), &TsyApp::quitRequested, this, [&] { quitAfter = clock.elapsed(); });
        clock.start();
        storage->closeAppAction();
        QVERIFY(!storage->env().vmGlobalShowOnboarding->showOnboarding());
        QTRY_VERIFY(!storage->signInSheet());
        QTRY_COMPARE(quit.size(), 1);
        QVERIFY2(quitAfter >= 100, qPrintable(QString::number(quitAfter)));
    }

    // Ctrl+Q quits on the sign-in sheet as in any window.
    void ctrlQQuitsFromTheSignInSheet()
    {
        auto app = makeApp();
        QSignalSpy quit(app.get(), &TsyApp::quitRequested);
        app->start();
        auto *storage = qobject_cast<StorageContentView *>(app->windows().mainWindows().first()->rootView());
        QTRY_VERIFY(storage->signInSheet() && storage->signInSheet()->isVisible());
        OnBoardingSheet *sheet = storage->signInSheet();
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : sheet;
        QTest::keyClick(keys, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(quit.size(), 1);
    }

    // The delayed quit of the sign-in sheet finds the application gone.
    void delayedQuitAfterTheApplicationIsGone()
    {
        auto app = makeApp();
        app->start();
        auto *storage = qobject_cast<StorageContentView *>(app->windows().mainWindows().first()->rootView());
        storage->closeAppAction();
        app.reset();
        QTest::qWait(150); // past the 100 ms of the quit
    }

    // Signed out, a link waits for the sign-in: the first window stays the
    // storage window with its sign-in sheet, a later link opens nothing
    // either. After a sign-in each link opens its note's window, and a
    // window for a note the account does not hold says so.
    void aLinkWhileSignedOutWaitsForTheSignIn()
    {
        auto app = makeApp();
        app->start({QStringLiteral("tsy://note?id=") + idA});
        MainGroupWindow *window = app->windows().mainWindows().first();
        QVERIFY(window->value().isStorage());
        auto *storage = qobject_cast<StorageContentView *>(window->rootView());
        QVERIFY(storage);
        QTRY_VERIFY(storage->signInSheet() && storage->signInSheet()->isVisible());
        QTest::qWait(250); // past the 0.2 s in which a link turns a window
        app->handleNoteUrl(QStringLiteral("tsy://note?id=") + idB);
        QTest::qWait(250); // past the 100 ms after which a link opens its window
        QCOMPARE(app->windows().mainWindows().size(), 1);
        QVERIFY(storage->signInSheet() && storage->signInSheet()->isVisible());

        // The account signed in holds the first note only.
        Notes held;
        held.postId = idA;
        held.title = QStringLiteral("Held here");
        held.idPostStatus = 1;
        viewContext().insert(held);
        saveContextUi();
        auto removeHeld = qScopeGuard([] {
            viewContext().removeWhere<Notes>(Predicate::equals("postId", idA));
            saveContextUi();
        });
        StorageUser().setAppToken(QStringLiteral("token-for-tests"));
        storage->env().vmGlobalShowOnboarding->setShowOnboarding(false); // as the sign-in screens end
        QTRY_VERIFY(app->windows().mainWindowFor(NoteViewer{idA}) && app->windows().mainWindowFor(NoteViewer{idB}));
        QCOMPARE(app->windows().mainWindows().size(), 3);
        QTRY_VERIFY(!storage->signInSheet());
        const auto notHere = [&app](const QString &postId) {
            auto *line =
                app->windows().mainWindowFor(NoteViewer{postId})->findChild<QLabel *>(QStringLiteral("noteNotHere"));
            return line && line->isVisible();
        };
        QTRY_VERIFY(notHere(idB));
        QVERIFY(!notHere(idA));
    }

    // A window whose sign-in sheet is up (the gateway refused the session)
    // turned into a note's window by a link keeps no sign-in sheet.
    void aWindowTurnedIntoANoteKeepsNoSignInSheet()
    {
        StorageUser().setAppToken(QStringLiteral("token-for-tests"));
        auto app = makeApp();
        app->start();
        MainGroupWindow *fresh = app->windows().mainWindows().first();
        auto *storage = qobject_cast<StorageContentView *>(fresh->rootView());
        storage->env().vmGlobalShowOnboarding->setShowOnboarding(true);
        QTRY_VERIFY(storage->signInSheet() && storage->signInSheet()->isVisible());
        // The link comes as the window's content appears (within its 0.2 s),
        // however long the sheet took to show on a busy machine.
        app->markMainContentAppeared();
        fresh->openNoteUrl(QStringLiteral("tsy://note?id=") + idB);
        QCOMPARE(fresh->value(), NoteViewer{idB});
        QTRY_VERIFY(!fresh->findChild<OnBoardingSheet *>());
    }

    void gatewayRefusalShowsTheSignInSheetEverywhere()
    {
        StorageUser().setAppToken(QStringLiteral("token-for-tests"));
        auto app = makeApp();
        app->start();
        // The start-up routine connected; nothing listens at that port.
        QTRY_COMPARE(app->vmGw().isConnected(), WsStatus::failed);
        app->windows().newStorageWindow();
        app->windows().openNoteWindow(idA);
        QList<StorageContentView *> storage;
        for (MainGroupWindow *window : app->windows().mainWindows())
            if (auto *view = qobject_cast<StorageContentView *>(window->rootView()))
                storage << view;
        QCOMPARE(storage.size(), 2);
        QTest::qWait(50);
        for (StorageContentView *view : storage)
            QVERIFY(!view->signInSheet());

        // The gateway's handshake is refused with HTTP 401.
        app->vmGw().onGatewayDisconnected(WebSocketError{WebSocketError::Kind::upgradeRefused, QString(), 401});
        QTRY_VERIFY(app->vmGw().isSigninWsConnect401());
        for (StorageContentView *view : storage) {
            QVERIFY(view->env().vmGlobalShowOnboarding->showOnboarding());
            QTRY_VERIFY(view->signInSheet() && view->signInSheet()->isVisible());
        }
        // A second refusal while the sheets show leaves them as they are.
        OnBoardingSheet *first = storage[0]->signInSheet();
        app->vmGw().onGatewayDisconnected(WebSocketError{WebSocketError::Kind::upgradeRefused, QString(), 401});
        QTest::qWait(50);
        QCOMPARE(storage[0]->signInSheet(), first);
    }

    void undoKeysAreSwallowedUnlessAPopoverIsOpen()
    {
        QPointer<QLineEdit> field;
        ScreenFactories screens;
        screens.storageWithSearch = [&field](const WindowEnv &, QWidget *parent) {
            field = new QLineEdit(parent);
            return field.data();
        };
        auto app = makeApp(screens);
        app->start();
        MainGroupWindow *window = app->windows().mainWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("abc"));

        ViewModelGlobal &flag = app->vmGlobal();
        PopoverVisibleGuard first(&flag, nullptr);
        {
            PopoverVisibleGuard second(&flag, nullptr);
        }
        QVERIFY(flag.isPopoverVisible()); // one of two sheets still open
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(field->text(), QStringLiteral("abc"));
    }

    void popoverFlagCounts()
    {
        ViewModelGlobal flag;
        QSignalSpy changed(&flag, &ViewModelGlobal::isPopoverVisibleChanged);
        flag.popoverShown();
        flag.popoverShown();
        flag.popoverHidden();
        QVERIFY(flag.isPopoverVisible());
        flag.popoverHidden();
        flag.popoverHidden(); // one too many changes nothing
        QVERIFY(!flag.isPopoverVisible());
        QCOMPARE(changed.size(), 2);
        flag.popoverShown();
        QVERIFY(flag.isPopoverVisible());
    }

    void flagsStartFromTheStoredToken()
    {
        StorageUser().setAppToken(QStringLiteral("t"));
        QVERIFY(!ViewModelGlobalShowOnboarding().showOnboarding());
        StorageUser().setAppToken(QString());
        QVERIFY(ViewModelGlobalShowOnboarding().showOnboarding());
        ViewModelGlobalShowDocs docs;
        QSignalSpy shown(&docs, &ViewModelGlobalShowDocs::showDocumentChanged);
        docs.showDocumentOfType(1);
        QCOMPARE(docs.docType(), 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY(!ViewModelGlobalShowEmailAuth().showEmailAuth());
        ViewModelGlobalDragging dragging;
        QCOMPARE(dragging.draggingIsOnWorkroomFirstLevel, qint16(0));
        QVERIFY(dragging.draggingPostId().isEmpty() && dragging.draggingParentId.isEmpty());
    }

    void menus()
    {
        auto app = makeApp();
        app->start();
        MainGroupWindow *storage = app->windows().mainWindows().first();
        QMenu *file = menuNamed(storage, QStringLiteral("File"));
        QVERIFY(file);
        const QStringList fileItems = menuTitles(file);
        QVERIFY(fileItems.contains(QStringLiteral("New Window")));
        QVERIFY(fileItems.contains(QStringLiteral("Close")));
        QVERIFY(fileItems.contains(QStringLiteral("Quit")));
        QVERIFY(fileItems.contains(QStringLiteral("Settings…")));
        QCOMPARE(actionNamed(file, QStringLiteral("New Window"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(actionNamed(file, QStringLiteral("Close"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
        QCOMPARE(actionNamed(file, QStringLiteral("Quit"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

        QMenu *edit = menuNamed(storage, QStringLiteral("Edit"));
        for (QAction *action : edit->actions()) {
            QVERIFY(!action->text().contains(QStringLiteral("Undo")) &&
                    !action->text().contains(QStringLiteral("Redo")));
            QVERIFY(action->shortcut() != QKeySequence::Undo && action->shortcut() != QKeySequence::Redo);
        }

        // The bin is on the Window menu before it is open, and opens from there.
        QMenu *window = menuNamed(storage, QStringLiteral("Window"));
        Q_EMIT window->aboutToShow();
        QVERIFY(!app->windows().binWindow());
        actionNamed(window, QStringLiteral("Bin"))->trigger();
        QVERIFY(app->windows().binWindow() && app->windows().binWindow()->isVisible());
        Q_EMIT window->aboutToShow();
        const QStringList windowItems = menuTitles(window);
        QCOMPARE(windowItems.count(QStringLiteral("Bin")), 1);
        QVERIFY(windowItems.contains(QStringLiteral("Storage")));
        QVERIFY(windowItems.contains(QStringLiteral("Bin")));
        QCOMPARE(windowItems.last(), QStringLiteral("Toggle Appearance"));
        QCOMPARE(actionNamed(window, QStringLiteral("Toggle Appearance"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+Shift+A")));

        QVERIFY(menuNamed(app->windows().binWindow(), QStringLiteral("Help"))->actions().isEmpty());
        QVERIFY(!menuNamed(storage, QStringLiteral("Help"))->actions().isEmpty());

        // New Window from the menu.
        actionNamed(file, QStringLiteral("New Window"))->trigger();
        QCOMPARE(app->windows().mainWindows().size(), 2);

        // Toggle Appearance stores the next setting.
        writeSetting(keyPreferredColorScheme, 1);
        actionNamed(window, QStringLiteral("Toggle Appearance"))->trigger();
        QCOMPARE(readDefaultInt(keyPreferredColorScheme, 0), qint64(2));
    }
};

TSY_TEST_MAIN(TestShell)
#include "tst_shell.moc"
