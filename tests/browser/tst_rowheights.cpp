// Rows whose lines a list cannot tell from the heads of texts it keeps
// (blanks before the first word, wide letters, emoji families): in the
// storage list read to its end and in the bin, every row on screen is
// placed as tall as what it paints, none runs into the next row or the help
// footer, and the last row's bottom can be scrolled to.

#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BinScreen.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowDelegate.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"

#include <QApplication>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>

using namespace tsy;

namespace
{

constexpr int noteCount = 150; // more than a list reads at first

// Every third note plain, the others of `kind`; in the bin or in the storage.
Notes noteOfKind(const QString &kind, int i, bool inBin)
{
    Notes n = test::note(test::ownId(QStringLiteral("h%1").arg(i)), QStringLiteral("Note %1").arg(i), 1000 + i);
    const QString lines = QStringLiteral("first\nsecond\nthird\nfourth\nfifth\nsixth");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    if (i % 3 == 0 || kind == QLatin1String("ordinary text"))
        n.comment = QStringLiteral("A comment of a few words.");
    else if (kind == QLatin1String("600 line feeds, then lines"))
        n.comment = QString(600, QLatin1Char('\n')) + lines;
    else if (kind == QLatin1String("520 spaces, then lines"))
        n.comment = QString(520, QLatin1Char(' ')) + lines;
    else if (kind == QLatin1String("150 W"))
        n.comment = QString(150, QLatin1Char('W'));
    else if (kind == QLatin1String("a title of emoji families"))
        n.title = family.repeated(40);
    if (inBin) {
        n.idPostStatus = PostStatus::inBin;
        n.isOnWorkroomFirstLevel = 0;
    }
    return n;
}

// How far down a row paints, in its own coordinates: its card and the
// texts in it.
int paintedBottom(const NoteRowLayout &layout)
{
    int bottom = layout.card.bottom();
    for (const TextBlock &block : layout.texts)
        bottom = std::max(bottom, block.rect.bottom());
    return bottom;
}

QStringList linesOf(const NoteRowLayout &layout)
{
    QStringList lines;
    for (const TextBlock &block : layout.texts)
        lines << block.lines;
    return lines;
}

// Every row on screen paints its note's lines (those of its whole texts)
// and is placed as tall as it paints them: the next row, or the end of the
// rows (where the list scrolls no further), starts right where it ends.
// Else says where not in `fault`.
bool rowsOnScreenHoldWhatTheyPaint(NoteListView *list, QString &fault)
{
    const QAbstractItemModel *rows = list->model();
    const QScrollBar *bar = list->verticalScrollBar();
    const int rowsEnd = bar->maximum() - bar->value() + list->viewport()->height();
    int shown = 0;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        const QRect rect = list->visualRect(index);
        if (!rect.intersects(list->viewport()->rect()))
            continue;
        ++shown;
        if (!NoteRowsModel::isNoteRow(index))
            continue;
        const int nextTop = row + 1 < rows->rowCount() ? list->visualRect(rows->index(row + 1, 0)).top() : rowsEnd;
        const NoteRowLayout painted = list->rowDelegate()->layoutFor(index);
        const QString key = index.data(NoteRowsModel::KeyRole).toString();
        NoteRowInput whole = list->rowDelegate()->inputFor(index);
        whole.note = getNoteDataFromUi(PersistenceController::shared(), key).value();
        whole.textHead = 0;
        const NoteRowLayout truth =
            layoutNoteRow(whole, list->rowDelegate()->rowWidth(), index.data(NoteRowsModel::TopPaddingRole).toInt(),
                          index.data(NoteRowsModel::BottomPaddingRole).toInt());
        if (linesOf(painted) != linesOf(truth)) {
            fault = QStringLiteral("row %1 paints %2, its note shows %3")
                        .arg(row)
                        .arg(linesOf(painted).join(QLatin1Char('|')), linesOf(truth).join(QLatin1Char('|')));
            return false;
        }
        if (nextTop - rect.top() != painted.height || rect.top() + paintedBottom(painted) >= nextTop) {
            fault = QStringLiteral("row %1 paints %2 px down from %3, placed %4 px high (up to %5)")
                        .arg(row)
                        .arg(paintedBottom(painted) + 1)
                        .arg(rect.top())
                        .arg(nextTop - rect.top())
                        .arg(nextTop);
            return false;
        }
    }
    if (shown == 0)
        fault = QStringLiteral("no row on screen");
    return shown > 0;
}

} // namespace

