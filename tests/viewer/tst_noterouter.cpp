/*
 * Tests the viewer's hooks in ScreenHooks: presentNoteSheet, which turns an ActiveSheetOnItem
 * request into its sheet, and editLinksSheet, plus LinksSheet and FilesSheet themselves.
 * initTestCase registers the viewer screens once into m_hooks and swaps the "Move To ..." picker
 * for a plain QDialog that records its arguments in m_picker. It also routes desktop url opening
 * into m_opened, so tests see what would be opened without handing anything to the desktop. The
 * shown 500x800 m_window is the parent of every hooked sheet, and each test clears the lists it
 * reads.
 */
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "app/Desktop.h"
#include "app/ReturnPressesButton.h"
#include "app/WindowEnv.h"
#include "app/Theme.h"
#include "viewer/FileRowButton.h"
#include "viewer/ImagesSheet.h"
#include "viewer/FilesSheet.h"
#include "viewer/LinksSheet.h"
#include "viewer/ViewerScreens.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

using namespace tsy;
using namespace tsy::viewertest;

namespace
{
// A link of a fixed note with the caller's id, url and title.
Links link(const QString &id, const QString &url, const QString &title)
{
    Links l;
    l.linkId = id;
    l.linkUrl = url;
    l.title = title;
    l.postId = QStringLiteral("user000001_note000001");
    return l;
}

// A file row with storageId set and no postId.
Files file(const QString &id, const QString &name)
{
    Files f;
    f.fileId = id;
    f.fileName = name;
    f.storageId = QStringLiteral("s3");
    return f;
}

// Taps every button of the box whose text matches; no match taps nothing.
void press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            tap(button);
}

// The debug line the router logs when a sheet closes; each round counts it in the captured log.
const QString closedLine = QStringLiteral("свернули sheet в CommonSheetView");
} // namespace

class TestNoteRouter : public QObject
{
    Q_OBJECT

    ScreenHooks m_hooks;
    QMainWindow m_window;
    WindowEnv m_env;
    QStringList m_opened;
    QStringList m_picker; // postId|parentId|level the "Move To ..." sheet was built with

  private Q_SLOTS:
    void initTestCase()
    {
        nameTestApplication("tst_noterouter");
        ScreenFactories screens;
        registerViewerScreens(m_hooks, screens);
        // The browser's picker, as a plain dialog that remembers its arguments.
        m_hooks.selectParentNoteSheet = [this](const QString &postId, const QString &parentId, qint16 level,
                                               const WindowEnv &, QWidget *parent) -> QDialog * {
            m_picker << postId + QLatin1Char('|') + parentId + QLatin1Char('|') + QString::number(level);
            return new QDialog(parent);
        };
        m_env.window = &m_window;
        m_env.hooks = &m_hooks;
        m_window.resize(500, 800);
        m_window.show();
        // Urls given to the desktop are recorded; the second handler is left empty.
        setDesktopHandlers({[this](const QUrl &url) { m_opened << url.toString(); }, {}});
    }

