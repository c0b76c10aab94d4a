// The private-comment sheet: it saves only a change, tagged
// "edit_private_comment", and cuts the text at 1000 characters.

#include "SheetTestSupport.h"
#include "editor/EditedText.h"
#include "editor/PrivateCommentSheet.h"
#include "platform/widgets/ToastOverlay.h"

#include <QClipboard>
#include <QPointer>
#include <QPushButton>

using namespace tsy;
using namespace tsy::editortest;

// Drives the private-comment sheet with keys, clicks and the clipboard, then checks the comment
// the store holds and the sync tags recorded while the sheet was open. The init slot resets the
// store to one note whose comment is "secret" and drops the SyncUpdated rows from that seeding
// save, so each test starts with no pending change. The open helper waits until the sheet is the
// active window before any key is sent. The storedComment helper reads the comment back through
// the shared PersistenceController after each step.
class TestPrivateComment : public QObject
{
    Q_OBJECT

    const QString m_postId = testId("note");

    QPointer<PrivateCommentSheet> open(SheetHost &host)
    {
        QPointer<PrivateCommentSheet> sheet =
            static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(m_postId, host.env, &host.window));
        sheet->activateWindow();
        // QVERIFY returns from the function it sits in, which must return void, so it is wrapped
        // in a lambda: on failure only the lambda ends and open still returns the sheet.
        [&] { QVERIFY(QTest::qWaitForWindowActive(sheet)); }();
        return sheet;
    }

    // The returned note is dereferenced unchecked, so the note that init stores must exist.
    QString storedComment() { return getNoteDataFromUi(PersistenceController::shared(), m_postId)->privateComment; }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_privatecomment"));
        StorageUser().setUid(testUid);
    }
    void init()
    {
        clearStore();
        storeNote(m_postId, QStringLiteral("T"), {});
        savePrivateCommentFromUi(PersistenceController::shared(), m_postId, QStringLiteral("secret"));
        // Removes the rows written by the seeding save above, so that save is not counted as a
        // change by the tests.
        deleteAllRows<SyncUpdated>();
    }

    void savesOnlyAChange()
    {
        SheetHost host;
        SyncRecorder syncs;
        QPointer<PrivateCommentSheet> sheet = open(host);
        QCOMPARE(sheet->editor()->toPlainText(), QStringLiteral("secret"));
        // Ctrl+Shift+S with the text still equal to the stored "secret" must record no sync tag.
        QTest::keyClick(sheet->editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(syncs.tags().isEmpty());
        QTest::keyClick(sheet->editor(), Qt::Key_End);
        QTest::keyClicks(sheet->editor(), QStringLiteral("!"));
        QTest::keyClick(sheet->editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(storedComment(), QStringLiteral("secret!"));
        QCOMPARE(syncs.tags(), QStringList{QStringLiteral("edit_private_comment")});
        QCOMPARE(markerCount(), 1);
        // A second save with no edit in between adds no tag, and the sheet stays open because this
        // shortcut saves without closing.
        QTest::keyClick(sheet->editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(syncs.tags().size(), 1);
        QVERIFY(sheet->isVisible());

        // Emptying it and Done stores the empty text and closes.
        sheet->editor()->selectAll();
        QTest::keyClick(sheet->editor(), Qt::Key_Delete);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.isNull());
        QCOMPARE(storedComment(), QString());
        QCOMPARE(syncs.tags().size(), 2);
    }

    void overLimitCommentAsksFirst()
    {
        // Stores 1500 characters, 500 over the limit, without going through the sheet, then drops
        // that save's sync rows again.
        savePrivateCommentFromUi(PersistenceController::shared(), m_postId, QString(1500, u'p'));
        deleteAllRows<SyncUpdated>();
        SheetHost host;
        SyncRecorder syncs;
        // With an over-long comment the call returns a question box instead of the sheet, which is
        // why it is held as a plain QDialog.
        QPointer<QDialog> question = openPrivateCommentSheet(m_postId, host.env, &host.window);
        auto *box = qobject_cast<QMessageBox *>(question.data());
        QVERIFY(box);
        QVERIFY(box->informativeText().contains(QStringLiteral("The comment has more than 1000 characters")));
        // Escape declines, so no sheet is built and the stored 1500 characters stay uncut, with no
        // sync.
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(question.isNull());
        QVERIFY(!host.window.findChild<PrivateCommentSheet *>());
        QCOMPARE(storedComment().size(), 1500);
        QVERIFY(syncs.tags().isEmpty());
    }

    void escapeSavesNothing()
    {
        SheetHost host;
        SyncRecorder syncs;
        QPointer<PrivateCommentSheet> sheet = open(host);
        QTest::keyClicks(sheet->editor(), QStringLiteral("more "));
        QTest::keyClick(sheet->editor(), Qt::Key_Escape);
        QTRY_VERIFY(sheet.isNull());
        QCOMPARE(storedComment(), QStringLiteral("secret"));
        QVERIFY(syncs.tags().isEmpty());
    }

    void cutAtTheLimitWithToast()
    {
        SheetHost host;
        SyncRecorder syncs;
        QPointer<PrivateCommentSheet> sheet = open(host);
        sheet->editor()->selectAll();
        // The 1001 pasted characters replace the selected "secret". The field keeps only the first
        // 1000 and shows the error toast.
        QApplication::clipboard()->setText(QString(1001, QLatin1Char('p')));
        QTest::keyClick(sheet->editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(sheet->editor()->toPlainText(), QString(1000, QLatin1Char('p')));
        ToastBanner *banner =
            sheet->toasts()->banner(sheet.data(), &PrivateCommentSheet::showErrorTooLongPrivateComment);
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->title(), QStringLiteral("Comment length limit is 1000"));
        // One undo brings back "secret", so the cut paste was a single edit. Redo then restores
        // the 1000 characters, and Done stores them.
        QTest::keyClick(sheet->editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(sheet->editor()->toPlainText(), QStringLiteral("secret"));
        QTest::keyClick(sheet->editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.isNull());
        QCOMPARE(storedComment(), QString(1000, QLatin1Char('p')));
    }

    void looksRightInBothSchemes()
    {
        const QList<QImage> images = screenshotsInBothSchemes(
            [this](SheetHost &host) -> QWidget * { return open(host); }, QStringLiteral("private-comment"));
        // Compares the pixel 5 in from the bottom-left corner of each screenshot: the second
        // image's pixel must be darker than the first's.
        QVERIFY(images[1].pixelColor(5, images[1].height() - 5).lightness() <
                images[0].pixelColor(5, images[0].height() - 5).lightness());
    }
};

TSY_TEST_MAIN(TestPrivateComment)
#include "tst_privatecomment.moc"
