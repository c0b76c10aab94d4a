// Attachments in the note edit sheet: what the clipboard and the file dialog
// bring in, what is refused, the strips, and the upload by the next sync
// against the loopback test service.

#include "DrawnContrast.h"
#include "SheetTestSupport.h"
#include "app/PictureSigns.h"
#include "editor/AttachmentStrips.h"
#include "editor/EditorRecords.h"
#include "editor/FileStaging.h"
#include "editor/LinkEditSheet.h"
#include "store/WorkFolders.h"
#include "viewer/FileRowButton.h"
#include "viewer/FilesSheet.h"
#include "viewer/LinksSheet.h"
#include "viewer/MaterialButton.h"
#include "viewer/SheetImageViewer.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

void copyFilesToClipboard(const QList<QUrl> &urls)
{
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    QApplication::clipboard()->setMimeData(mime);
}

QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// Pastes with Ctrl+V in the title and waits until the copies are done.
void pasteFiles(NoteEditSheet *sheet)
{
    QTRY_VERIFY(sheet->pasteButton()->isEnabled());
    sheet->titleEditor()->setFocus();
    QTest::keyClick(sheet->titleEditor(), Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY(!sheet->isStaging());
}

// Data that counts how often it is read (a drag's data is read from the
// program it comes from).
class ReadCountedData : public QMimeData
{
  public:
    mutable int reads = 0;

  protected:
    QStringList formats() const override
    {
        ++reads;
        return QMimeData::formats();
    }
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        ++reads;
        return QMimeData::retrieveData(mimeType, type);
    }
};

QString stagedFolder()
{
    return workFile(folderFilesTemp, QString());
}

} // namespace

class TestAttachments : public QObject
{
    Q_OBJECT

    SignedInService m_service;
    QTemporaryDir m_sources;

    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_sources.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    QByteArray pngBytes(QColor color)
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Pastes one picture and waits for its tile; null when none shows.
    ImageTile *pasteOnePicture(NoteEditSheet *sheet, QColor color)
    {
        copyFilesToClipboard(fileUrls({source(QStringLiteral("pic.png"), pngBytes(color))}));
        pasteFiles(sheet);
        if (!QTest::qWaitFor([sheet] { return sheet->strips()->imageTiles().size() == 1; }))
            return nullptr;
        return sheet->strips()->imageTiles().first();
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_attachments"));
        QVERIFY(m_service.start());
        StorageUser().setUid(m_service.userId);
        startSyncEngine();
    }
    void init()
    {
        clearStore();
        QDir(stagedFolder()).removeRecursively();
    }
    void cleanupTestCase() { QVERIFY(drainWorkQueues()); }

