// Pasting into the program's text fields on a real X display (run under
// xvfb-run, the xcb platform): with a clipboard that no program owns, one
// cleared by the program and one whose owner quits, every paste path keeps
// the field's text, and a paste from another program still goes in.

#include "SheetTestSupport.h"
#include "editor/LinkEditSheet.h"
#include "editor/PrivateCommentSheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

const QString pastedText = QStringLiteral("from another program");

// Another program holding `text` as the clipboard and the selection until
// it is killed (the owner quits).
class ClipboardOwner
{
  public:
    ClipboardOwner()
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-clipboard"), pastedText});
    }
    ~ClipboardOwner() { quit(); }

    bool holds()
    {
        // However long a loaded machine takes to start it: a wait, not a measure.
        constexpr int longestStart = 30000;
        const auto owned = [] {
            return clipboardText(QClipboard::Clipboard) == pastedText &&
                   clipboardText(QClipboard::Selection) == pastedText;
        };
        return m_process.waitForStarted(longestStart) && QTest::qWaitFor(owned, longestStart);
    }
    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    static QString clipboardText(QClipboard::Mode mode)
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
        return data && data->hasText() ? data->text() : QString();
    }

  private:
    QProcess m_process;
};

// No program owns the clipboard or the selection any more.
bool clipboardUnowned()
{
    return QTest::qWaitFor([] {
        for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
            if (data && !data->formats().isEmpty())
                return false;
        }
        return true;
    });
}

enum class Field { noteTitle, noteText, linkAddress, linkComment, privateComment };
enum class Path { controlV, shiftInsert, middleClick, menuPaste };

} // namespace

class TestClipboardPaste : public QObject
{
    Q_OBJECT

    const QString m_postId = testId("note");

