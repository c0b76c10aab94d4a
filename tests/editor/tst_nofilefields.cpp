// Text fields that take no files (the link editor's address and comment,
// the private comment): a file dropped or pasted on them is never typed as
// its local path, and the sheet says where files go.

#include "SheetTestSupport.h"
#include "editor/LinkEditSheet.h"
#include "editor/PrivateCommentSheet.h"
#include "platform/widgets/ToastOverlay.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>

using namespace tsy;
using namespace tsy::editortest;

namespace
{
// Which of the three file-less editors a row drives.
enum class Field { linkAddress, linkComment, privateComment };
}

class TestNoFileFields : public QObject
{
    Q_OBJECT

    const QString m_postId = testId("note");
    // Holds the file offered to the fields; its name contains a space.
    QTemporaryDir m_files;

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_nofilefields"));
        StorageUser().setUid(testUid);
        QFile file(m_files.filePath(QStringLiteral("secret report.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("bytes") == 5);
    }
    // Each row starts from an empty store that holds only the note the sheets open on.
    void init()
    {
        clearStore();
        storeNote(m_postId, QStringLiteral("T"), {});
    }

    // Three fields, each with a drop and a paste: six rows.
    void fileIsNeverTyped_data()
    {
        QTest::addColumn<Field>("field");
        QTest::addColumn<bool>("dropped"); // else pasted
        for (const bool dropped : {true, false}) {
            const char *how = dropped ? "dropped" : "pasted";
            QTest::addRow("link address, %s", how) << Field::linkAddress << dropped;
            QTest::addRow("link comment, %s", how) << Field::linkComment << dropped;
            QTest::addRow("private comment, %s", how) << Field::privateComment << dropped;
        }
    }
    void fileIsNeverTyped()
    {
        QFETCH(Field, field);
        QFETCH(bool, dropped);
        SheetHost host;
        QDialog *sheet = nullptr;
        ExactTextEdit *editor = nullptr;
        ToastOverlay *toasts = nullptr;
        if (field == Field::privateComment) {
            auto *comment =
                static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(m_postId, host.env, &host.window));
            sheet = comment;
            editor = comment->editor();
            toasts = comment->toasts();
        } else {
            // The link sheet opens as an add, with an empty list and a save callback that does
            // nothing, since no row saves.
            auto *links = static_cast<LinkEditSheet *>(openLinkEditSheet(
                {}, m_postId, {}, [](const QList<LinkLite> &) {}, &host.vmGlobal, &host.window));
            sheet = links;
            editor = field == Field::linkAddress ? links->urlEditor() : links->commentEditor();
            toasts = links->toasts();
        }
        QVERIFY(waitUntilActive(sheet));
        // Baseline text that the drop or paste must leave exactly as it is.
        typeInto(editor, QStringLiteral("typed"));

        // As a file manager offers a file: its address, and the same as text.
        const QUrl file = QUrl::fromLocalFile(m_files.filePath(QStringLiteral("secret report.txt")));
        // Offers the file both as a URL and as its file URL in text form, so a field that fell
        // back to the text would show the path.
        auto *payload = new QMimeData;
        payload->setUrls({file});
        payload->setText(file.toString());
        if (dropped) {
            // The drag events go to the viewport, which receives drops for a text edit. The test
            // deletes the payload itself because no drag owns it.
            const QPoint at = editor->viewport()->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &drop);
            delete payload;
        } else {
            QApplication::clipboard()->setMimeData(payload); // (the clipboard owns it)
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(editor->exactText(), QStringLiteral("typed"));
        // The refusal also raises a toast named filesNotHere; it is polled because it may appear
        // after the event returns.
        QTRY_VERIFY(toasts->banner(QStringLiteral("filesNotHere")));
        QCOMPARE(toasts->banner(QStringLiteral("filesNotHere"))->title(), QStringLiteral("Files Cannot Go Here"));
    }
};

TSY_TEST_MAIN(TestNoFileFields)
#include "tst_nofilefields.moc"
