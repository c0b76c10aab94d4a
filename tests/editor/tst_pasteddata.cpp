// What a paste or a drop brings into each text field, by one rule: files,
// in either form the desktop offers them, are attached where the sheet holds
// files and refused with a toast elsewhere, never typed as paths; text goes
// in as text, also with a picture beside it; a bare picture is attached in
// the note's editor and refused elsewhere.

#include "SheetTestSupport.h"
#include "editor/LinkEditSheet.h"
#include "editor/PrivateCommentSheet.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/WorkFolders.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>

using namespace tsy;
using namespace tsy::editortest;

namespace
{
// The five fields a row drives; only the note title and text sit in a sheet that holds files.
enum class Field { linkAddress, linkComment, privateComment, noteTitle, noteText };
// What a row offers, from plain text to files in two desktop forms and a bare picture.
enum class Offer { text, textAndPicture, textAndUriList, textAndCopiedFiles, picture };

// A 20 by 10 solid picture; its content does not matter, only that the data holds an image.
QImage picture()
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// The data as a spreadsheet, a web page or a file manager's Copy leaves it.
QMimeData *offered(Offer offer, const QStringList &paths)
{
    // Returns a new QMimeData owned by the caller, which deletes it after a drop or hands it to
    // the clipboard.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    switch (offer) {
    case Offer::text:
        data->setText(QStringLiteral("pasted words"));
        break;
    case Offer::textAndPicture:
        data->setText(QStringLiteral("pasted words"));
        data->setImageData(picture());
        break;
    case Offer::textAndUriList:
        // Files as a URL list, with their paths one per line as the text form.
        data->setUrls(urls);
        data->setText(paths.join(QLatin1Char('\n')));
        break;
    case Offer::textAndCopiedFiles: {
        // Files only in the copied-files format, with no URL list: "copy" and then one encoded
        // file URL per line, so two files give three lines.
        QByteArray copied("copy");
        for (const QUrl &url : urls)
            copied += '\n' + url.toEncoded();
        data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
        data->setText(paths.join(QLatin1Char('\n')));
        break;
    }
    case Offer::picture:
        data->setImageData(picture());
        break;
    }
    return data;
}

// Only the note sheet's fields attach files; the others must refuse them with a toast.
bool takesFiles(Field field)
{
    return field == Field::noteTitle || field == Field::noteText;
}

} // namespace

class TestPastedData : public QObject
{
    Q_OBJECT

