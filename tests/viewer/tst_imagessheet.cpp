/*
 * Qt Test suite for ImagesSheet, run against a signed-in test service. It checks the sanitised
 * download paths, stepping with the keys and arrows, hiding the controls, the accessible names,
 * and copying to the clipboard: downloading the original once, falling back to the thumbnail,
 * cancelling, and keeping the copy's file private. initTestCase starts the service once, and init
 * runs before each test to clear recorded requests, scripted answers and the clipboard. Files
 * written to the documents folders stay on disk between tests, so each test uses its own file ids.
 * Sheets delete themselves on close, and the rows carry a fixed post id.
 */
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "api/UrlSession.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/WorkFolders.h"
#include "viewer/DownloadedCopies.h"
#include "viewer/LocalImageView.h"
#include "viewer/MaterialButton.h"
#include "viewer/ImagesSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QToolButton>
#include <sys/stat.h>

using namespace tsy;
using namespace tsy::viewertest;
using testservice::Answer;

namespace
{
// Builds one attachment row with the given id, name and storage id, under a fixed post id; the
// storage id defaults to "s3".
Files image(const QString &fileId, const QString &fileName, const QString &storageId = QStringLiteral("s3"))
{
    Files file;
    file.fileId = fileId;
    file.fileName = fileName;
    file.postId = QStringLiteral("user000001_note000001");
    file.storageId = storageId;
    return file;
}

// Ids are zero-padded to six digits, so i = 7 gives "user_img000007". Every row shares the name
// "photo.png", so only the id tells rows apart.
QList<Files> images(int count)
{
    QList<Files> list;
    for (int i = 0; i < count; ++i)
        list << image(QStringLiteral("user_img%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("photo.png"));
    return list;
}

// Returns the local path of the first URL on the clipboard, or an empty string when there is no
// mime data or no URL. The tests treat an empty result as "nothing copied yet".
QString clipboardFile()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && !data->urls().isEmpty() ? data->urls().first().toLocalFile() : QString();
}

// Returns the title of the first visible banner, or an empty string when no toast is showing.
QString toastTitle(ImagesSheet &sheet)
{
    const auto banners = sheet.toasts()->visibleBanners();
    return banners.isEmpty() ? QString() : banners.first()->title();
}
} // namespace

// One SignedInService is shared by every slot. The two PNG fixtures differ in size, 300x200
// against 30x20, so a size check tells which image reached the clipboard or the view.
class TestImagesSheet : public QObject
{
    Q_OBJECT

    SignedInService m_env;
    const QByteArray m_original = pngBytes(300, 200, Qt::darkGreen);
    const QByteArray m_thumb = pngBytes(30, 20, Qt::darkRed);

    // WA_DeleteOnClose makes each test's close() free the sheet, so the pointer must not be used
    // after close; tests reassign it before opening another sheet. Callers that need the window
    // painted wait for exposure themselves.
    ImagesSheet *openSheet(int index, const QList<Files> &list)
    {
        auto *sheet = new ImagesSheet(index, list);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        return sheet;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        nameTestApplication("tst_imagessheet");
        // A failed start here aborts the whole suite, since every slot depends on the service.
        QVERIFY(m_env.start());
    }
    void init()
    {
        // Resets the request log, scripted answers and clipboard so counts and failures from one
        // test cannot leak into the next, and clipboardFile() starts empty.
        m_env.service.clearRequests();
        m_env.service.clearScripts();
        QGuiApplication::clipboard()->clear();
    }

