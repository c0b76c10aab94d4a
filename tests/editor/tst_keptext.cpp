// Text kept as typed: a note holding no-break spaces, line and paragraph
// separators, tabs and "\r\n" is opened in the editors, one character is
// typed and the note saved; every other character reaches the store and the
// loopback service unchanged.

#include "EditorTestSupport.h"
#include "SheetTestSupport.h"
#include "editor/PrivateCommentSheet.h"

#include <QPointer>

using namespace tsy;
using namespace tsy::editortest;

class TestKeptText : public QObject
{
    Q_OBJECT

    SignedInService m_service;

    QString noteId(const char *name) const { return m_service.userId + QLatin1Char('_') + QString::fromLatin1(name).leftJustified(10, u'x'); }

    // Waits until the service's copy of the note has `field` equal to `value`.
    bool serviceHas(const QString &postId, const QString &field, const QString &value)
    {
        return testservice::TestService::waitUntil(
            [&] {
                const auto stored = m_service.service.model().note(postId);
                return stored && stored->record.value(field).toString() == value;
            },
            20000);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_keptext"));
        QVERIFY(m_service.start());
        StorageUser().setUid(m_service.userId);
        startSyncEngine();
    }
    void cleanupTestCase() { QVERIFY(drainWorkQueues()); }

    void typedCharacterChangesNothingElse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        const QString nbsp = QStringLiteral("100\u00A0km and 5\u00A0°C");
        const QString separators = QStringLiteral("line\u2028break\u2029paragraph");
        const QString tabs = QStringLiteral("a\tb\t\tc\n\td");
        const QString mixed = QStringLiteral("Windows\r\nlines\rold Mac\n\u00A0\u2028\u2029\t end");
        for (const QString &field : {QStringLiteral("comment"), QStringLiteral("title"), QStringLiteral("private")}) {
            QTest::addRow("no-break spaces, %s", qPrintable(field)) << nbsp << field;
            QTest::addRow("line and paragraph separators, %s", qPrintable(field)) << separators << field;
            QTest::addRow("tabs, %s", qPrintable(field)) << tabs << field;
            QTest::addRow("all of them and \\r\\n, %s", qPrintable(field)) << mixed << field;
        }
    }
    void typedCharacterChangesNothingElse()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        clearStore();
        const QString postId = noteId(QTest::currentDataTag());
        const bool isTitle = field == QStringLiteral("title");
        const bool isPrivate = field == QStringLiteral("private");
        storeNote(postId, isTitle ? text : QStringLiteral("T"), isTitle || isPrivate ? QStringLiteral("C") : text);
        if (isPrivate) {
            savePrivateCommentFromUi(PersistenceController::shared(), postId, text);
            deleteAllRows<SyncUpdated>();
        }
        const Notes before = *getNoteDataFromUi(PersistenceController::shared(), postId);

        SheetHost host;
        QPointer<QDialog> sheet;
        ExactTextEdit *editor = nullptr;
        if (isPrivate) {
            auto *comment = static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(postId, host.env, &host.window));
            editor = comment->editor();
            sheet = comment;
        } else {
            auto *edit = host.open(NoteEditValues{postId, QString(), 1, before.title, before.comment, {}, {}});
            editor = isTitle ? edit->titleEditor() : edit->textEditor();
            sheet = edit;
        }
        QVERIFY(waitUntilActive(sheet));
        editor->setFocus();
        // One character typed in the middle of the text, after its first word.
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(4);
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_X);
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(sheet.isNull());

        const QString expected = text.left(4) + QLatin1Char('x') + text.mid(4);
        const Notes after = *getNoteDataFromUi(PersistenceController::shared(), postId);
        const QString stored = isPrivate ? after.privateComment : isTitle ? after.title : after.comment;
        QCOMPARE(stored.toUtf8(), expected.toUtf8());
        const QString wireField = isPrivate ? QStringLiteral("private_comment") : field;
        QVERIFY2(serviceHas(postId, wireField, expected), "the service's copy differs");
        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestKeptText)
#include "tst_keptext.moc"