    // Each request shows its sheet at its size; closing it, however, writes
    // the router's line once and the same request can come again at once.
    void eachRequestShowsItsSheet_data()
    {
        // kind is an ActiveSheetOnItem::Kind held as an int; byEscape closes by Escape, otherwise
        // by reject().
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("links") << int(ActiveSheetOnItem::Kind::listLinks) << QStringLiteral("tsy::LinksSheet")
                               << QSize(400, 400) << true;
        QTest::newRow("files") << int(ActiveSheetOnItem::Kind::listFiles) << QStringLiteral("tsy::FilesSheet")
                               << QSize(400, 400) << false;
        // The two move kinds differ in the parent the picker gets: an empty one on first open, the
        // request's parentId on second open.
        QTest::newRow("move, first") << int(ActiveSheetOnItem::Kind::selectParentNoteFirstOpen)
                                     << QStringLiteral("QDialog") << QSize(400, 600) << true;
        QTest::newRow("move, second") << int(ActiveSheetOnItem::Kind::selectParentNoteSecondOpen)
                                      << QStringLiteral("QDialog") << QSize(400, 600) << false;
        QTest::newRow("images") << int(ActiveSheetOnItem::Kind::imagesViewer)
                                << QStringLiteral("tsy::ImagesSheet") << QSize(1000, 800) << true;
    }
    void eachRequestShowsItsSheet()
    {
        QFETCH(int, kind);
        QFETCH(QString, className);
        QFETCH(QSize, size);
        QFETCH(bool, byEscape);
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind(kind);
        request.links = {link(QStringLiteral("l1"), QStringLiteral("https://example.org"), QStringLiteral("Ex"))};
        request.files = {file(QStringLiteral("user_f1"), QStringLiteral("a.png"))};
        request.postId = QStringLiteral("user000001_note000009");
        request.parentId = QStringLiteral("user000001_note000001");
        request.isOnWorkroomFirstLevel = 1;
        m_picker.clear();
        // The closing line is a debug line.
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
        // Two rounds: the same request must build a fresh sheet after the first is gone, and each
        // close logs the line exactly once.
        for (int round = 0; round < 2; ++round) {
            LogCapture log;
            QPointer<QDialog> sheet = m_hooks.presentNoteSheet(request, m_env, &m_window);
            QVERIFY(sheet);
            QCOMPARE(QString::fromLatin1(sheet->metaObject()->className()), className);
            QCOMPARE(sheet->size(), size);
            QVERIFY(sheet->isVisible());
            // Modal to m_window only, not to the whole application.
            QCOMPARE(sheet->windowModality(), Qt::WindowModal);
            if (byEscape)
                QTest::keyClick(sheet, Qt::Key_Escape);
            else
                sheet->reject();
            // Closing deletes the sheet, which clears the QPointer.
            QTRY_VERIFY(!sheet);
            QCOMPARE(log.count(closedLine), 1);
        }
        if (request.kind == ActiveSheetOnItem::Kind::selectParentNoteFirstOpen)
            QCOMPARE(m_picker.first(), QStringLiteral("user000001_note000009||1"));
        if (request.kind == ActiveSheetOnItem::Kind::selectParentNoteSecondOpen)
            QCOMPARE(m_picker.first(), QStringLiteral("user000001_note000009|user000001_note000001|1"));
    }

