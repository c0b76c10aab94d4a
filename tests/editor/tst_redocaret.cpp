// Where the caret is after an undo or a redo in the link editor's fields:
// after the text put back, so that the next keys follow it.

#include "SheetTestSupport.h"
#include "editor/LinkEditSheet.h"

#include <QPointer>
#include <QTextEdit>

using namespace tsy;
using namespace tsy::editortest;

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
        QTest::addColumn<bool>("comment");
        QTest::addColumn<QString>("steps"); // u: undo, r: redo
        QTest::addColumn<QString>("expected");
        QTest::newRow("address, undo and redo") << false << QStringLiteral("ur") << QStringLiteral("DEFX");
        QTest::newRow("comment, undo and redo") << true << QStringLiteral("ur") << QStringLiteral("DEFX");
        QTest::newRow("address, two undos and redos") << false << QStringLiteral("uurr") << QStringLiteral("DEFX");
        QTest::newRow("address, undo") << false << QStringLiteral("u") << QStringLiteral("DEX");
    }
    void theNextKeysFollowTheRestoredText()
    {
        QFETCH(bool, comment);
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        SheetHost host;
        QPointer<LinkEditSheet> sheet = static_cast<LinkEditSheet *>(openLinkEditSheet(
            {}, QStringLiteral("post"), QString(), [](const QList<LinkLite> &) {}, &host.vmGlobal, &host.window));
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTextEdit *field = comment ? sheet->commentEditor() : sheet->urlEditor();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("DEF"));
        for (const QChar step : steps)
            QTest::keyClick(field, Qt::Key_Z,
                            step == u'u' ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("X"));
        QCOMPARE(field->toPlainText(), expected);
    }
};

TSY_TEST_MAIN(TestRedoCaret)
#include "tst_redocaret.moc"