    void sanitisedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitised");
        // Each of / : ? * " < > | is replaced one for one by an underscore, so "a/b:c?.png" keeps
        // its length.
        QTest::newRow("every unsafe sign") << QStringLiteral("a/b:c?.png") << QStringLiteral("a_b_c_.png");
        QTest::newRow("the rest") << QStringLiteral("*\"<>|.jpg") << QStringLiteral("_____.jpg");
        // Spaces, non-ASCII letters and the extension's case pass through unchanged.
        QTest::newRow("plain") << QStringLiteral("Фото 1.JPG") << QStringLiteral("Фото 1.JPG");
    }
    void sanitisedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, sanitised);
        QCOMPARE(sanitisedFileName(name), sanitised);
        // The downloaded copy lives in a folder named by the file id inside the downloaded-files
        // folder, holding the sanitised name.
        QCOMPARE(downloadedCopyPath(QStringLiteral("user_abc"), name),
                 documentsFile(folderFilesDownloaded, QStringLiteral("user_abc/") + sanitised));
    }

    // Left and Right step without wrapping; the arrows show only where a
    // step is possible; the counter follows.
    void stepsThroughTheImages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        // Each character is one key press: L for Left, R for Right.
        QTest::addColumn<QString>("keys"); // L, R
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("previousShown");
        QTest::addColumn<bool>("nextShown");
        QTest::newRow("one image") << 1 << 0 << QStringLiteral("LR") << QStringLiteral("1 from 1") << false << false;
        QTest::newRow("second of five") << 5 << 1 << QString() << QStringLiteral("2 from 5") << true << true;
        QTest::newRow("no wrap at the start")
            << 5 << 0 << QStringLiteral("LL") << QStringLiteral("1 from 5") << false << true;
        // Trace: with three images starting at index 1, the first R reaches index 2 and the next
        // two do nothing, so the counter reads "3 from 3" and only the previous arrow shows.
        QTest::newRow("no wrap at the end")
            << 3 << 1 << QStringLiteral("RRR") << QStringLiteral("3 from 3") << true << false;
        QTest::newRow("there and back") << 4 << 0 << QStringLiteral("RRL") << QStringLiteral("2 from 4") << true
                                        << true;
    }
    void stepsThroughTheImages()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(QString, counter);
        QFETCH(bool, previousShown);
        QFETCH(bool, nextShown);
        ImagesSheet *sheet = openSheet(start, images(count));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        for (QChar key : keys)
            QTest::keyClick(sheet, key == QLatin1Char('L') ? Qt::Key_Left : Qt::Key_Right);
        // The counter is one-based: position + 1, "from", count.
        QCOMPARE(sheet->counter()->text(), counter);
        QCOMPARE(sheet->previousArrow()->isVisible(), previousShown);
        QCOMPARE(sheet->nextArrow()->isVisible(), nextShown);
        sheet->close();
    }

    void clickOnTheImageHidesTheControlsButKeysWork()
    {
        ImagesSheet *sheet = openSheet(1, images(3));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // A click on the picture toggles every control off, and the second click below restores
        // them.
        QTest::mouseClick(sheet->imageView(), Qt::LeftButton);
        QVERIFY(!sheet->copyButton()->isVisible());
        QVERIFY(!sheet->closeButton()->isVisible());
        QVERIFY(!sheet->counter()->isVisible());
        QVERIFY(!sheet->previousArrow()->isVisible() && !sheet->nextArrow()->isVisible());
        // Keys still step while the controls are hidden.
        QTest::keyClick(sheet, Qt::Key_Right);
        // The position is zero-based: start 1 plus one Right gives 2, shown as "3 from 3".
        QCOMPARE(sheet->model()->imagePosition(), 2);
        QTest::mouseClick(sheet->imageView(), Qt::LeftButton);
        QVERIFY(sheet->copyButton()->isVisible() && sheet->counter()->isVisible());
        QCOMPARE(sheet->counter()->text(), QStringLiteral("3 from 3"));
        sheet->close();
    }

    // A screen reader reads the picture by its file's name and place and the
    // counter by its number; each step renames the focused picture, or, taken
    // with an arrow, describes the arrow by the picture now shown, and an
    // arrow that hides at the end hands the focus to the picture.
    void picturesAreNamedByFileAndPlace()
    {
        QList<Files> list = images(3);
        list[0].fileName = QStringLiteral("beach.png");
        list[1].fileName = QStringLiteral("dunes.jpg");
        list[2].fileName = QStringLiteral("pier.png");
        ImagesSheet *sheet = openSheet(0, list);
        sheet->activateWindow();
        // Activation is asynchronous, so the check retries until the sheet is the active window,
        // and the picture then holds focus.
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        QWidget *picture = sheet->imageView();
        QTRY_COMPARE(QApplication::focusWidget(), picture);
        QCOMPARE(accessibleName(picture), QStringLiteral("Image beach.png, 1 from 3"));
        QCOMPARE(accessibleRole(picture), QAccessible::Graphic);
        QCOMPARE(accessibleName(sheet->counter()), QStringLiteral("1 from 3"));
        QCOMPARE(accessibleRole(sheet->counter()), QAccessible::StaticText);

        QTest::keyClick(picture, Qt::Key_Right);
        QCOMPARE(accessibleName(QApplication::focusWidget()), QStringLiteral("Image dunes.jpg, 2 from 3"));
        QCOMPARE(accessibleName(sheet->counter()), QStringLiteral("2 from 3"));
        QTest::keyClick(picture, Qt::Key_Left);
        QCOMPARE(accessibleName(QApplication::focusWidget()), QStringLiteral("Image beach.png, 1 from 3"));

        // Tab reaches the arrow; Space on it steps, and the arrow tells which
        // picture shows now.
        QToolButton *next = sheet->nextArrow();
        // At most six Tab presses, so an unreachable arrow fails at the comparison below instead
        // of looping forever.
        for (int i = 0; i < 6 && QApplication::focusWidget() != next; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        QTest::keyClick(next, Qt::Key_Space);
        QCOMPARE(sheet->model()->imagePosition(), 1);
        // After the step to position 1 of 3 the arrow is still visible, so focus stays on it.
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(QAccessible::queryAccessibleInterface(next)->text(QAccessible::Description),
                 QStringLiteral("Image dunes.jpg, 2 from 3"));
        // This step reaches the last picture: the next arrow hides and focus falls to the picture.
        QTest::keyClick(next, Qt::Key_Space);
        QVERIFY(!next->isVisible());
        QCOMPARE(QApplication::focusWidget(), picture);
        QCOMPARE(accessibleName(picture), QStringLiteral("Image pier.png, 3 from 3"));
        sheet->close();
    }

    // The first copy downloads the original into the attachment's own
    // folder and copies it; the next copy takes that file at once.
    void copyDownloadsTheOriginalOnce()
    {
        const QString fileId = QStringLiteral("user_orig0001");
        // The ':' in the name makes the downloaded copy land as "trip_1.png".
        m_env.putServiceFile(fileId, QStringLiteral("trip:1.png"), m_original);
        ImagesSheet *sheet = openSheet(0, {image(fileId, QStringLiteral("trip:1.png"))});
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Ctrl+C starts the same copy as the button. The download runs asynchronously, so the
        // button shows "Loading ..." immediately after the key press.
        QTest::keyClick(sheet, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(sheet->copyButton()->text(), QStringLiteral("Loading ..."));
        QVERIFY(
            QTest::qWaitFor([&] { return toastTitle(*sheet) == QStringLiteral("Image copied to clipboard"); }, 10000));
        // The expected path is the file id's folder plus the sanitised name.
        const QString original = documentsFile(folderFilesDownloaded, fileId + QStringLiteral("/trip_1.png"));
        QCOMPARE(clipboardFile(), original);
        QCOMPARE(fileBytes(original), m_original);
        // The clipboard holds both the file URL and the image data; 300x200 proves it got the
        // original, not the thumbnail.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(300, 200));
        QCOMPARE(sheet->copyButton()->text(), QStringLiteral("Copy Image"));
        const auto requests = m_env.service.requests(QStringLiteral("/api/files/file"));
        // Exactly one download request went out, carrying the file id as id_file and the signed-in
        // token as a bearer header.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue(QStringLiteral("id_file")), fileId);
        QCOMPARE(requests[0].header("Authorization"), ("Bearer " + m_env.token).toUtf8());
        sheet->close();

        // A new sheet finds the copy on disk and sends nothing.
        QGuiApplication::clipboard()->clear();
        sheet = openSheet(0, {image(fileId, QStringLiteral("trip:1.png"))});
        // No wait follows the tap: a copy already on disk is put on the clipboard at once, the
        // status stays none, and the request count stays 1.
        tap(sheet->copyButton());
        QCOMPARE(clipboardFile(), original);
        QCOMPARE(toastTitle(*sheet), QStringLiteral("Image copied to clipboard"));
        QCOMPARE(sheet->model()->currentRow()->fileDownloadStatus, FileDownloadStatus::none);
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/files/file")).size(), 1);
        sheet->close();
    }

    // Two attachments with the same name keep two files.
    void sameNamesKeepTheirOwnCopies()
    {
        // A 10x10 blue PNG, so its bytes differ from the original's.
        const QByteArray other = pngBytes(10, 10, Qt::blue);
        m_env.putServiceFile(QStringLiteral("user_same0001"), QStringLiteral("scan.png"), m_original);
        m_env.putServiceFile(QStringLiteral("user_same0002"), QStringLiteral("scan.png"), other);
        ImagesSheet *sheet =
            openSheet(0, {image(QStringLiteral("user_same0001"), QStringLiteral("scan.png")),
                          image(QStringLiteral("user_same0002"), QStringLiteral("scan.png"))});
        tap(sheet->copyButton());
        QVERIFY(QTest::qWaitFor([&] { return !clipboardFile().isEmpty(); }, 10000));
        // Clearing between copies lets the next wait see only the second copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(sheet, Qt::Key_Right);
        tap(sheet->copyButton());
        QVERIFY(QTest::qWaitFor([&] { return !clipboardFile().isEmpty(); }, 10000));
        QCOMPARE(fileBytes(clipboardFile()), other);
        // The first attachment's file still holds its own bytes, so the second download went to
        // its own folder rather than overwriting the first.
        QCOMPARE(fileBytes(documentsFile(folderFilesDownloaded, QStringLiteral("user_same0001/scan.png"))), m_original);
        sheet->close();
    }

    // A failed download copies the thumbnail, under a name of its own, with
    // its own toast; a later copy tries the original again.
    void failedDownloadCopiesTheThumbnail()
    {
        const QString fileId = QStringLiteral("user_thumb001");
        // The thumbnail is stored under the thumbs folder by file id alone.
        QVERIFY(writeFile(documentsFile(folderThumbs, fileId), m_thumb));
        // A scripted 500 answer makes the download of the original fail.
        m_env.service.script("GET", QStringLiteral("/api/files/file"), Answer::json(500, QByteArray("{}")));
        ImagesSheet *sheet = openSheet(0, {image(fileId, QStringLiteral("beach.png"))});
        tap(sheet->copyButton());
        QVERIFY(QTest::qWaitFor([&] { return toastTitle(*sheet) == QStringLiteral("Image thumb copied to clipboard"); },
                                10000));
        QCOMPARE(sheet->toasts()->visibleBanners().first()->subtitle(),
                 QStringLiteral("(check internet connection to download image in original size)"));
        const QString standIn = clipboardFile();
        QCOMPARE(fileBytes(standIn), m_thumb);
        // The thumbnail goes to a path of its own, and the original's path stays absent, so a
        // later copy cannot mistake the thumbnail for the downloaded original.
        QVERIFY(standIn != downloadedCopyPath(fileId, QStringLiteral("beach.png")));
        QVERIFY(!QFileInfo::exists(downloadedCopyPath(fileId, QStringLiteral("beach.png"))));
        QCOMPARE(sheet->model()->currentRow()->fileDownloadStatus, FileDownloadStatus::none);

        // Online again: the next copy downloads the original.
        m_env.putServiceFile(fileId, QStringLiteral("beach.png"), m_original);
        tap(sheet->copyButton());
        QVERIFY(QTest::qWaitFor(
            [&] { return sheet->model()->currentRow()->fileDownloadStatus == FileDownloadStatus::downloaded; }, 10000));
        QCOMPARE(fileBytes(clipboardFile()), m_original);
        // Two requests: the one that failed and the one that succeeded.
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/files/file")).size(), 2);
        sheet->close();
    }

    // A copy pressed while "Loading ..." stops the download; the original's
    // place stays empty, and the cancelled download changes nothing later:
    // no thumbnail stands in, no toast, nothing on the clipboard.
    void copyWhileLoadingCancels()
    {
        const QString fileId = QStringLiteral("user_slow0001");
        QVERIFY(writeFile(documentsFile(folderThumbs, fileId), m_thumb));
        m_env.putServiceFile(fileId, QStringLiteral("big.png"), m_original);
        // The body is streamed slowly, so the download is still running when the second tap
        // arrives.
        m_env.service.script("GET", QStringLiteral("/api/files/file"),
                             Answer::bytes(200, m_original).slowBody(100, std::chrono::milliseconds(100)));
        ImagesSheet *sheet = openSheet(0, {image(fileId, QStringLiteral("big.png"))});
        tap(sheet->copyButton());
        // A task identifier above zero shows the transfer has started, so the next tap hits a
        // running download.
        QVERIFY(QTest::qWaitFor([&] { return sheet->model()->currentRow()->taskIdentifier > 0; }, 5000));
        QCOMPARE(sheet->copyButton()->text(), QStringLiteral("Loading ..."));
        // The second tap cancels, and the button text resets at once, without waiting for the
        // transfer to end.
        tap(sheet->copyButton());
        QCOMPARE(sheet->copyButton()->text(), QStringLiteral("Copy Image"));
        // After the transfer list empties, the extra 300 ms gives any late signal from the
        // cancelled task time to land before the checks below.
        QVERIFY(QTest::qWaitFor([] { return sessionDefault().runningTransfers().isEmpty(); }, 5000));
        QTest::qWait(300);
        QCOMPARE(sheet->model()->currentRow()->fileDownloadStatus, FileDownloadStatus::none);
        QVERIFY(!QFileInfo::exists(downloadedCopyPath(fileId, QStringLiteral("big.png"))));
        QVERIFY(!QFileInfo::exists(thumbnailCopyPath(fileId, QStringLiteral("big.png"))));
        QVERIFY(sheet->toasts()->visibleBanners().isEmpty());
        QVERIFY(!sheet->model()->showThumbCopied() && !sheet->model()->showImageCopied());
        QCOMPARE(clipboardFile(), QString());
        sheet->close();
    }

    // The sheet shows the thumbnail at its own size, never blown up; once the
    // original is downloaded it shows the original instead. The downloaded
    // copy in the program's own folder stays private whatever the umask.
    void showsTheOriginalOnceDownloaded()
    {
        const QString fileId = QStringLiteral("user_full0001");
        QVERIFY(writeFile(documentsFile(folderThumbs, fileId), m_thumb));
        m_env.putServiceFile(fileId, QStringLiteral("view.png"), m_original);
        ImagesSheet *sheet = openSheet(0, {image(fileId, QStringLiteral("view.png"))});
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The thumbnail is shown first, at its own 30x20 rather than scaled to fill the view, and
        // it lies inside the view's rectangle.
        QVERIFY(QTest::qWaitFor([&] { return sheet->imageView()->hasImage(); }, 5000));
        QCOMPARE(sheet->imageView()->image().size(), QSize(30, 20));
        QCOMPARE(sheet->imageView()->imageRect().size(), QSize(30, 20));
        QVERIFY(sheet->imageView()->rect().contains(sheet->imageView()->imageRect()));

        // A 022 umask would normally give new files 0644, so 0600 below shows the copy's mode is
        // set explicitly. The old umask is restored before QVERIFY so a failure cannot leave it
        // changed.
        const mode_t before = ::umask(022);
        tap(sheet->copyButton());
        const bool downloaded = QTest::qWaitFor(
            [&] { return sheet->model()->currentRow()->fileDownloadStatus == FileDownloadStatus::downloaded; }, 10000);
        ::umask(before);
        QVERIFY(downloaded);
        // Once downloaded, the view swaps to the 300x200 original, loaded from the downloaded
        // file's URL.
        QVERIFY(QTest::qWaitFor([&] { return sheet->imageView()->image().size() == QSize(300, 200); }, 5000));
        QCOMPARE(sheet->imageView()->imageRect().size(), QSize(300, 200));
        const QString original = downloadedCopyPath(fileId, QStringLiteral("view.png"));
        QCOMPARE(sheet->imageView()->url(), QUrl::fromLocalFile(original));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(original).constData(), &info) == 0);
        // Only the permission bits are compared: owner read and write, nothing for group or
        // others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        sheet->close();

        // A later sheet shows the copy on disk from the start.
        sheet = openSheet(0, {image(fileId, QStringLiteral("view.png"))});
        // No tap this time: the copy already on disk is shown from the start.
        QVERIFY(QTest::qWaitFor([&] { return sheet->imageView()->image().size() == QSize(300, 200); }, 5000));
        sheet->close();
    }
};

TSY_TEST_MAIN(TestImagesSheet)
#include "tst_imagessheet.moc"
