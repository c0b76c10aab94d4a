/*
 * Tests the note shortcut export and the reading of exported files. The free helpers turn a title
 * into a proposed file name, build the property-list document for a note id, refuse ids outside
 * the id form, and read a note URL back out of a document. Later tests drive the real browser
 * window: a row's context menu opens a save dialog, the test answers it, and then checks the file,
 * the toasts raised and the handling of command-line arguments. Each test starts from a cleared
 * store after a one-time sign-in.
 */
#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "app/NoteShortcutExport.h"
#include "app/NoteShortcutFile.h"
#include "app/RootViews.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "browser/StorageWithSearchScreen.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace tsy;

namespace
{

// A file that cannot be opened gives empty bytes, so a missing file compares unequal to any
// non-empty expected document.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The key/value pairs of a property list's top dictionary.
QList<QPair<QString, QString>> plistEntries(const QByteArray &bytes)
{
    QList<QPair<QString, QString>> entries;
    QXmlStreamReader xml(bytes);
    QString key;
    // Only start elements are acted on; readElementText consumes the element through its end tag,
    // so each key is paired with the next string that follows it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("key"))
            key = xml.readElementText();
        else if (xml.name() == QLatin1String("string"))
            entries.append({key, xml.readElementText()});
    }
    // On a parse error the result is a single ("error", message) pair, so a comparison fails
    // showing the parser's message rather than a partial list.
    return xml.hasError() ? QList<QPair<QString, QString>>{{"error", xml.errorString()}} : entries;
}

// Returns null while no row's KeyRole matches postId, which lets QTRY_VERIFY poll until the list
// holds the note; otherwise it opens the row's menu at the centre of the row.
QMenu *menuOfRow(NoteListView *list, const QString &postId)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data(NoteRowsModel::KeyRole).toString() == postId)
            return list->openRowMenu(index, list->visualRect(index).center());
    }
    return nullptr;
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    // A menu text may carry a shortcut after a tab; only the part before the first tab is
    // compared.
    for (QAction *action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    return nullptr;
}

// Exports the note's shortcut through its row menu; the save dialog that
// opens is handed to `answer`.
void exportThroughMenu(test::BrowserApp &f, const QString &postId, const std::function<void(QFileDialog *)> &answer)
{
    NoteListView *list = f.screen->storageList();
    // The dialog is later found with findChild, so a dialog left over from an earlier export could
    // be found instead of the new one.
    QTRY_VERIFY(!f.window->findChild<QFileDialog *>()); // an earlier dialog is gone
    QTRY_VERIFY(menuOfRow(list, postId));
    // The check above retries until the row exists; the menu is opened again here to get a pointer
    // to work with.
    QMenu *menu = menuOfRow(list, postId);
    QAction *exportAction = actionNamed(menu, QStringLiteral("Export Note Shortcut"));
    QVERIFY(exportAction);
    exportAction->trigger();
    menu->close();
    QFileDialog *dialog = f.window->findChild<QFileDialog *>(QStringLiteral("saveNoteShortcutDialog"));
    QVERIFY(dialog);
    // Visibility is polled because the dialog can show only after the event loop runs.
    QTRY_VERIFY(dialog->isVisible());
    answer(dialog);
}

} // namespace