    void pastedFilesAreStagedSavedAndUploaded()
    {
        const QString pdf = source(QStringLiteral("Report.PDF"), QByteArray(3000, 'r'));
        const QString bare = source(QStringLiteral("notes"), QByteArray("plain"));
        const QString png = source(QStringLiteral("photo.png"), pngBytes(Qt::red));
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QVERIFY(!sheet->pasteButton()->isEnabled());
        QApplication::clipboard()->setText(QStringLiteral("just text"));
        QVERIFY(!sheet->pasteButton()->isEnabled());
        copyFilesToClipboard(fileUrls({pdf, bare, png}));
        const qint64 before = nowMs();
        pasteFiles(sheet);

        const QList<FileUiTemp> files = sheet->model()->editFiles();
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0].fileName, QStringLiteral("photo.png")); // the last one pasted comes first
        QCOMPARE(files[2].fileName, QStringLiteral("Report.PDF"));
        QCOMPARE(files[1].tsCreated, files[2].tsCreated + 1);
        QCOMPARE(files[0].tsCreated, files[2].tsCreated + 2);
        QVERIFY(files[2].tsCreated > before);
        QCOMPARE(QFileInfo(files[2].fileTmpPath).fileName(), files[2].fileId + QStringLiteral(".pdf"));
        QCOMPARE(QFileInfo(files[1].fileTmpPath).fileName(), files[1].fileId);
        QCOMPARE(files[2].fileSize, 3000);
        QCOMPARE(fileBytes(files[1].fileTmpPath), QByteArray("plain"));
        for (const FileUiTemp &file : files) {
            QVERIFY(file.fileId.startsWith(m_service.userId + QLatin1Char('_')));
            QCOMPARE(file.postId, QString());
            QCOMPARE(file.storageId, QString());
        }
        // The strips as the user sees them.
        QTRY_COMPARE(sheet->strips()->imageTiles().size(), 1);
        QVERIFY(sheet->strips()->filesRow()->isVisible());
        QTRY_COMPARE(sheet->strips()->filesRowTexts(),
                     (QStringList{QStringLiteral("notes"), QStringLiteral("5 bytes"), QStringLiteral("+1")}));
        QVERIFY(!sheet->strips()->linksRow()->isVisible());

        QTest::keyClicks(sheet->titleEditor(), QStringLiteral("With files"));
        QTest::keyClick(sheet->titleEditor(), Qt::Key_S, Qt::ControlModifier);
        const QList<Notes> notes = allRows<Notes>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(allRows<Files>(Predicate::equals("postId", notes.first().postId)).size(), 3);
        QVERIFY(testservice::TestService::waitUntil(
            [&] { return m_service.service.model().files(m_service.userId).size() == 3; }, 20000));
        QVERIFY(drainWorkQueues());
    }

    void namesEnterAsValidText()
    {
        const QString broken = QStringLiteral("/tmp/") + QChar(0xD800) + QStringLiteral("x.txt");
        QCOMPARE(attachmentNameOf(broken), QString(QChar(0xFFFD)) + QStringLiteral("x.txt"));
        QCOMPARE(attachmentNameOf(QStringLiteral("/a/Résumé.PDF")), QStringLiteral("Résumé.PDF"));
    }

    // A file whose name is not valid UTF-8 (a Latin-1 name from an old disk)
    // is attached by its very bytes; only the name shown is made valid.
    void nameThatIsNotUtf8IsAttached()
    {
        const QByteArray name("caf\xE9 \xFF.txt");
        const QByteArray path = QFile::encodeName(m_sources.path()) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "latin bytes", 11), ssize_t(11));
        ::close(fd);
        const QUrl url = QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
        QVERIFY(url.isLocalFile());

        SheetHost host;
        NoteEditSheet *sheet = host.open();
        copyFilesToClipboard({url});
        pasteFiles(sheet);
        QVERIFY(!messageBox(sheet, QStringLiteral("notAttached")));
        QCOMPARE(sheet->model()->editFiles().size(), 1);
        const FileUiTemp file = sheet->model()->editFiles().first();
        QCOMPARE(file.fileName, QStringLiteral("caf\uFFFD \uFFFD.txt"));
        QCOMPARE(QFileInfo(file.fileTmpPath).fileName(), file.fileId + QStringLiteral(".txt"));
        QCOMPARE(fileBytes(file.fileTmpPath), QByteArray("latin bytes"));
        ::unlink(path.constData());
    }

    void pastedImageBecomesJpeg()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QApplication::clipboard()->setImage(image);
        pasteFiles(sheet);
        QCOMPARE(sheet->model()->editFiles().size(), 1);
        const FileUiTemp file = sheet->model()->editFiles().first();
        QCOMPARE(file.fileName, file.fileId + QStringLiteral(".jpeg"));
        QCOMPARE(QFileInfo(file.fileTmpPath).fileName(), file.fileName);
        QCOMPARE(file.postId, QString());
        QCOMPARE(QImageReader(file.fileTmpPath).format(), QByteArray("jpeg"));
        QCOMPARE(file.fileSize, QFileInfo(file.fileTmpPath).size());
        QTRY_COMPARE(sheet->strips()->imageTiles().size(), 1);
    }

    // What is refused, with a message, while the rest of the paste goes on.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("web address") << "web"
                                     << "a web address is not read as a file";
        QTest::newRow("folder") << "folder"
                                << "not folders, devices or pipes";
        QTest::newRow("fifo") << "fifo"
                              << "not folders, devices or pipes";
        QTest::newRow("one byte over") << "big"
                                       << "larger than 100 MB";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString good = source(QStringLiteral("good.txt"), "good");
        QList<QUrl> urls;
        if (kind == QLatin1String("web")) {
            urls << QUrl(QStringLiteral("https://host.example") + good);
        } else if (kind == QLatin1String("folder")) {
            urls << QUrl::fromLocalFile(m_sources.path());
        } else if (kind == QLatin1String("fifo")) {
            const QString fifo = m_sources.filePath(QStringLiteral("pipe"));
            QFile::remove(fifo);
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            urls << QUrl::fromLocalFile(fifo);
        } else {
            QFile big(m_sources.filePath(QStringLiteral("big.bin")));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(attachmentSizeLimit + 1));
            big.close();
            urls << QUrl::fromLocalFile(big.fileName());
        }
        urls << QUrl::fromLocalFile(good);
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        copyFilesToClipboard(urls);
        pasteFiles(sheet);
        QMessageBox *box = messageBox(sheet, QStringLiteral("notAttached"));
        QVERIFY(box);
        QVERIFY2(box->informativeText().contains(message), qPrintable(box->informativeText()));
        QCOMPARE(sheet->model()->editFiles().size(), 1);
        QCOMPARE(sheet->model()->editFiles().first().fileName, QStringLiteral("good.txt"));
        QCOMPARE(QDir(stagedFolder()).entryList(QDir::Files).size(), 1);
    }

    // Files dragged from a file manager onto the sheet, its text fields
    // included: attached as a paste attaches them, with the same refusals
    // (a copy: the source keeps them); nothing of the payload becomes text.
    void droppedFilesAreAttachedNeverTyped_data()
    {
        QTest::addColumn<QString>("target"); // "text", "title" or "header"
        QTest::addColumn<QString>("kind");   // "file", "big" or "web"
        QTest::addColumn<QString>("message");
        QTest::newRow("a file on the text") << "text"
                                            << "file" << QString();
        QTest::newRow("a file on the title") << "title"
                                             << "file" << QString();
        QTest::newRow("a file on the header") << "header"
                                              << "file" << QString();
        QTest::newRow("one byte over, on the text") << "text"
                                                    << "big"
                                                    << "larger than 100 MB";
        QTest::newRow("a web address beside, on the title") << "title"
                                                            << "web"
                                                            << "a web address is not read as a file";
    }
    void droppedFilesAreAttachedNeverTyped()
    {
        QFETCH(QString, target);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString good = source(QStringLiteral("dropped.txt"), "dropped");
        QList<QUrl> urls;
        if (kind == QLatin1String("big")) {
            QFile big(m_sources.filePath(QStringLiteral("big.bin")));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(attachmentSizeLimit + 1));
            big.close();
            urls << QUrl::fromLocalFile(big.fileName());
        } else if (kind == QLatin1String("web")) {
            urls << QUrl(QStringLiteral("https://host.example/page"));
        }
        urls << QUrl::fromLocalFile(good);
        // As a file manager offers it: the addresses, and the same as text.
        ReadCountedData payload;
        payload.setUrls(urls);
        QStringList lines;
        for (const QUrl &url : urls)
            lines << url.toString();
        payload.setText(lines.join(QLatin1Char('\n')));

        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QWidget *widget = target == QLatin1String("text")    ? sheet->textEditor()->viewport()
                          : target == QLatin1String("title") ? sheet->titleEditor()->viewport()
                                                             : static_cast<QWidget *>(sheet->headerTitle());
        const QPoint at = widget->rect().center();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, &payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        // Judged as it came in: the moves over the field do not read the
        // data again (each read asks the program the drag comes from).
        const int readsOnEnter = payload.reads;
        for (int step = 0; step < 3; ++step) {
            QDragMoveEvent move(at, offered, &payload, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &move);
            QVERIFY(move.isAccepted());
        }
        QCOMPARE(payload.reads, readsOnEnter);
        QDropEvent drop(QPointF(at), offered, &payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);

        QTRY_COMPARE(sheet->model()->editFiles().size(), 1);
        QTRY_VERIFY(!sheet->isStaging());
        QCOMPARE(sheet->model()->editFiles().first().fileName, QStringLiteral("dropped.txt"));
        QVERIFY(QFile::exists(good));
        if (!message.isEmpty()) {
            QMessageBox *box = messageBox(sheet, QStringLiteral("notAttached"));
            QVERIFY(box);
            QVERIFY2(box->informativeText().contains(message), qPrintable(box->informativeText()));
        }
        QCOMPARE(sheet->model()->editTitle(), QString());
        QCOMPARE(sheet->model()->editComment(), QString());
        QCOMPARE(sheet->titleEditor()->toPlainText(), QString());
        QCOMPARE(sheet->textEditor()->toPlainText(), QString());
    }

    void symbolicLinkStagesItsTarget()
    {
        const QString target = source(QStringLiteral("target.txt"), "target bytes");
        const QString link = m_sources.filePath(QStringLiteral("alias.txt"));
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        copyFilesToClipboard(fileUrls({link}));
        pasteFiles(sheet);
        const FileUiTemp file = sheet->model()->editFiles().first();
        QCOMPARE(file.fileName, QStringLiteral("alias.txt"));
        QVERIFY(!QFileInfo(file.fileTmpPath).isSymLink());
        QCOMPARE(fileBytes(file.fileTmpPath), QByteArray("target bytes"));
    }

    void aHundredAttachmentsAtMost()
    {
        NoteEditValues values = SheetHost::newNote();
        for (int i = 0; i < 99; ++i)
            values.files << makeFile(QStringLiteral("f%1").arg(i), QStringLiteral("n.txt"));
        const QStringList paths = {source(QStringLiteral("a.txt"), "a"), source(QStringLiteral("b.txt"), "b"),
                                   source(QStringLiteral("c.txt"), "c")};
        SheetHost host;
        NoteEditSheet *sheet = host.open(values);
        QVERIFY(sheet->attachButton()->isEnabled());
        copyFilesToClipboard(fileUrls(paths));
        pasteFiles(sheet);
        QCOMPARE(sheet->model()->editFiles().size(), 100);
        QMessageBox *box = messageBox(sheet, QStringLiteral("notAttached"));
        QVERIFY(box);
        QCOMPARE(box->informativeText(), QStringLiteral("b.txt: a note can have at most 100 attachments.\n"
                                                        "c.txt: a note can have at most 100 attachments."));
        QVERIFY(!sheet->pasteButton()->isEnabled());
        QVERIFY(!sheet->attachButton()->isEnabled());

        // Ctrl+V now pastes text into the editor.
        box->reject();
        QApplication::clipboard()->setText(QStringLiteral("typed"));
        sheet->textEditor()->setFocus();
        QTest::keyClick(sheet->textEditor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(sheet->textEditor()->toPlainText(), QStringLiteral("typed"));
    }

    void largeFileCopiesOffTheMainThread()
    {
        QFile big(m_sources.filePath(QStringLiteral("exactly.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(attachmentSizeLimit));
        big.close();
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        copyFilesToClipboard(fileUrls({big.fileName()}));
        QTRY_VERIFY(sheet->pasteButton()->isEnabled());
        int progressSeen = 0;
        connect(sheet->stagingProgress(), &QProgressBar::valueChanged, [&](int value) {
            if (value > 0 && value < 1000)
                ++progressSeen;
        });
        sheet->titleEditor()->setFocus();
        QTest::keyClick(sheet->titleEditor(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(sheet->isStaging()); // the paste returned while the copy goes on elsewhere
        QVERIFY(sheet->stagingProgress()->isVisible());
        QVERIFY(!sheet->pasteButton()->isEnabled());
        QTest::keyClick(sheet->titleEditor(), Qt::Key_S, Qt::ControlModifier); // waits for the copy
        QVERIFY(sheet->isVisible());
        QVERIFY(allRows<Notes>().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isStaging(), 60000);
        QVERIFY(progressSeen > 0);
        QVERIFY(!sheet->stagingProgress()->isVisible());
        QCOMPARE(sheet->model()->editFiles().size(), 1);
        QCOMPARE(sheet->model()->editFiles().first().fileSize, attachmentSizeLimit);
        QFile::remove(sheet->model()->editFiles().first().fileTmpPath);
    }

    // A picture copied from a web page comes with its address as a URI list
    // and as text: the paste button attaches the picture, and no address is
    // refused as a file.
    void pasteButtonTakesAWebPictureWithItsAddress()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        auto *data = new QMimeData;
        QImage image(24, 12, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        data->setImageData(image);
        data->setUrls({QUrl(QStringLiteral("https://example.com/harbour.png"))});
        data->setText(QStringLiteral("https://example.com/harbour.png"));
        QApplication::clipboard()->setMimeData(data);
        QTRY_VERIFY(sheet->pasteButton()->isEnabled());
        QTest::mouseClick(sheet->pasteButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->model()->editFiles().size(), 1);
        QVERIFY(!messageBox(sheet, QStringLiteral("notAttached")));
        QVERIFY(sheet->titleEditor()->toPlainText().isEmpty());
        QFile::remove(sheet->model()->editFiles().first().fileTmpPath);
    }

    void selectFilesUsesTheFileDialog()
    {
        const QString path = source(QStringLiteral("chosen.txt"), "chosen");
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QTest::mouseClick(sheet->attachButton(), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = sheet->findChild<QFileDialog *>(QStringLiteral("selectFiles"))) && dialog->isVisible());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(m_sources.path());
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(sheet->model()->editFiles().size(), 1);
        QTRY_VERIFY(!sheet->isStaging());
        QCOMPARE(sheet->model()->editFiles().first().fileName, QStringLiteral("chosen.txt"));
    }

    void removingAFileFromTheFilesSheet()
    {
        const QString a = source(QStringLiteral("a.txt"), "a");
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        copyFilesToClipboard(fileUrls({a}));
        pasteFiles(sheet);
        const FileUiTemp file = sheet->model()->editFiles().first();
        QTRY_VERIFY(sheet->strips()->filesRow()->isVisible());
        QTest::mouseClick(sheet->strips()->filesRow(), Qt::LeftButton);
        // The viewer's files sheet in edit mode: the row and its trash.
        FilesSheet *list = nullptr;
        QTRY_VERIFY((list = sheet->findChild<FilesSheet *>()) && list->isVisible());
        QVERIFY(sheet->state()->isPopoverOpen(NoteEditSheetState::Popover::filesViewer));
        QVERIFY(list->model()->isFromEditMode());
        QVERIFY(list->rowButton(file.fileId));
        QPushButton *trash = list->trashButton(file.fileId);
        QVERIFY(trash);
        QCOMPARE(trash->accessibleName(), QStringLiteral("Remove a.txt"));
        QTest::mouseClick(trash, Qt::LeftButton);
        QMessageBox *box = messageBox(list, QStringLiteral("confirmRemove"));
        QVERIFY(box);
        QCOMPARE(box->informativeText(), QStringLiteral("a.txt"));
        QVERIFY(QFile::exists(file.fileTmpPath)); // nothing goes before the answer
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Confirm"))
                QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(sheet->model()->editFiles().isEmpty());
        QVERIFY(!QFile::exists(file.fileTmpPath));
        list->reject();
        QTRY_VERIFY(!sheet->state()->isPopoverOpen(NoteEditSheetState::Popover::filesViewer));
    }

    void tabReachesImageTilesWhereTheyStand()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QVERIFY(pasteOnePicture(sheet, Qt::blue));
        // The tiles are shown above the title: Tab meets them before it.
        QList<QWidget *> chain;
        for (QWidget *w = sheet->nextInFocusChain(); w && w != sheet; w = w->nextInFocusChain())
            chain << w;
        const qsizetype tile = chain.indexOf(sheet->strips()->imageTiles().first());
        QVERIFY(tile >= 0);
        QVERIFY(tile < chain.indexOf(sheet->titleEditor()));
    }

    // A ".png" holding other bytes: its tile shows the broken-picture sign
    // the viewer's strips show, and says why.
    void undecodablePictureShowsItIsBroken()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        copyFilesToClipboard(fileUrls({source(QStringLiteral("fake.png"), "%PDF-1.4 not a picture")}));
        pasteFiles(sheet);
        QTRY_COMPARE(sheet->strips()->imageTiles().size(), 1);
        ImageTile *tile = sheet->strips()->imageTiles().first();
        QVERIFY2(tile->toolTip().contains(brokenPictureText()), qPrintable(tile->toolTip()));
        const QImage drawn = tile->grab().toImage();
        const QColor ground = drawn.pixelColor(drawn.width() / 2, 3);
        int sign = 0;
        const QRect middle(drawn.width() / 2 - 12, drawn.height() / 2 - 12, 24, 24);
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                sign += drawn.pixelColor(x, y) != ground ? 1 : 0;
        QVERIFY2(sign > 40, qPrintable(QString::number(sign)));
    }

    // A focused tile shows the viewer's ring over the picture's edge, which
    // stands out on any picture (a blue one, the accent's own colour too).
    void focusedTileShowsARingOnAnyPicture_data()
    {
        QTest::addColumn<QColor>("picture");
        QTest::newRow("the accent itself") << QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        QTest::newRow("blue") << QColor(Qt::blue);
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("black") << QColor(Qt::black);
    }
    void focusedTileShowsARingOnAnyPicture()
    {
        QFETCH(QColor, picture);
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        ImageTile *tile = pasteOnePicture(sheet, picture);
        QVERIFY(tile);
        // The tile's straight edges, 4 pixels wide (its corners are rounded).
        const auto edgeContrast = [&] {
            const QImage drawn = tile->grab().toImage();
            const QImage top = drawn.copy(8, 0, drawn.width() - 16, 4);
            const QImage left = drawn.copy(0, 8, 4, drawn.height() - 16);
            return std::min(test::drawnContrast(top, picture), test::drawnContrast(left, picture));
        };
        sheet->titleEditor()->setFocus();
        QCOMPARE(edgeContrast(), 1.0); // the picture only
        tile->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), tile);
        QVERIFY2(edgeContrast() >= 4.5, qPrintable(QString::number(edgeContrast())));
    }

    void clickingAnImageOpensThePopoverThatDeletes()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        ImageTile *tile = pasteOnePicture(sheet, Qt::blue);
        QVERIFY(tile);
        const QString staged = tile->file().fileTmpPath;
        QTest::mouseClick(tile, Qt::LeftButton);
        SheetImageViewer *popover = nullptr;
        QTRY_VERIFY((popover = sheet->findChild<SheetImageViewer *>()) && popover->isVisible());
        QVERIFY(sheet->state()->isPopoverOpen(NoteEditSheetState::Popover::imageViewer));
        // Done waits while the popover is open.
        QTest::keyClick(popover, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(sheet->isVisible());
        QTest::mouseClick(popover->deleteButton(), Qt::LeftButton);
        QMessageBox *box = messageBox(popover, QStringLiteral("confirmDeletion"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Confirm Deletion"));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Confirm"))
                QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(sheet->model()->editFiles().isEmpty());
        QVERIFY(!QFile::exists(staged));
        QTRY_COMPARE(sheet->strips()->imageTiles().size(), 0);
        QTRY_VERIFY(!sheet->state()->isPopoverOpen(NoteEditSheetState::Popover::imageViewer));
    }

    void deletingAnImageFromTheStrip()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        ImageTile *tile = pasteOnePicture(sheet, Qt::green);
        QVERIFY(tile);
        const QString staged = tile->file().fileTmpPath;
        QContextMenuEvent click(QContextMenuEvent::Mouse, tile->rect().center(),
                                tile->mapToGlobal(tile->rect().center()));
        QApplication::sendEvent(tile, &click);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = tile->findChild<QMenu *>()) && menu->isVisible());
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete Image"));
        menu->actions().first()->trigger();
        menu->close();
        QMessageBox *box = messageBox(sheet, QStringLiteral("confirmRemove"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Confirm Remove"));
        QCOMPARE(box->informativeText(), QStringLiteral("pic.png"));
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Confirm"))
                QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(sheet->model()->editFiles().isEmpty());
        QVERIFY(!QFile::exists(staged)); // added in this edit: its copy goes at once
        QTRY_COMPARE(sheet->strips()->imageTiles().size(), 0);
    }

    void theLinksSheetEditsTheLinks()
    {
        SheetHost host;
        NoteEditValues values = SheetHost::newNote();
        values.links << makeLink("l1", "https://a.example", "A", {}, 200)
                     << makeLink("l2", "https://b.example", "B", {}, 100);
        NoteEditSheet *sheet = host.open(values);
        QTRY_COMPARE(sheet->strips()->linksRowTexts(),
                     (QStringList{QStringLiteral("A"), QStringLiteral("a.example"), QStringLiteral("+1")}));
        QTest::mouseClick(sheet->strips()->linksRow(), Qt::LeftButton);
        LinksSheet *list = nullptr;
        QTRY_VERIFY((list = sheet->findChild<LinksSheet *>()) && list->isVisible());
        QVERIFY(list->isEditable());
        QVERIFY(list->addLinkButton() && list->addLinkButton()->isVisible());
        QVERIFY(sheet->state()->isPopoverOpen(NoteEditSheetState::Popover::linksViewer));

        // A removal asks first; Cancel keeps the link.
        QTest::mouseClick(list->trashButton(testId("l2")), Qt::LeftButton);
        QMessageBox *box = messageBox(list, QStringLiteral("confirmRemoveLink"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Confirm Remove"));
        QTest::keyClick(box, Qt::Key_Return); // the default: Cancel
        QTRY_VERIFY(!box->isVisible());
        QCOMPARE(sheet->model()->editLinks().size(), 2);
        QTest::mouseClick(list->trashButton(testId("l2")), Qt::LeftButton);
        box = messageBox(list, QStringLiteral("confirmRemoveLink"));
        QVERIFY(box);
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Confirm"))
                QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(sheet->model()->editLinks().size(), 1);

        // The pencil opens the link editor over the sheet; its change shows in the list.
        QTest::mouseClick(list->pencilButton(testId("l1")), Qt::LeftButton);
        LinkEditSheet *editor = nullptr;
        QTRY_VERIFY((editor = sheet->findChild<LinkEditSheet *>()) && editor->isVisible());
        QCOMPARE(editor->urlEditor()->toPlainText(), QStringLiteral("https://a.example"));
        QCOMPARE(editor->commentEditor()->toPlainText(), QStringLiteral("A"));
        QVERIFY(QTest::qWaitForWindowActive(editor));
        editor->commentEditor()->setFocus();
        QTest::keyClick(editor->commentEditor(), Qt::Key_End);
        QTest::keyClicks(editor->commentEditor(), QStringLiteral("2"));
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(sheet->model()->editLinks().first().title, QStringLiteral("A2"));
        QTRY_COMPARE(list->rows().first().title, QStringLiteral("A2"));

        // "Add Link" opens the editor for a new link.
        QTRY_VERIFY(!sheet->state()->isPopoverOpen(NoteEditSheetState::Popover::editLink));
        QTest::mouseClick(list->addLinkButton(), Qt::LeftButton);
        QTRY_VERIFY((editor = sheet->findChild<LinkEditSheet *>()) && editor->isVisible());
        QCOMPARE(editor->urlEditor()->exactText(), QString());
    }

    void stripsInBothSchemes()
    {
        const QString png = source(QStringLiteral("sunset.png"), pngBytes(QColor(240, 140, 40)));
        const QString pdf = source(QStringLiteral("Itinerary.pdf"), QByteArray(120000, 'i'));
        const QString doc = source(QStringLiteral("packing-list.txt"), "boots");
        const QList<QImage> images = screenshotsInBothSchemes(
            [&](SheetHost &host) -> QWidget * {
                NoteEditValues values = SheetHost::newNote();
                values.title = QStringLiteral("Trip to the mountains");
                values.comment = QStringLiteral("Pack boots, a warm jacket and the map.");
                values.links << makeLink("l1", "https://www.example.org/trails", "Trail map")
                             << makeLink("l2", "https://weather.example", "");
                NoteEditSheet *sheet = host.open(values);
                copyFilesToClipboard(fileUrls({png, pdf, doc}));
                pasteFiles(sheet);
                return sheet;
            },
            QStringLiteral("editor-attachments"));
        QCOMPARE(images.size(), 2);
        QCOMPARE(AttachmentStrips::displayHost(QStringLiteral("https://www.example.org/trails")),
                 QStringLiteral("example.org"));
        QCOMPARE(AttachmentStrips::displayHost(QStringLiteral("not a link")), QString());
        QVERIFY(images[1].pixelColor(5, images[1].height() - 5).lightness() <
                images[0].pixelColor(5, images[0].height() - 5).lightness());
    }
};

TSY_TEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
