// Draws the storage window in light and dark into PNG files in the folder
// given as the first argument: notes with pins, children, links and
// pictures; a note opened in the window and the storage after going back;
// the empty storage; a search with results, one for an emoji.
#include "../BrowserTestSupport.h"
#include "HttpFixture.h"
#include "TestEnv.h"
#include "UserInput.h"
#include "app/Appearance.h"
#include "app/SharedViews.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BinScreen.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/SelectParentNoteSheet.h"
#include "browser/StorageWithSearchScreen.h"
#include "browser/ViewModelSearch.h"
#include "store/NoteFacts.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QtTest>

using namespace tsy;

namespace
{

// Fills the store with eight notes: two pinned by storagePosition 1 and 2, one with three links,
// an untitled one with a single link, one with three files, two children of the second pinned
// note, and one under another owner's id. Their tsSaved values fall from 5000 to 1000, and each
// link and file is tied to its note by postId.
void seed()
{
    // The title carries two characters outside the Basic Multilingual Plane, each two UTF-16 units
    // long, so the shot shows how a row draws them.
    Notes pinned = test::note(test::ownId("pin1"), "Groceries for the weekend \U0001F600\U0001F34E", 5000);
    pinned.storagePosition = 1;
    pinned.comment = QStringLiteral("Milk, eggs, bread.\nAnd something for the guests on Saturday evening.");
    Notes pinned2 = test::note(test::ownId("pin2"), "Project plan", 4000);
    pinned2.storagePosition = 2;
    pinned2.privateComment = QStringLiteral("\u26A0\uFE0F Only for me: check the budget first");
    pinned2.comment = QStringLiteral("Milestones, owners and the open questions of the next release.");
    Notes withLinks = test::note(test::ownId("links"), "Reading list", 3000);
    withLinks.comment = QStringLiteral("Articles to read this week");
    withLinks.isPublic = 1;
    // Left without a title, so the shot has a row with an empty title next to the titled ones.
    Notes oneLink = test::note(test::ownId("onelink"), "", 2500);
    oneLink.comment = QStringLiteral("A note without a title shows its text");
    Notes pictures = test::note(test::ownId("pics"), "Holiday pictures", 2000);
    pictures.comment = QStringLiteral("From the trip to the coast, with the plan of the route.");
    Notes child = test::note(test::ownId("child1"), "Child linked to storage", 1500);
    // Both children hang under "Project plan" through its postId.
    child.idParent = pinned2.postId;
    Notes child2 = test::note(test::ownId("child2"), "Another child", 1400);
    child2.idParent = pinned2.postId;
    // child keeps the first-level value test::note gives it, and child2 is taken off the storage's
    // first level, so the two children differ only there.
    child2.isOnWorkroomFirstLevel = 0;
    // otherId makes this note belong to someone else.
    Notes foreign = test::note(test::otherId("other"), "Shared with me", 1000);
    foreign.comment = QStringLiteral("Written by someone else: no edit button.");
    // Every note, link and file is written in one call, before any window reads the store.
    test::store({pinned, pinned2, withLinks, oneLink, pictures, child, child2, foreign},
                {test::link(withLinks.postId, "https://www.example.org/articles/1", "Why lists matter", 1),
                 test::link(withLinks.postId, "https://news.example.com/b", "", 2),
                 test::link(withLinks.postId, "https://example.net/c", "Third", 3),
                 test::link(oneLink.postId, "https://www.kde.org/", "KDE", 4)},
                {test::file(pictures.postId, "beach.PNG", 2400000, 1),
                 test::file(pictures.postId, "route.pdf", 1536000, 2),
                 test::file(pictures.postId, "tickets.pdf", 52000, 3)});
}

// The window as drawn, and, on a real display, the whole screen as the
// window manager shows it (ImageMagick's import, when installed).
void shoot(QWidget *window, const QString &folder, const QString &name)
{
    // Waits so that queued layout, painting and background reads land before the grab.
    QTest::qWait(300);
    // grab() renders the widget itself and needs no display, so this file is written on every
    // platform.
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    // The second, whole-screen file is only made under X (xcb) with the import tool on the PATH.
    // Elsewhere only the widget's own PNG exists.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           folder + QLatin1Char('/') + name + QStringLiteral("-screen.png")});
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs before QApplication is built. The organisation and application names follow, and they
    // name this tool's settings apart from the tests'.
    test::isolateUserFolders();
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
    QCoreApplication::setApplicationName(QStringLiteral("browser_screenshots"));
    // Without an argument the PNGs go to the system's temporary folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    test::signInForTests();
    // The links' favicons, from a local stand-in for the favicon service:
    // one colour per site.
    test::HttpFixture favicons([](const QString &target) {
        // The first matching substring wins. The reading list's first link gets the second colour,
        // and its other two links and any unmatched target get the last one, so those rows share a
        // colour.
        const Qt::GlobalColor color = target.contains(QStringLiteral("kde.org"))       ? Qt::darkBlue
                                      : target.contains(QStringLiteral("example.org")) ? Qt::darkYellow
                                                                                       : Qt::darkGreen;
        return test::HttpFixture::Response{200, "image/png", test::HttpFixture::png(color, 32)};
    });
    // The fixture lives until main returns, so it outlasts every window that asks it for icons.
    writeSetting(keyFaviconServiceUrl, favicons.baseUrl() + QStringLiteral("/"));

    // Every shot below is taken once per scheme, and its file name ends in "-light" or "-dark".
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString suffix = scheme == ColorScheme::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        // Each pass starts from an empty store, so the dark pass does not see the notes the light
        // pass stored.
        test::clearStore();
        {
            // This block closes the app and window before seed(), so the next BrowserApp reads the
            // seeded store fresh.
            test::BrowserApp f;
            f.app->appearance().setSystemScheme(scheme);
            shoot(f.window, folder, QStringLiteral("storage-empty") + suffix);
        }
        // The seeding happens while no window is open.
        seed();
        {
            test::BrowserApp f;
            f.app->appearance().setSystemScheme(scheme);
            shoot(f.window, folder, QStringLiteral("storage") + suffix);
            // A note opened in the window, and back (Alt+Left) to its row.
            NoteListView *list = f.screen->storageList();
            // Row 2 is the third row in the list's order. The click lands 40 and 20 pixels inside
            // its top-left corner, on the row's body rather than its edge.
            const QModelIndex opened = list->model()->index(2, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(opened).topLeft() + QPoint(40, 20));
            shoot(f.window, folder, QStringLiteral("storage-note-open") + suffix);
            // Alt+Left is the window's back command.
            QTest::keyClick(f.window, Qt::Key_Left, Qt::AltModifier);
            shoot(f.window, folder, QStringLiteral("storage-after-back") + suffix);
            // The keyboard on a control of a row (Tab from the note), and
            // the row's menu with an entry highlighted.
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->model()->index(2, 0));
            // Two Tabs move the keyboard onto a control inside the current row.
            QTest::keyClick(list, Qt::Key_Tab);
            QTest::keyClick(list, Qt::Key_Tab);
            shoot(f.window, folder, QStringLiteral("storage-row-control") + suffix);
            // openRowMenu can return null, and then the menu shots are skipped.
            if (QMenu *menu = list->openRowMenu(list->currentIndex(), list->visualRect(list->currentIndex()).topLeft() +
                                                                        QPoint(60, 30))) {
                // value(1) gives the second entry, or null if the menu has fewer than two.
                menu->setActiveAction(menu->actions().value(1));
                QTest::qWait(300);
                // The menu is its own popup window, so it is grabbed on its own as well as seen in
                // the screen shot.
                menu->grab().save(folder + QStringLiteral("/row-menu") + suffix + QStringLiteral(".png"));
                shoot(f.window, folder, QStringLiteral("storage-row-menu") + suffix);
                menu->close();
            }
            f.screen->scrollListToBottom();
            shoot(f.window, folder, QStringLiteral("storage-bottom") + suffix);
            // The click gives the search field the focus before the letters are typed.
            QTest::mouseClick(f.screen->searchField(), Qt::LeftButton);
            QTest::keyClicks(f.screen->searchField(), QStringLiteral("pl"));
            shoot(f.window, folder, QStringLiteral("search") + suffix);
            // An emoji typed over the search, and into the move-to picker's.
            f.screen->searchField()->selectAll();
            QTest::keyClicks(f.screen->searchField(), QStringLiteral("weekend "));
            // The emoji goes through test::typeCharacter because QTest::keyClicks sends one event
            // per UTF-16 unit and would split the pair.
            test::typeCharacter(f.screen->searchField(), QStringLiteral("\U0001F600"));
            shoot(f.window, folder, QStringLiteral("search-emoji") + suffix);
            // The sheet is built for child1 under pin2, with the storage window as its parent.
            SelectParentNoteSheet picker(test::ownId("child1"), test::ownId("pin2"), 1, f.window->rootView()->env(),
                                         f.window);
            picker.show();
            shoot(&picker, folder, QStringLiteral("picker") + suffix);
            QTest::keyClicks(picker.searchField(), QStringLiteral("weekend "));
            test::typeCharacter(picker.searchField(), QStringLiteral("\U0001F600"));
            shoot(&picker, folder, QStringLiteral("picker-emoji") + suffix);
            picker.close();
            // Stored while the window is open. The bin window opened next reads it.
            Notes binnedNote = test::note(test::ownId("binned"), "An old shopping list", 100);
            binnedNote.idPostStatus = PostStatus::inBin;
            binnedNote.isOnWorkroomFirstLevel = 0;
            binnedNote.comment = QStringLiteral("Moved to the bin last week.");
            test::store({binnedNote});
            f.app->windows().openBinWindow();
            BinWindow *bin = f.app->windows().binWindow();
            // The bin is shot in its own window, not the storage window.
            shoot(bin, folder, QStringLiteral("bin") + suffix);
            // The questions before a removal, asked by the window's commands:
            // "Empty" clicked in the bin's bar, then Escape; the trash button
            // of a bin row, then Escape.
            auto *binScreen = bin->findChild<BinScreen *>();
            // The bar is found by object name, and "Empty" by the widget the bar made for that
            // action.
            QToolBar *bar = bin->findChild<QToolBar *>(QStringLiteral("binToolbar"));
            QTest::mouseClick(bar->widgetForAction(binScreen->emptyAction()), Qt::LeftButton);
            shoot(bin, folder, QStringLiteral("bin-empty-question") + suffix);
            // activeModalWidget() is null when no question opened, and then no key is sent. Escape
            // closes the question so the next click is not blocked by it.
            if (QWidget *question = QApplication::activeModalWidget())
                QTest::keyClick(question, Qt::Key_Escape);
            NoteListView *binList = binScreen->list();
            // The trash button's rectangle comes from the row delegate's layout for row 0, so the
            // click hits that control and not the row.
            const QRect trash = binList->controlRect(binList->model()->index(0, 0), {RowControl::deleteButton, 0});
            QTest::mouseClick(binList->viewport(), Qt::LeftButton, {}, trash.center());
            shoot(bin, folder, QStringLiteral("bin-delete-question") + suffix);
            if (QWidget *question = QApplication::activeModalWidget())
                QTest::keyClick(question, Qt::Key_Escape);
        }
        // A long list read to its end by End (its rows placed once, when
        // the read is over).
        QList<Notes> many;
        // 3000 notes with tsSaved 50, older than every seeded note (lowest 1000) and the binned
        // one (100), so they sort below them.
        for (int i = 0; i < 3000; ++i) {
            Notes note = test::note(test::ownId(QStringLiteral("many%1").arg(i)),
                                    QStringLiteral("Older note %1").arg(i), 50);
            note.comment = QStringLiteral("Line %1 of a long list, with a text that takes more than one line "
                                          "of the row at this width.").arg(i);
            many << note;
        }
        // Stored after the previous app closed, so the BrowserApp below starts with a list longer
        // than one read.
        test::store(many);
        {
            test::BrowserApp f;
            f.app->appearance().setSystemScheme(scheme);
            NoteListView *list = f.screen->storageList();
            list->setFocus(Qt::TabFocusReason);
            // End needs a current row and the focus to act on the list.
            list->setCurrentIndex(list->model()->index(0, 0));
            QTest::keyClick(list, Qt::Key_End);
            // Waits while the model can fetch more, for at most 400 turns of 50 ms, 20 seconds, so
            // a stuck read cannot hang the tool.
            for (int i = 0; i < 400 && f.screen->storageModel()->canFetchMore({}); ++i)
                QTest::qWait(50);
            shoot(f.window, folder, QStringLiteral("storage-long-end") + suffix);
        }
    }
    // Returns 0 whatever was shot, since nothing here is checked.
    return 0;
}