class TestShortcutExport : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        // QSettings stores values under these names, which keeps this test's settings apart from
        // other applications'.
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_shortcutexport"));
        test::signInForTests();
    }
    void init() { test::clearStore(); }

    void proposedNameReplacesTheReservedCharacters_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // ':' and '/' each become '_' and ".inetloc" is appended.
        QTest::newRow("slash and colon") << "Plan: a/b"
                                         << "Plan_ a_b.inetloc";
        QTest::newRow("all eight") << "/:*?\"<>|"
                                   << "________.inetloc";
        QTest::newRow("backslash stays") << "a\\b & c"
                                         << "a\\b & c.inetloc";
        QTest::newRow("cut title") << "A long title of more than thir..."
                                   << "A long title of more than thir....inetloc";
        // A name that would start with a dot gets a leading '_', so "..." becomes "_...." plus the
        // suffix.
        QTest::newRow("empty note, not hidden") << "..."
                                                << "_....inetloc";
        QTest::newRow("leading dot") << ".profile"
                                     << "_.profile.inetloc";
    }
    void proposedNameReplacesTheReservedCharacters()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(proposedShortcutFileName(title), name);
    }

    void theDocumentIsTheEightLinePropertyList()
    {
        const QString id = test::ownId("Zz09");
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                    "<plist version=\"1.0\">\n"
                                    "<dict>\n"
                                    "    <key>URL</key>\n"
                                    "    <string>tsy://note?id=" +
                                    id.toLatin1() +
                                    "</string>\n"
                                    "</dict>\n"
                                    "</plist>";
        // The document is compared byte for byte, and reading it back yields the same note URL.
        QCOMPARE(noteShortcutDocument(id).value_or(QByteArray()), expected);
        QCOMPARE(noteUrlInShortcutDocument(expected), QStringLiteral("tsy://note?id=") + id);
    }

    // Ids that could break out of the XML or the link are never written,
    // and files that carry one open nothing.
    void idsOutsideTheIdFormAreRefused_data()
    {
        QTest::addColumn<QString>("postId");
        QTest::newRow("markup") << "abcdefghij_</string><key>x</key>";
        QTest::newRow("query") << "abcdefghij_x&id=other0";
        QTest::newRow("empty") << "";
    }
    void idsOutsideTheIdFormAreRefused()
    {
        QFETCH(QString, postId);
        QVERIFY(!noteShortcutDocument(postId));
        QTemporaryDir dir;
        QString error;
        QVERIFY(!writeNoteShortcut(postId, dir.filePath("x.inetloc"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("x.inetloc")));
        // The id is HTML-escaped so the document stays well-formed XML; the refusal therefore
        // rests on the id form and not on a parse error.
        const QByteArray hostile =
            "<plist version=\"1.0\"><dict><key>URL</key><string>tsy://note?id=" + postId.toHtmlEscaped().toUtf8() +
            "</string></dict></plist>";
        QVERIFY(!noteUrlInShortcutDocument(hostile));
    }

    void readingTakesOnlyTheUrlEntryOfANoteLink()
    {
        const QString id = test::ownId("a");
        auto doc = [](const QString &body) {
            return ("<plist version=\"1.0\"><dict>" + body + "</dict></plist>").toUtf8();
        };
        // Escaped text is read as text; the id is taken from the query.
        QCOMPARE(noteUrlInShortcutDocument(doc("<key>URL</key><string>tsy://note?x=1&amp;id=" + id + "</string>")),
                 QStringLiteral("tsy://note?id=") + id);
        QVERIFY(!noteUrlInShortcutDocument(doc("<key>Other</key><string>tsy://note?id=" + id + "</string>")));
        QVERIFY(!noteUrlInShortcutDocument(doc("<key>URL</key><string>https://x.test/?id=" + id + "</string>")));
        QVERIFY(!noteUrlInShortcutDocument(doc("<key>URL</key><string>tsy://note?id=" + id)));
    }

    // The menu entry offers the cleaned name in the save dialog, writes the
    // file there and only then says so; the file's path (or file: URL) on
    // the command line opens the note in a window of its own.
    void exportWritesTheFileThatOpensTheNote()
    {
        const QString id = test::ownId("e");
        test::store({test::note(id, "Plan: <a/b> & \"c\"")});
        test::BrowserApp f;
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chosen.inetloc"));

        exportThroughMenu(f, id, [&](QFileDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Save Note Shortcut"));
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            // ':', '<', '/', '>' and each '"' become '_', while the blanks and '&' are kept.
            QCOMPARE(name->text(), QStringLiteral("Plan_ _a_b_ & _c_.inetloc"));
            // No toast is raised while the dialog is still open.
            QCOMPARE(toasts.size(), 0);
            dialog->setDirectory(dir.path());
            name->setText(QStringLiteral("chosen.inetloc"));
            // Return in the name field accepts the dialog and triggers the write.
            QTest::keyClick(name, Qt::Key_Return);
        });

        QCOMPARE(readAll(path), noteShortcutDocument(id).value());
        QCOMPARE(plistEntries(readAll(path)),
                 (QList<QPair<QString, QString>>{{"URL", QStringLiteral("tsy://note?id=") + id}}));
        QCOMPARE(toasts.size(), 1);
        // The success toast carries the file's URL, built from the chosen path.
        QCOMPARE(toasts.last().first().value<WindowToast>(), WindowToast::exportDone(QUrl::fromLocalFile(path)));

        // What the program does with its arguments.
        const QStringList urls = noteUrlsInArguments({path});
        QCOMPARE(urls, QStringList{QStringLiteral("tsy://note?id=") + id});
        // A file: URL names the same file as the plain path and gives the same note URL.
        QCOMPARE(noteUrlsInArguments({QUrl::fromLocalFile(path).toString()}), urls);
        // A missing file and a folder give no note URLs.
        QCOMPARE(noteUrlsInArguments({dir.filePath("missing.inetloc"), dir.path()}), QStringList{});
        // No window shows the note before the URL is handled; afterwards one is polled for, since
        // opening it may take event-loop turns.
        QVERIFY(!f.app->windows().mainWindowFor(NoteViewer{id}));
        f.app->handleNoteUrl(urls.first());
        QTRY_VERIFY(f.app->windows().mainWindowFor(NoteViewer{id}));
    }

    // A name typed as "~" or "~root" is a file in the folder shown: Return
    // saves it there and never opens a home folder.
    void aNameStartingWithATildeIsSavedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("~") << "~" << "~.inetloc";
        QTest::newRow("~root") << "~root" << "~root.inetloc";
        QTest::newRow("~ with the suffix") << "~.inetloc" << "~.inetloc";
    }
    void aNameStartingWithATildeIsSavedAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        const QString id = test::ownId("t");
        test::store({test::note(id, "Tilde")});
        test::BrowserApp f;
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QTemporaryDir dir;
        QPointer<QFileDialog> shown;
        exportThroughMenu(f, id, [&](QFileDialog *dialog) {
            shown = dialog;
            dialog->setDirectory(dir.path());
            QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed);
            QTest::keyClick(name, Qt::Key_Return);
            // The shown folder stays the same after Return, so the tilde name was not taken as a
            // home folder.
            QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
        });
        // QPointer turns null if the dialog is deleted, so either deletion or hiding counts as
        // closed.
        QTRY_VERIFY(shown.isNull() || !shown->isVisible());
        const QString path = dir.filePath(saved);
        QCOMPARE(readAll(path), noteShortcutDocument(id).value());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.last().first().value<WindowToast>(), WindowToast::exportDone(QUrl::fromLocalFile(path)));
    }

    void cancellingWritesNothingAndAFailedWriteSaysSo()
    {
        const QString id = test::ownId("e");
        test::store({test::note(id, "Export me")});
        test::BrowserApp f;
        QSignalSpy toasts(f.window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        QTemporaryDir dir;

        exportThroughMenu(f, id, [&](QFileDialog *dialog) {
            dialog->setDirectory(dir.path());
            // Rejecting the dialog writes no file and raises no toast.
            dialog->reject();
        });
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
        QCOMPARE(toasts.size(), 0);

        // A folder that cannot hold the file: a plain file stands in its way.
        QFile blocker(dir.filePath("notAFolder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        exportThroughMenu(f, id, [&](QFileDialog *dialog) {
            // The selection is emitted by hand with a path under a plain file, so the write must
            // fail; reject then closes the dialog.
            Q_EMIT dialog->fileSelected(dir.filePath("notAFolder/x.inetloc"));
            dialog->reject();
        });
        QCOMPARE(toasts.size(), 1);
        const WindowToast failed = toasts.last().first().value<WindowToast>();
        QCOMPARE(failed.kind, WindowToast::Kind::exportFailed);
        // The failure toast carries a non-empty subtitle.
        QVERIFY(!failed.subtitle.isEmpty());

        // A note id outside the id form gets no dialog at all.
        QVERIFY(!saveNoteShortcut(f.window->rootView()->env(), QStringLiteral("a/../b"), "t", f.window));
        QCOMPARE(toasts.size(), 2);
        QCOMPARE(toasts.last().first().value<WindowToast>().kind, WindowToast::Kind::exportFailed);
    }
};

TSY_TEST_MAIN(TestShortcutExport)
#include "tst_shortcutexport.moc"