    // From "Close" the first Tab goes to the first row, named, which Return
    // uses; every Tab stop of the sheet has a name.
    void firstTabFromCloseReachesTheFirstRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("rowName");
        QTest::newRow("links") << int(ActiveSheetOnItem::Kind::listLinks) << QStringLiteral("Open link Example");
        QTest::newRow("files") << int(ActiveSheetOnItem::Kind::listFiles) << QStringLiteral("Download report.pdf");
    }
    void firstTabFromCloseReachesTheFirstRow()
    {
        QFETCH(int, kind);
        QFETCH(QString, rowName);
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind(kind);
        const QString site = QStringLiteral("https://example.org/");
        request.links = {link(QStringLiteral("l1"), site + QStringLiteral("a"), QStringLiteral("Example")),
                         link(QStringLiteral("l2"), site + QStringLiteral("b"), QStringLiteral("Other"))};
        request.files = {file(QStringLiteral("user_f1"), QStringLiteral("report.pdf")),
                         file(QStringLiteral("user_f2"), QStringLiteral("notes.txt"))};
        m_opened.clear();
        ReturnPressesButton returnKey; // as in the program
        QPointer<QDialog> sheet = m_hooks.presentNoteSheet(request, m_env, &m_window);
        // The guard deletes the sheet on every exit, failed checks included; once the sheet is
        // gone the QPointer is null and deleting it does nothing.
        const auto closed = qScopeGuard([&] { delete sheet.data(); });
        QVERIFY(sheet);
        sheet->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
        QPushButton *close = nullptr;
        // Keeps the last button whose text is "Close".
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            close = button->text() == QStringLiteral("Close") ? button : close;
        QVERIFY(close);
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Tab);
        QWidget *row = QApplication::focusWidget();
        QCOMPARE(accessibleName(row), rowName);
        // Three stops only: no other control of the sheet takes Tab focus.
        QCOMPARE(test::tabStopsAround().size(), 3); // "Close" and the two rows

        // Return on the first row opens its link; on a file row it opens a save dialog, which is
        // rejected here.
        QTest::keyClick(row, Qt::Key_Return);
        if (request.kind == ActiveSheetOnItem::Kind::listLinks) {
            QCOMPARE(m_opened, QStringList{QStringLiteral("https://example.org/a")});
        } else {
            auto *files = qobject_cast<FilesSheet *>(sheet.data());
            QTRY_VERIFY(files->saveDialog() && files->saveDialog()->isVisible());
            files->saveDialog()->reject();
        }
    }

    void filesStartNotDownloaded()
    {
        ActiveSheetOnItem request;
        request.kind = ActiveSheetOnItem::Kind::listFiles;
        request.files = {file(QStringLiteral("user_f1"), QStringLiteral("a.pdf")),
                         file(QStringLiteral("user_f2"), QStringLiteral("b.zip"))};
        auto *sheet = qobject_cast<FilesSheet *>(m_hooks.presentNoteSheet(request, m_env, &m_window));
        QVERIFY(sheet);
        QCOMPARE(sheet->rowButtons().size(), 2);
        for (FileRowButton *row : sheet->rowButtons()) {
            // No download task yet: taskIdentifier is -1 and the row shows the download symbol.
            QCOMPARE(row->stateSymbol(), QStringLiteral("arrow.down.square"));
            QCOMPARE(row->row().taskIdentifier, -1);
        }
        // This request's files sheet has no trash buttons.
        QVERIFY(!sheet->trashButton(QStringLiteral("user_f1")));
        sheet->reject();

        // No rows: only the header.
        request.files.clear();
        // A request with no files still builds a sheet, with no row buttons.
        sheet = qobject_cast<FilesSheet *>(m_hooks.presentNoteSheet(request, m_env, &m_window));
        QVERIFY(sheet->rowButtons().isEmpty());
        sheet->reject();
    }

    void linkRowsShowTitleAndHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("titleLine");
        QTest::addColumn<QString>("hostLine");
        QTest::newRow("titled") << QStringLiteral("https://www.example.org/a") << QStringLiteral("Docs")
                                << QStringLiteral("Docs") << QStringLiteral("example.org");
        QTest::newRow("no title") << QStringLiteral("https://news.example.com/x") << QString()
                                  << QStringLiteral("https://news.example.com/x") << QStringLiteral("news.example.com");
        QTest::newRow("www. anywhere") << QStringLiteral("http://shop.www.example.net") << QStringLiteral("Shop")
                                       << QStringLiteral("Shop") << QStringLiteral("shop.example.net");
        QTest::newRow("no host") << QStringLiteral("not a url") << QString() << QStringLiteral("not a url")
                                 << QString();
    }
    void linkRowsShowTitleAndHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, titleLine);
        QFETCH(QString, hostLine);
        LinksSheet sheet({link(QStringLiteral("l1"), url, title)});
        QCOMPARE(sheet.rowButtons().size(), 1);
        QCOMPARE(sheet.rowButtons().first()->titleText(), titleLine);
        QCOMPARE(sheet.rowButtons().first()->hostText(), hostLine);
    }

    // Read-only: rows open their links, only http and https.
    void readOnlyLinksOpenOnlyWebLinks()
    {
        m_opened.clear();
        // Three rows, but only the https one may reach the desktop handler; the file and
        // javascript rows open nothing.
        LinksSheet sheet({link(QStringLiteral("l1"), QStringLiteral("https://example.org/p"), QString()),
                                 link(QStringLiteral("l2"), QStringLiteral("file:///etc/passwd"), QString()),
                                 link(QStringLiteral("l3"), QStringLiteral("javascript:alert(1)"), QString())});
        sheet.show();
        QVERIFY(!sheet.isEditable());
        QVERIFY(!sheet.addLinkButton());
        QVERIFY(!sheet.trashButton(QStringLiteral("l1")) && !sheet.pencilButton(QStringLiteral("l1")));
        // The host line draws in its own lighter colour, not in the title's.
        QLabel *host = nullptr;
        QLabel *title = nullptr;
        for (QLabel *label : sheet.rowButtons().first()->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("example.org"))
                host = label;
            else if (label->text() == QStringLiteral("https://example.org/p"))
                title = label;
        }
        QVERIFY(host && title);
        QCOMPARE(host->palette().color(host->foregroundRole()), namedColor(QStringLiteral("txtColorLight")));
        QCOMPARE(title->palette().color(title->foregroundRole()), namedColor(QStringLiteral("txtColorMain")));
        for (LinkRowButton *row : sheet.rowButtons())
            tap(row);
        QCOMPARE(m_opened, QStringList{QStringLiteral("https://example.org/p")});
        // By keyboard too.
        sheet.rowButtons().first()->setFocus();
        // Space on the focused row opens it as well, adding a second entry.
        QTest::keyClick(sheet.rowButtons().first(), Qt::Key_Space);
        QCOMPARE(m_opened.size(), 2);
    }

    void editableLinksAskTheEditorAndRemove()
    {
        QStringList editRequests;
        QList<LinkLite> told;
        // Starts empty; the callbacks record each edit request by link id and the list told back
        // after a removal.
        const EditLinksSheet opened = m_hooks.editLinksSheet(
            {}, [&](const QString &id) { editRequests << id; }, [&](const QList<LinkLite> &links) { told = links; },
            m_env, &m_window);
        QPointer<QDialog> dialog = opened.sheet;
        auto *sheet = qobject_cast<LinksSheet *>(dialog.data());
        QVERIFY(sheet && sheet->isEditable());
        QVERIFY(sheet->rowButtons().isEmpty());
        tap(sheet->addLinkButton());
        // The add button asks for an edit with an empty id.
        QCOMPARE(editRequests, QStringList{QString()});

        const LinkLite a{QStringLiteral("la"), QStringLiteral("https://a.example"), QStringLiteral("user_n"),
                         QStringLiteral("A site"), 1};
        const LinkLite b{QStringLiteral("lb"), QStringLiteral("https://b.example"), QStringLiteral("user_n"), QString(),
                         2};
        // The editor hands the list over again after its link editor ran.
        opened.showLinks({b, a});
        QCOMPARE(sheet->rowButtons().size(), 2);
        tap(sheet->pencilButton(QStringLiteral("la")));
        QCOMPARE(editRequests.last(), QStringLiteral("la"));

        tap(sheet->trashButton(QStringLiteral("la")));
        QCOMPARE(sheet->confirmation()->text(), QStringLiteral("Confirm Remove"));
        // The box shows the url, then the title on the next line when there is one; b, with no
        // title, shows only its url.
        QCOMPARE(sheet->confirmation()->informativeText(), QStringLiteral("https://a.example\nA site"));
        press(sheet->confirmation(), QStringLiteral("Cancel"));
        QCOMPARE(sheet->rows().size(), 2);

        tap(sheet->trashButton(QStringLiteral("lb")));
        QCOMPARE(sheet->confirmation()->informativeText(), QStringLiteral("https://b.example"));
        press(sheet->confirmation(), QStringLiteral("Confirm"));
        // Confirm tells the callback the list without b, only a; the rows then follow it.
        QCOMPARE(told, QList<LinkLite>{a});
        QTRY_COMPARE(sheet->rowButtons().size(), 1);
        // The pending remove id is empty again after the removal.
        QCOMPARE(sheet->cdRemoveLinkId(), QString());
        sheet->reject();
        // reject closes the dialog and it is deleted, as the QPointer shows.
        QTRY_VERIFY(!dialog);
    }
};

TSY_TEST_MAIN(TestNoteRouter)
#include "tst_noterouter.moc"
