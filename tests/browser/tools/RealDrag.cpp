// Drags a note from one storage window onto a row of another with the real
// pointer of an X server (run under xvfb-run; drives the pointer with
// xdotool), in light and dark, and then exports a note shortcut through the
// row menu. Writes screenshots (mid-drag with the drop outline, after the
// drop, the save dialog, the export toast) into the folder given as the first
// argument. Exits with 0 only when each drop moved the note and the move
// toast showed in the window it was dropped in (not a test: X is needed).
#include "../BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/RootViews.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/NoteRowsModel.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdio>

using namespace tsy;

namespace
{

QModelIndex rowOf(NoteListView *list, const QString &postId)
{
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, 0).data(NoteRowsModel::KeyRole).toString() == postId)
            return list->model()->index(row, 0);
    return {};
}

void shootScreen(const QString &path)
{
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

bool dragOnce(const QString &folder, const QString &suffix, ColorScheme scheme)
{
    test::clearStore();
    test::store({test::note(test::ownId("a"), "Alpha: the new parent", 600),
                 test::note(test::ownId("b"), "Beta: dragged across", 500),
                 test::note(test::ownId("c"), "Gamma stays", 400)});
    test::SyncTags sync;
    test::BrowserApp f;
    f.app->appearance().setSystemScheme(scheme);
    MainGroupWindow *first = f.window;
    MainGroupWindow *second = f.app->windows().newStorageWindow();
    first->setGeometry(20, 40, 460, 520);
    second->setGeometry(520, 40, 460, 520);
    if (!QTest::qWaitForWindowExposed(second))
        return false;
    QTest::qWait(500);
    NoteListView *from = f.screen->storageList();
    NoteListView *to = second->findChild<StorageWithSearchScreen *>()->storageList();
    QSignalSpy firstToasts(first->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
    QSignalSpy secondToasts(second->rootView()->toasts(), &ViewModelWindowAlertToast::raised);

    const QModelIndex beta = rowOf(from, test::ownId("b"));
    const QPoint start =
        from->viewport()->mapToGlobal(from->controlRect(beta, {RowControl::noteBlock, 0}).topLeft() + QPoint(20, 8));
    const QPoint end = to->viewport()->mapToGlobal(to->visualRect(rowOf(to, test::ownId("a"))).center());
    auto at = [](const QPoint &p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
    QStringList script = at(start) + QStringList{"sleep", "0.3", "mousedown", "1", "sleep", "0.2"};
    for (int step = 1; step <= 8; ++step)
        script += at(start + (end - start) * step / 8) + QStringList{"sleep", "0.1"};
    script += at(end + QPoint(3, 2)) + QStringList{"sleep", "1.5", "mouseup", "1", "sleep", "0.3"};
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), script);

    // The outline is grabbed while the pointer holds the note over Alpha.
    bool outlineSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QModelIndex alpha = rowOf(to, test::ownId("a"));
        if (!outlineSeen && alpha.isValid() && to->rowDelegate()->showsDropOutline(alpha)) {
            outlineSeen = true;
            QTimer::singleShot(300, [&] { shootScreen(folder + "/drag-outline" + suffix + ".png"); });
        }
    });
    poll.start(50);
    xdotool.waitForStarted();
    for (int i = 0; i < 400 && xdotool.state() != QProcess::NotRunning; ++i)
        QTest::qWait(50);
    QTest::qWait(400);
    shootScreen(folder + "/drag-done" + suffix + ".png");

    const std::optional<Notes> moved = getNoteDataFromUi(PersistenceController::shared(), test::ownId("b"));
    const bool ok = moved && moved->idParent == test::ownId("a") && firstToasts.isEmpty() && secondToasts.size() == 1 &&
                    sync.tags() == QStringList{"select_parent"};
    std::printf("%s: outline seen %d, moved %d, toasts first %d second %d, xdotool exit %d\n", qPrintable(suffix),
                outlineSeen, moved && moved->idParent == test::ownId("a"), int(firstToasts.size()),
                int(secondToasts.size()), xdotool.exitCode());

    // Export Gamma's shortcut from the first window: the dialog, then the toast.
    const QModelIndex gamma = rowOf(from, test::ownId("c"));
    QMenu *menu = from->openRowMenu(gamma, from->visualRect(gamma).center());
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Export Note Shortcut"))
            action->trigger();
    menu->close();
    QFileDialog *dialog = first->findChild<QFileDialog *>(QStringLiteral("saveNoteShortcutDialog"));
    if (dialog) {
        dialog->setDirectory(QDir::tempPath());
        QTest::qWait(600);
        shootScreen(folder + "/export-dialog" + suffix + ".png");
        QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setText(QDir::temp().filePath("Gamma stays" + suffix + ".inetloc"));
        QTest::keyClick(name, Qt::Key_Return);
        QTest::qWait(600);
        first->grab().save(folder + "/export-toast" + suffix + ".png");
    }
    return ok && dialog;
}

} // namespace

int main(int argc, char *argv[])
{
    test::isolateUserFolders();
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
    QCoreApplication::setApplicationName(QStringLiteral("browser_realdrag"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    test::signInForTests();
    const bool light = dragOnce(folder, QStringLiteral("-light"), ColorScheme::light);
    const bool dark = dragOnce(folder, QStringLiteral("-dark"), ColorScheme::dark);
    return light && dark ? 0 : 1;
}
