// The storage screen over a large store: the time from building the screen
// to its first frame with rows (10,000 first-level notes), and the time a
// store change (one note edited) takes to reach the list, without a reset.

#include "BenchText.h"
#include "app/GlobalViewModels.h"
#include "app/Router.h"
#include "app/ViewModelWindowAlertToast.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "platform/Analytics.h"
#include "store/NoteSearch.h"
#include "store/PersistenceController.h"
#include "store/SearchIndexer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tsy;
using tsy::bench::randomText;

namespace
{

StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}
void saveContextUi()
{
    PersistenceController::shared().saveContextUi();
}

constexpr int noteCount = 10000;

void buildStore()
{
    StoreContext &view = viewContext();
    for (int i = 0; i < noteCount; ++i) {
        Notes note;
        note.postId = QStringLiteral("u1abcdefgh_%1").arg(i, 10, 10, QLatin1Char('0'));
        note.title = QStringLiteral("Note number %1").arg(i);
        note.comment = QStringLiteral("Some text of the note, long enough to wrap over two lines of the row. ")
                           .repeated(1 + i % 4);
        note.idPostStatus = 1;
        note.isOnWorkroomFirstLevel = 1;
        note.storagePosition = i < 5 ? i + 1 : 0;
        note.tsCreated = note.tsSaved = 1700000000000 + i;
        view.insert(note);
    }
    saveContextUi();
}

struct Screen {
    QMainWindow window;
    Router router;
    ViewModelWindowAlertToast toasts;
    ViewModelGlobal global;
    StorageWithSearchScreen *screen = nullptr;
    Screen()
    {
        WindowEnv env;
        env.window = &window;
        env.store = &PersistenceController::shared();
        env.analytics = &Analytics::shared();
        env.router = &router;
        env.vmWindowAlertToast = &toasts;
        env.vmGlobal = &global;
        window.resize(500, 800);
        screen = new StorageWithSearchScreen(env);
        window.setCentralWidget(screen);
    }
};

// From building the screen to its first painted frame with rows.
void BM_FirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Screen s;
        s.window.show();
        QImage frame = s.window.grab().toImage(); // paints the window now, rows included
        const double ms = clock.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(frame);
        if (s.screen->storageModel()->rowCount() == 0)
            state.SkipWithError("no rows");
        state.SetIterationTime(ms / 1000.0);
    }
}

// One note edited elsewhere (a note on screen): from the save to the list
// showing it.
void BM_OneChange(benchmark::State &state)
{
    Screen s;
    s.window.show();
    s.window.grab();
    QSignalSpy resets(s.screen->storageModel(), &QAbstractItemModel::modelReset);
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        StoreContext &view = viewContext();
        Notes note =
            *view.fetchFirst<Notes>(Predicate::equals("postId", QStringLiteral("u1abcdefgh_0000009990"))).value();
        note.title = QStringLiteral("Edited %1").arg(++n);
        view.update(note);
        saveContextUi();
        QSignalSpy changed(s.screen->storageModel(), &QAbstractItemModel::dataChanged);
        QElapsedTimer limit;
        limit.start();
        while (changed.isEmpty() && limit.elapsed() < 5000)
            QCoreApplication::processEvents();
        if (changed.isEmpty()) {
            state.SkipWithError("the change never reached the list");
            break;
        }
        s.window.grab();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    if (!resets.isEmpty())
        state.SkipWithError("the list was reset");
}

// Resident memory of this process now and at its peak, in MB (Linux).
std::pair<double, double> residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double now = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                now = parts[1].toDouble() / 1024;
            else if (parts.size() >= 2 && parts[0] == "VmHWM:")
                peak = parts[1].toDouble() / 1024;
        }
    }
    return {now, peak};
}

// Grows the store to 50,000 notes (the new ones with comments of 1-4 KB),
// opens the storage window over it, runs one list search and prints the
// resident memory of the process (goal: under 150 MB).
void printMemoryWithLargeStore()
{
    StoreContext &view = viewContext();
    QRandomGenerator rng(20240601);
    for (int i = noteCount; i < 50000; ++i) {
        Notes note = tsy::bench::randomNote(rng, i);
        view.insert(note);
        if (i % 1000 == 0)
            saveContextUi();
    }
    saveContextUi();
    // The search index catches up in the background.
    while (pendingSearchIndexCount(viewContext()).value() > 0)
        QThread::msleep(20);
    Screen s;
    s.window.show();
    s.window.grab();
    QElapsedTimer clock;
    clock.start();
    const QList<Notes> found = getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("lér"));
    const double searchMs = clock.nsecsElapsed() / 1e6;
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const auto [now, peak] = residentMb();
    std::printf("50,000 notes, storage window open, one list search (%lld found, %.1f ms): RSS %.1f MB, "
                "peak %.1f MB (goal < 150 MB)\n",
                static_cast<long long>(found.size()), searchMs, now, peak);
}

} // namespace

BENCHMARK(BM_FirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_storage_screen"));
    buildStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printMemoryWithLargeStore();
    return 0;
}
