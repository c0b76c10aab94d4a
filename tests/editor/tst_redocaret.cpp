// Where the caret is after an undo or a redo in the link editor's and the
// note sheet's fields: after the text put back, so that the next keys follow it.

#include "SheetTestSupport.h"
#include "editor/LinkEditSheet.h"

#include <QPointer>
#include <QTextEdit>

using namespace tsy;
using namespace tsy::editortest;

// Types "DEF" into one field of the link editor or the note sheet, runs a sequence of undos and
// redos, then types "X" and checks where it lands. If the caret sits right after the text that
// undo or redo put back, X is appended at the end. The data rows choose the field and the sequence
// of steps.
class TestRedoCaret : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_redocaret"));
        StorageUser().setUid(testUid);
    }

    void theNextKeysFollowTheRestoredText_data()
    {
        QTest::addColumn<QString>("field"); // the sheet's field the keys go to
        QTest::addColumn<QString>("steps");  // u: undo, r: redo
        QTest::addColumn<QString>("expected");
        QTest::newRow("address, undo and redo") << "address" << QStringLiteral("ur") << QStringLiteral("DEFX");
        QTest::newRow("comment, undo and redo") << "comment" << QStringLiteral("ur") << QStringLiteral("DEFX");
        QTest::newRow("address, two undos and redos") << "address" << QStringLiteral("uurr") << QStringLiteral("DEFX");
        // With DEF typed, one undo removes only the F, leaving "DE". X then follows it, giving
        // DEX; in the other rows, redo restores DEF before X.
        QTest::newRow("address, undo") << "address" << QStringLiteral("u") << QStringLiteral("DEX");
        QTest::newRow("note title, undo and redo") << "title" << QStringLiteral("ur") << QStringLiteral("DEFX");
        QTest::newRow("note text, two undos and redos") << "text" << QStringLiteral("uurr") << QStringLiteral("DEFX");
    }
    void theNextKeysFollowTheRestoredText()
    {
        QFETCH(QString, field);
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        SheetHost host;
        QTextEdit *editor = nullptr;
        QPointer<QDialog> sheet;
        if (field == u"title" || field == u"text") {
            auto *noteSheet = host.open();
            sheet = noteSheet;
            editor = field == u"title" ? noteSheet->titleEditor() : noteSheet->textEditor();
        } else {
            auto *linkSheet = static_cast<LinkEditSheet *>(openLinkEditSheet(
                {}, QStringLiteral("post"), QString(), [](const QList<LinkLite> &) {}, &host.vmGlobal, &host.window));
            sheet = linkSheet;
            linkSheet->activateWindow();
            // The note-sheet branch does no such wait here; only the link sheet is activated and
            // awaited.
            QVERIFY(QTest::qWaitForWindowActive(linkSheet));
            editor = field == u"comment" ? linkSheet->commentEditor() : linkSheet->urlEditor();
        }
        QVERIFY(sheet);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("DEF"));
        // Ctrl+Z for each 'u', Ctrl+Shift+Z for any other character.
        for (const QChar step : steps)
            QTest::keyClick(editor, Qt::Key_Z,
                            step == u'u' ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(editor, QStringLiteral("X"));
        QCOMPARE(editor->toPlainText(), expected);
    }
};

TSY_TEST_MAIN(TestRedoCaret)
#include "tst_redocaret.moc"