    // Opens the sheet holding `field` in `host` and gives it the keyboard.
    ExactTextEdit *openField(SheetHost &host, Field field)
    {
        QDialog *sheet = nullptr;
        ExactTextEdit *editor = nullptr;
        switch (field) {
        case Field::noteTitle:
        case Field::noteText: {
            NoteEditSheet *edit = host.open();
            sheet = edit;
            editor = field == Field::noteTitle ? edit->titleEditor() : edit->textEditor();
            break;
        }
        case Field::linkAddress:
        case Field::linkComment: {
            auto *links = static_cast<LinkEditSheet *>(openLinkEditSheet(
                {}, m_postId, {}, [](const QList<LinkLite> &) {}, &host.vmGlobal, &host.window));
            sheet = links;
            editor = field == Field::linkAddress ? links->urlEditor() : links->commentEditor();
            break;
        }
        case Field::privateComment: {
            auto *comment =
                static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(m_postId, host.env, &host.window));
            sheet = comment;
            editor = comment->editor();
            break;
        }
        }
        if (!waitUntilActive(sheet))
            return nullptr;
        editor->setFocus();
        return QTest::qWaitFor([editor] { return editor->hasFocus(); }) ? editor : nullptr;
    }

    // Pastes by `path`. For the menu, `whileOpen` (given exactly when another
    // program held text as the menu was built) runs while it shows, before
    // Paste is clicked.
    static void paste(ExactTextEdit *editor, Path path, const std::function<void()> &whileOpen = {})
    {
        switch (path) {
        case Path::controlV:
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            break;
        case Path::shiftInsert:
            QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Path::middleClick:
            QTest::mouseClick(editor->viewport(), Qt::MiddleButton, {}, editor->viewport()->rect().bottomRight());
            break;
        case Path::menuPaste: {
            const QPoint at = editor->viewport()->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
            QApplication::sendEvent(editor->viewport(), &event);
            QMenu *menu = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            if (whileOpen)
                whileOpen();
            QAction *pasteAction = nullptr;
            for (QAction *action : menu->actions())
                if (action->objectName() == QLatin1String("edit-paste"))
                    pasteAction = action;
            QVERIFY(pasteAction);
            // Built while another program held text, Paste is enabled
            // (whatever became of that program since).
            QCOMPARE(pasteAction->isEnabled(), bool(whileOpen));
            if (pasteAction->isEnabled())
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pasteAction).center());
            else
                menu->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
            break;
        }
        }
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_clipboardpaste"));
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on a real X display only");
        QVERIFY(QGuiApplication::clipboard()->supportsSelection());
        StorageUser().setUid(testUid);
    }
    void init()
    {
        clearStore();
        storeNote(m_postId, QStringLiteral("T"), {});
    }

    void everyPathKeepsTheText_data()
    {
        QTest::addColumn<Field>("field");
        QTest::addColumn<Path>("path");
        const QList<std::pair<const char *, Field>> fields{{"note title", Field::noteTitle},
                                                           {"note text", Field::noteText},
                                                           {"link address", Field::linkAddress},
                                                           {"link comment", Field::linkComment},
                                                           {"private comment", Field::privateComment}};
        const QList<std::pair<const char *, Path>> paths{{"Ctrl+V", Path::controlV},
                                                         {"Shift+Insert", Path::shiftInsert},
                                                         {"middle click", Path::middleClick},
                                                         {"menu Paste", Path::menuPaste}};
        for (const auto &[fieldName, field] : fields)
            for (const auto &[pathName, path] : paths)
                QTest::addRow("%s, %s", fieldName, pathName) << field << path;
    }
    void everyPathKeepsTheText()
    {
        QFETCH(Field, field);
        QFETCH(Path, path);
        SheetHost host;
        ExactTextEdit *editor = openField(host, field);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("typed"));
        QCOMPARE(editor->exactText(), QStringLiteral("typed"));

        // No program owns the clipboard (as in a fresh session): nothing
        // goes in and the typed text stays.
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
        QVERIFY(clipboardUnowned());
        paste(editor, path);
        QCOMPARE(editor->exactText(), QStringLiteral("typed"));

        // Text another program holds goes in by the same path.
        {
            ClipboardOwner owner;
            QVERIFY(owner.holds());
            paste(editor, path, path == Path::menuPaste ? std::function<void()>([] {}) : std::function<void()>());
            QTRY_VERIFY2(editor->exactText().contains(pastedText), qPrintable(editor->exactText()));
        }
        const QString shown = editor->exactText();
        QVERIFY(shown.contains(QStringLiteral("typed")));

        // The owner quits: before the paste, or (for the menu) while its
        // Paste is shown enabled.
        {
            ClipboardOwner owner;
            QVERIFY(owner.holds());
            if (path == Path::menuPaste) {
                paste(editor, path, [&] {
                    owner.quit();
                    QVERIFY(clipboardUnowned());
                });
            } else {
                owner.quit();
                QVERIFY(clipboardUnowned());
                paste(editor, path);
            }
        }
        QCOMPARE(editor->exactText(), shown);
        // The field still takes keys.
        QTest::keyClicks(editor, QStringLiteral("!"));
        QCOMPARE(editor->exactText().size(), shown.size() + 1);
    }

    void savedNoteKeepsWhatWasTyped()
    {
        SheetHost host;
        SyncRecorder syncs;
        NoteEditSheet *sheet = host.open();
        QPointer<NoteEditSheet> alive(sheet);
        QTest::keyClicks(sheet->titleEditor(), QStringLiteral("Title"));
        QGuiApplication::clipboard()->clear();
        QVERIFY(clipboardUnowned());
        QTest::keyClick(sheet->titleEditor(), Qt::Key_V, Qt::ControlModifier);
        sheet->textEditor()->setFocus();
        QTest::keyClicks(sheet->textEditor(), QStringLiteral("Body"));
        QTest::keyClick(sheet->textEditor(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(sheet->textEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(alive.isNull());
        const QList<Notes> notes = allRows<Notes>();
        const bool stored = std::any_of(notes.begin(), notes.end(), [](const Notes &note) {
            return note.title == QStringLiteral("Title") && note.comment == QStringLiteral("Body");
        });
        QVERIFY(stored);
    }
};

// Holds the clipboard and the selection for the test until it is killed.
static int holdClipboard(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString text = QString::fromLocal8Bit(argv[2]);
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    return app.exec();
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-clipboard") == 0)
        return holdClipboard(argc, argv);
    tsy::test::isolateUserFolders();
    QTEST_MAIN_SETUP()
    TestClipboardPaste tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failures = QTest::qExec(&tc, argc, argv);
    tsy::test::drainBackgroundWorkBeforeExit();
    return failures;
}

#include "tst_clipboardpaste.moc"