class TestRowHeights : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_rowheights"));
        test::signInForTests();
    }
    void init() { test::clearStore(); }

    void everyRowShownIsPlacedAsTallAsItPaints_data()
    {
        QTest::addColumn<bool>("bin");
        QTest::addColumn<QString>("kind");
        for (const bool bin : {false, true})
            for (const char *kind : {"600 line feeds, then lines", "520 spaces, then lines", "150 W",
                                     "a title of emoji families", "ordinary text"})
                QTest::addRow("%s, %s", bin ? "bin" : "storage", kind) << bin << QString::fromLatin1(kind);
    }
    void everyRowShownIsPlacedAsTallAsItPaints()
    {
        QFETCH(bool, bin);
        QFETCH(QString, kind);
        QList<Notes> notes;
        for (int i = 0; i < noteCount; ++i)
            notes << noteOfKind(kind, i, bin);
        test::store(notes);
        test::BrowserApp f;
        QWidget *window = f.window;
        NoteListView *list = f.screen->storageList();
        NoteRowsModel *model = qobject_cast<NoteRowsModel *>(list->model());
        if (bin) {
            f.app->windows().openBinWindow();
            window = f.app->windows().binWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QApplication::setActiveWindow(window);
            QVERIFY(QTest::qWaitForWindowActive(window));
            auto *screen = window->findChild<BinScreen *>();
            list = screen->list();
            model = screen->model();
        }
        QTRY_VERIFY(model->noteCount() > 0);
        QString fault;
        QTRY_VERIFY2(rowsOnScreenHoldWhatTheyPaint(list, fault), qPrintable(fault));

        // Read to its end and scrolled there: the last row whole on screen.
        QTest::keyClick(window, Qt::Key_Down, Qt::ControlModifier);
        QTRY_COMPARE(model->noteCount(), noteCount);
        QScrollBar *bar = list->verticalScrollBar();
        const QModelIndex last = model->index(model->rowCount() - 1, 0);
        QTRY_VERIFY(bar->value() > 0 && bar->value() == bar->maximum() &&
                    list->visualRect(last).bottom() == list->viewport()->height() - 1);
        QVERIFY2(rowsOnScreenHoldWhatTheyPaint(list, fault), qPrintable(fault));

        // And back up a page at a time: every row as it comes on screen.
        for (int page = 0; bar->value() > 0 && page < 10 * noteCount; ++page) {
            bar->setValue(bar->value() - bar->pageStep());
            QVERIFY2(rowsOnScreenHoldWhatTheyPaint(list, fault), qPrintable(fault));
        }
        QCOMPARE(bar->value(), 0);
    }

    // A row not shown yet is told a height from the head of each text its
    // list keeps: a head of blanks says nothing of the lines after them,
    // and the row is told no fewer than it shows.
    void aRowWhoseHeadIsBlankIsToldNoLowerThanItShows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("line feeds") << QStringLiteral("600 line feeds, then lines");
        QTest::newRow("spaces") << QStringLiteral("520 spaces, then lines");
    }
    void aRowWhoseHeadIsBlankIsToldNoLowerThanItShows()
    {
        QFETCH(QString, kind);
        test::store({noteOfKind(kind, 1, false)});
        test::BrowserApp f;
        NoteListView *list = f.screen->storageList();
        const QModelIndex index = list->model()->index(0, 0);
        QTRY_VERIFY(NoteRowsModel::isNoteRow(index));
        const NoteRowInput input = list->rowDelegate()->inputFor(index);
        QVERIFY(input.textHead > 0 && input.note.comment.trimmed() == QString(QChar(0x2026))); // a blank head
        for (const int width : {300, 500, 900}) {
            const int top = index.data(NoteRowsModel::TopPaddingRole).toInt();
            const int bottom = index.data(NoteRowsModel::BottomPaddingRole).toInt();
            NoteRowInput whole = input;
            whole.note = getNoteDataFromUi(PersistenceController::shared(), input.note.postId).value();
            whole.textHead = 0;
            QVERIFY(estimatedNoteRowHeight(input, width, top, bottom) >=
                    layoutNoteRow(whole, width, top, bottom).height);
        }
    }
};

TSY_TEST_MAIN(TestRowHeights)
#include "tst_rowheights.moc"