    const QString m_postId = testId("note");
    QTemporaryDir m_files;
    // Full paths of the two files, in the order they were written.
    QStringList m_paths;

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_pasteddata"));
        StorageUser().setUid(testUid);
        for (const QString &name : {QStringLiteral("secret report.txt"), QStringLiteral("plan.pdf")}) {
            QFile file(m_files.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("bytes") == 5);
            m_paths << file.fileName();
        }
    }
    void init()
    {
        clearStore();
        // Empties the temporary files folder so attachments staged by an earlier row are not
        // counted.
        QDir(workFile(folderFilesTemp, QString())).removeRecursively();
        storeNote(m_postId, QStringLiteral("T"), {});
    }

    void eachFieldTakesWhatTheDataHolds_data()
    {
        QTest::addColumn<Field>("field");
        QTest::addColumn<Offer>("offer");
        QTest::addColumn<bool>("dropped"); // else pasted with Ctrl+V
        // Five fields, five offers, pasted and dropped: fifty rows.
        const std::pair<Field, const char *> fields[] = {
            {Field::linkAddress, "link address"},
            {Field::linkComment, "link comment"},
            {Field::privateComment, "private comment"},
            {Field::noteTitle, "note title"},
            {Field::noteText, "note text"},
        };
        const std::pair<Offer, const char *> offers[] = {
            {Offer::text, "text"},
            {Offer::textAndPicture, "text + picture"},
            {Offer::textAndUriList, "text + uri-list"},
            {Offer::textAndCopiedFiles, "text + gnome-copied-files"},
            {Offer::picture, "picture"},
        };
        for (const auto &[field, fieldName] : fields)
            for (const auto &[offer, offerName] : offers)
                for (const bool dropped : {false, true})
                    QTest::addRow("%s, %s, %s", fieldName, offerName, dropped ? "dropped" : "pasted")
                        << field << offer << dropped;
    }
    void eachFieldTakesWhatTheDataHolds()
    {
        QFETCH(Field, field);
        QFETCH(Offer, offer);
        QFETCH(bool, dropped);
        SheetHost host;
        QDialog *sheet = nullptr;
        NoteEditSheet *noteSheet = nullptr;
        ExactTextEdit *editor = nullptr;
        ToastOverlay *toasts = nullptr;
        if (field == Field::privateComment) {
            auto *comment =
                static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(m_postId, host.env, &host.window));
            sheet = comment;
            editor = comment->editor();
            toasts = comment->toasts();
        } else if (takesFiles(field)) {
            // The note sheet opens on a new, empty note, so its title and text start blank. It has
            // no toast pointer, and toasts stays null.
            noteSheet = host.open();
            sheet = noteSheet;
            editor = field == Field::noteTitle ? noteSheet->titleEditor() : noteSheet->textEditor();
        } else {
            auto *links = static_cast<LinkEditSheet *>(openLinkEditSheet(
                {}, m_postId, {}, [](const QList<LinkLite> &) {}, &host.vmGlobal, &host.window));
            sheet = links;
            editor = field == Field::linkAddress ? links->urlEditor() : links->commentEditor();
            toasts = links->toasts();
        }
        QVERIFY(waitUntilActive(sheet));
        typeInto(editor, QStringLiteral("typed "));

        QMimeData *data = offered(offer, m_paths);
        if (dropped) {
            const QPoint at = editor->viewport()->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &enter);
            // Both events must be accepted in every row, files included, so a refusal comes from
            // the field's handling of the drop and not from the drop being ignored.
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &drop);
            QVERIFY(drop.isAccepted());
            delete data;
        } else {
            QApplication::clipboard()->setMimeData(data); // (the clipboard owns it)
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        }

        // Text, alone or beside a picture, goes in as text; every other offer must leave the field
        // as typed.
        const bool isText = offer == Offer::text || offer == Offer::textAndPicture;
        if (isText) {
            // A drop lands where it is let go: the words arrive whole either way.
            QVERIFY2(editor->exactText().contains(QStringLiteral("pasted words")), qPrintable(editor->exactText()));
            // Where the drop lands in "typed " is not fixed, so only the words and the total
            // length are checked: 6 typed plus 12 pasted makes 18.
            QCOMPARE(editor->exactText().size(), QStringLiteral("typed pasted words").size());
        } else {
            QCOMPARE(editor->exactText(), QStringLiteral("typed "));
        }
        if (noteSheet) {
            QStringList attached;
            if (!isText) {
                // Attaching finishes after the event returns, so the test waits until a file is
                // listed and staging has ended.
                QTRY_VERIFY(!noteSheet->model()->editFiles().isEmpty());
                QTRY_VERIFY(!noteSheet->isStaging());
            }
            for (const FileUiTemp &file : noteSheet->model()->editFiles())
                attached << file.fileName;
            // Sorted so the check does not depend on the order the files arrive in.
            attached.sort();
            // Text attaches nothing, a bare picture becomes one attachment ending in ".jpeg", and
            // file offers attach both files under their own names.
            if (isText)
                QCOMPARE(attached, QStringList());
            else if (offer == Offer::picture)
                QVERIFY2(attached.size() == 1 && attached.first().endsWith(QStringLiteral(".jpeg")),
                         qPrintable(attached.join(QLatin1Char(','))));
            else
                QCOMPARE(attached, (QStringList{QStringLiteral("plan.pdf"), QStringLiteral("secret report.txt")}));
            // Only one field was typed in and the other starts empty, so the model's title and
            // text joined must equal this editor's text.
            QCOMPARE(noteSheet->model()->editTitle() + noteSheet->model()->editComment(), editor->exactText());
        } else {
            if (!isText) {
                // Elsewhere, files and pictures raise the filesNotHere toast, and text never does.
                QTRY_VERIFY(toasts->banner(QStringLiteral("filesNotHere")));
                QCOMPARE(toasts->banner(QStringLiteral("filesNotHere"))->title(),
                         QStringLiteral("Files Cannot Go Here"));
            } else {
                QVERIFY(!toasts->banner(QStringLiteral("filesNotHere")));
            }
        }
    }
};

TSY_TEST_MAIN(TestPastedData)
#include "tst_pasteddata.moc"
