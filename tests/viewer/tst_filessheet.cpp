/*
 * Drives the files sheet end to end against the loopback test service. Each test builds rows,
 * opens a sheet, taps a row, answers its save dialog and waits for the row's download status to
 * settle. Tests script the answer for /api/files/file (slow, held or an error) and check the
 * destination's bytes and mode, the requests made, the toasts and the row's symbol. initTestCase
 * starts the signed-in service once and puts the report on it. init clears requests, scripts and
 * revealed paths, so each test starts from the same service state.
 */
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "api/Reachability.h"
#include "api/UrlSession.h"
#include "app/Desktop.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"
#include "viewer/FileRowButton.h"
#include "viewer/FilesSheet.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>

using namespace tsy;
using namespace tsy::viewertest;
using testservice::Answer;

namespace
{
// Every row belongs to the same note. The tests pass an empty storageId for files that are only
// staged on disk.
FileUiTempDownloaded fileRow(const QString &fileId, const QString &fileName, qint64 size,
                                  const QString &storageId = QStringLiteral("s3"))
{
    FileUiTempDownloaded row;
    row.fileId = fileId;
    row.fileName = fileName;
    row.fileSize = size;
    row.postId = QStringLiteral("user000001_note000001");
    row.storageId = storageId;
    return row;
}

// Chooses `path` in the sheet's save dialog, as the user does.
bool chooseDestination(FilesSheet &sheet, const QString &path)
{
    // Returns false when no visible save dialog appears within 3 seconds, so the caller's QVERIFY
    // fails here instead of at a later wait.
    if (!QTest::qWaitFor([&] { return sheet.saveDialog() && sheet.saveDialog()->isVisible(); }, 3000))
        return false;
    QFileDialog *dialog = sheet.saveDialog();
    dialog->selectFile(path);
    // Saving over a file asks first; the user agrees.
    QTimer::singleShot(200, [] {
        if (auto *ask = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            ask->button(QMessageBox::Yes)->click();
    });
    QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    return true;
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    // Only the permission bits (mask 0777) are returned. A failed stat gives 0, which no expected
    // mode equals.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

FileDownloadStatus statusOf(FilesSheet &sheet, const QString &fileId)
{
    // The model's row is dereferenced directly, so fileId must be one of the sheet's rows.
    return sheet.model()->row(fileId)->fileDownloadStatus;
}

bool noTransferRuns()
{
    // Waits up to 5 seconds for the default session to report no running transfers, which is how a
    // cancel is checked to have dropped its connection.
    return QTest::qWaitFor([] { return sessionDefault().runningTransfers().isEmpty(); }, 5000);
}
} // namespace

class TestFilesSheet : public QObject
{
    Q_OBJECT

    SignedInService m_env;
    // The isolated output folder that every destination lives under.
    QString m_out;
    // The paths the sheet asked the desktop to reveal, collected by the handler set in
    // initTestCase.
    QStringList m_revealed;
    // "the report's bytes " is 19 bytes. Repeated 5000 times it gives 95,000 bytes, enough for a
    // slowed body to arrive in many chunks.
    const QByteArray m_bytes = QByteArray("the report's bytes ").repeated(5000);

    FilesSheet *openSheet(const QList<FileUiTempDownloaded> &rows, bool editMode = false,
                                 std::function<void(const QString &)> removeEditFile = {})
    {
        // WA_DeleteOnClose makes close() destroy the sheet, so the tests never delete it
        // themselves and a QPointer sees it go.
        auto *sheet = new FilesSheet(rows, editMode, std::move(removeEditFile));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        return sheet;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        nameTestApplication("tst_filessheet");
        QVERIFY(m_env.start());
        m_out = test::isolatedRoot() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(m_out));
        m_env.putServiceFile(QStringLiteral("user_report001"), QStringLiteral("report.pdf"), m_bytes);
        // The second handler records each path the sheet asks to reveal; the first handler is left
        // empty.
        setDesktopHandlers({{}, [this](const QString &path) { m_revealed << path; }});
    }
    void init()
    {
        m_env.service.clearRequests();
        m_env.service.clearScripts();
        m_revealed.clear();
    }

    // The whole road: ask where, download with the bearer, show the share
    // received, end downloaded with the bytes there; a second tap reveals it.
    void downloadsToTheChosenPlaceAndReveals()
    {
        // The slowed body keeps the transfer streaming long enough to catch a progress strictly
        // between 0 and 1.
        m_env.service.script("GET", QStringLiteral("/api/files/file"),
                             Answer::bytes(200, m_bytes).slowBody(8000, std::chrono::milliseconds(40)));
        FilesSheet *sheet =
            openSheet({fileRow(QStringLiteral("user_report001"), QStringLiteral("report.pdf"), m_bytes.size())});
        FileRowButton *row = sheet->rowButton(QStringLiteral("user_report001"));
        QVERIFY(row);
        // "arrow.down.square" is the symbol when not downloaded, "xmark.circle" while downloading,
        // and "folder" once downloaded.
        QCOMPARE(row->stateSymbol(), QStringLiteral("arrow.down.square"));
        QCOMPARE(row->sizeText(), formatByteCount(m_bytes.size()));
        // A sheet that is not in edit mode has no trash buttons.
        QVERIFY(!sheet->trashButton(QStringLiteral("user_report001")));

        tap(row);
        QVERIFY(QTest::qWaitFor([&] { return sheet->saveDialog() != nullptr; }, 3000));
        QCOMPARE(sheet->saveDialog()->labelText(QFileDialog::FileName), QStringLiteral("Save file as:"));
        // The dialog offers the stored file name, report.pdf, as its starting choice.
        QVERIFY(sheet->saveDialog()->selectedFiles().value(0).endsWith(QStringLiteral("/report.pdf")));
        const QString destination = m_out + QStringLiteral("/my report.pdf");
        QVERIFY(chooseDestination(*sheet, destination));

        // Checked straight after the destination is chosen: the row is already in progress before
        // the first byte arrives.
        QCOMPARE(statusOf(*sheet, QStringLiteral("user_report001")), FileDownloadStatus::progress);
        QCOMPARE(sheet->rowButton(QStringLiteral("user_report001"))->stateSymbol(), QStringLiteral("xmark.circle"));
        // The row shows how far the download has come.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto p = sheet->rowButton(QStringLiteral("user_report001"))->progress();
                return p && *p > 0 && *p < 1;
            },
            10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return statusOf(*sheet, QStringLiteral("user_report001")) == FileDownloadStatus::downloaded; },
            20000));
        QCOMPARE(fileBytes(destination), m_bytes);
        row = sheet->rowButton(QStringLiteral("user_report001"));
        QCOMPARE(row->stateSymbol(), QStringLiteral("folder"));
        // A finished download has taskIdentifier 0. A transfer that has not yet been named reads
        // -1, as cancelBeforeTheTaskIdStopsTheTransfer checks.
        QCOMPARE(row->row().taskIdentifier, 0);

        const auto requests = m_env.service.requests(QStringLiteral("/api/files/file"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The request names the file as id_file in the query and carries the account's bearer
        // token.
        QCOMPARE(requests[0].target, QByteArray("/api/files/file?id_file=user_report001"));
        QCOMPARE(requests[0].header("Authorization"), ("Bearer " + m_env.token).toUtf8());

        // A second tap on a downloaded row reveals the destination and leaves the status as it
        // was.
        tap(row);
        QCOMPARE(m_revealed, QStringList{destination});
        QCOMPARE(statusOf(*sheet, QStringLiteral("user_report001")), FileDownloadStatus::downloaded);
        sheet->close();

        // A new sheet starts again from "not downloaded".
        FilesSheet *again =
            openSheet({fileRow(QStringLiteral("user_report001"), QStringLiteral("report.pdf"), m_bytes.size())});
        QCOMPARE(again->rowButton(QStringLiteral("user_report001"))->stateSymbol(),
                 QStringLiteral("arrow.down.square"));
        again->close();
    }

    void notUploadedFileIsCopiedWithoutARequest()
    {
        const QString fileId = QStringLiteral("user_staged001");
        // The staged file sits at stagedFilePath for its id and name. The row's size of 12 is the
        // length of "staged bytes".
        QVERIFY(writeFile(stagedFilePath(fileId, QStringLiteral("Notes.TXT")), "staged bytes"));
        FilesSheet *sheet = openSheet({fileRow(fileId, QStringLiteral("Notes.TXT"), 12, QString())});
        tap(sheet->rowButton(fileId));
        const QString destination = m_out + QStringLiteral("/notes copy.txt");
        QVERIFY(chooseDestination(*sheet, destination));
        QVERIFY(QTest::qWaitFor([&] { return statusOf(*sheet, fileId) == FileDownloadStatus::downloaded; }, 5000));
        QCOMPARE(fileBytes(destination), QByteArray("staged bytes"));
        // No GET reaches the service: a row with an empty storageId is copied from disk.
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/files/file")).size(), 0);
        sheet->close();
    }

    // Saving where the user chose, over a file the user agreed to replace or
    // as a new file: the bytes land, no failure shows, and the file gets the
    // user's usual mode (a new file: 0666 less the umask; a replaced file
    // keeps its mode), never the private 0600 of the program's own files.
    void savedFileReplacesAndTakesTheUsersMode_data()
    {
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("staged, new file") << false << false;
        QTest::newRow("staged, over an existing file") << false << true;
        QTest::newRow("on the service, new file") << true << false;
        QTest::newRow("on the service, over an existing file") << true << true;
    }
    void savedFileReplacesAndTakesTheUsersMode()
    {
        QFETCH(bool, uploaded);
        QFETCH(bool, replaces);
        // umask 027 makes a new file 0666 & ~027 = 0640, the mode expected below for a new file.
        const mode_t before = ::umask(027);
        const QString fileId = uploaded ? QStringLiteral("user_report001") : QStringLiteral("user_staged002");
        const QByteArray bytes = uploaded ? m_bytes : QByteArray("staged report");
        if (!uploaded)
            QVERIFY(writeFile(stagedFilePath(fileId, QStringLiteral("report.pdf")), bytes));
        // The bools go in as 0 or 1, so the four data rows write saved-0-0.pdf through
        // saved-1-1.pdf and never collide.
        const QString destination = m_out + QStringLiteral("/saved-%1-%2.pdf").arg(uploaded).arg(replaces);
        QFile::remove(destination);
        if (replaces) {
            QVERIFY(writeFile(destination, "the user's older file"));
            // 0604 is a mode no new file gets under umask 027, so finding it afterwards shows that
            // the replaced file kept its own mode.
            QVERIFY(::chmod(QFile::encodeName(destination).constData(), 0604) == 0);
        }
        FilesSheet *sheet = openSheet(
            {fileRow(fileId, QStringLiteral("report.pdf"), bytes.size(), uploaded ? QStringLiteral("s3") : QString())});
        tap(sheet->rowButton(fileId));
        QVERIFY(chooseDestination(*sheet, destination));
        const bool done =
            QTest::qWaitFor([&] { return statusOf(*sheet, fileId) == FileDownloadStatus::downloaded; }, 10000);
        ::umask(before);
        QVERIFY(done);
        QCOMPARE(fileBytes(destination), bytes);
        QCOMPARE(modeOf(destination), replaces ? mode_t(0604) : mode_t(0640));
        QCOMPARE(sheet->model()->showErrorServerToast(), false);
        QVERIFY(sheet->toasts()->visibleBanners().isEmpty());
        // Only the uploaded case makes a request; the staged file is copied locally.
        QCOMPARE(m_env.service.requests(QStringLiteral("/api/files/file")).size(), uploaded ? 1 : 0);
        sheet->close();
    }

    // A stored name that climbs out of a folder is offered as a plain name:
    // one Enter saves it inside the folder the dialog shows, nowhere else.
    void hostileNameSavesInsideTheChosenFolder_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("offeredName");
        QTest::addColumn<QString>("escapedTo");
        // Each data row has three parts. The first is the name stored on the service. The second
        // is the name the dialog must offer, with each '/' turned into '_', so "../.profile"
        // becomes "_.._.profile". The third is where, relative to the chosen folder, the file
        // would land if the stored name were used as it stands.
        QTest::newRow("autostart") << QStringLiteral("../.config/autostart/evil.desktop")
                                   << QStringLiteral("_.._.config_autostart_evil.desktop")
                                   << QStringLiteral("/../.config/autostart/evil.desktop");
        QTest::newRow("profile") << QStringLiteral("../.profile") << QStringLiteral("_.._.profile")
                                 << QStringLiteral("/../.profile");
    }
    void hostileNameSavesInsideTheChosenFolder()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, offeredName);
        QFETCH(QString, escapedTo);
        const QString folder = m_out + QStringLiteral("/chosen");
        QVERIFY(QDir().mkpath(folder));
        const QString fileId = QStringLiteral("user_hostile01");
        m_env.putServiceFile(fileId, storedName, m_bytes);
        FilesSheet *sheet = openSheet({fileRow(fileId, storedName, m_bytes.size())});
        tap(sheet->rowButton(fileId));
        QVERIFY(QTest::qWaitFor([&] { return sheet->saveDialog() && sheet->saveDialog()->isVisible(); }, 3000));
        QFileDialog *dialog = sheet->saveDialog();
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameEdit);
        QCOMPARE(nameEdit->text(), offeredName);
        // The offered name is checked again after the folder change, to show that moving folders
        // does not replace it.
        dialog->setDirectory(folder);
        QCOMPARE(nameEdit->text(), offeredName);
        QTest::keyClick(nameEdit, Qt::Key_Return);

        QVERIFY(QTest::qWaitFor([&] { return statusOf(*sheet, fileId) == FileDownloadStatus::downloaded; }, 20000));
        QCOMPARE(fileBytes(folder + QLatin1Char('/') + offeredName), m_bytes);
        // The chosen folder holds exactly the one offered file, hidden entries included, so
        // nothing else was written there.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList(offeredName));
        // folder + escapedTo, such as ".../chosen/../.profile", names a path outside the chosen
        // folder, and it must not exist.
        QVERIFY(!QFileInfo::exists(folder + escapedTo));
        sheet->close();
        // Removing the folder gives the next data row an empty folder again.
        QVERIFY(QDir(folder).removeRecursively());
    }

    void cancelWhileStreamingLeavesTheDestination_data()
    {
        QTest::addColumn<bool>("destinationHeldAFile");
        QTest::newRow("over an older file") << true;
        QTest::newRow("new file") << false;
    }
    void cancelWhileStreamingLeavesTheDestination()
    {
        QFETCH(bool, destinationHeldAFile);
        const QString destination =
            m_out + (destinationHeldAFile ? QStringLiteral("/older.pdf") : QStringLiteral("/fresh.pdf"));
        QFile::remove(destination);
        if (destinationHeldAFile)
            QVERIFY(writeFile(destination, "the user's older file"));
        // slowBody(1000, 50 ms) streams much more slowly than in the first test, so the cancel
        // lands while bytes are still arriving.
        m_env.service.script("GET", QStringLiteral("/api/files/file"),
                             Answer::bytes(200, m_bytes).slowBody(1000, std::chrono::milliseconds(50)));
        FilesSheet *sheet =
            openSheet({fileRow(QStringLiteral("user_report001"), QStringLiteral("report.pdf"), m_bytes.size())});
        tap(sheet->rowButton(QStringLiteral("user_report001")));
        QVERIFY(chooseDestination(*sheet, destination));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto p = sheet->model()->progress(QStringLiteral("user_report001"));
                return p && *p > 0;
            },
            10000));

        // A tap on a row that is downloading cancels it. The status drops to none at once, before
        // the connection has closed.
        tap(sheet->rowButton(QStringLiteral("user_report001")));
        QCOMPARE(statusOf(*sheet, QStringLiteral("user_report001")), FileDownloadStatus::none);
        QCOMPARE(sheet->rowButton(QStringLiteral("user_report001"))->stateSymbol(),
                 QStringLiteral("arrow.down.square"));
        QVERIFY(noTransferRuns()); // the connection is dropped
        QTest::qWait(300);         // the cancelled download's last word arrives and changes nothing
        QCOMPARE(statusOf(*sheet, QStringLiteral("user_report001")), FileDownloadStatus::none);
        QVERIFY(sheet->toasts()->visibleBanners().isEmpty());
        QCOMPARE(sheet->model()->showErrorServerToast(), false);
        QCOMPARE(sheet->model()->showErrorNoInternetToast(), false);
        // An older file at the destination keeps its bytes and a new destination is never created,
        // so no partial download appears at the path the user chose.
        if (destinationHeldAFile)
            QCOMPARE(fileBytes(destination), QByteArray("the user's older file"));
        else
            QVERIFY(!QFile::exists(destination));
        sheet->close();
    }

    // A cancel before the service has named its transfer stops that
    // transfer as soon as it is named; nothing it reports later shows.
    void cancelBeforeTheTaskIdStopsTheTransfer()
    {
        // held() keeps the answer back until releaseAll, so nothing can arrive before the cancel.
        m_env.service.script("GET", QStringLiteral("/api/files/file"), Answer::bytes(200, m_bytes).held());
        const QString destination = m_out + QStringLiteral("/early-cancel.pdf");
        QFile::remove(destination);
        FilesSheet *sheet =
            openSheet({fileRow(QStringLiteral("user_report001"), QStringLiteral("report.pdf"), m_bytes.size())});
        tap(sheet->rowButton(QStringLiteral("user_report001")));
        QVERIFY(QTest::qWaitFor([&] { return sheet->saveDialog() != nullptr; }, 3000));
        sheet->saveDialog()->selectFile(destination);
        QTest::keyClick(sheet->saveDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        // No event has run since: the task id has not reached the sheet.
        QCOMPARE(sheet->model()->row(QStringLiteral("user_report001"))->taskIdentifier, -1);
        tap(sheet->rowButton(QStringLiteral("user_report001")));
        QCOMPARE(statusOf(*sheet, QStringLiteral("user_report001")), FileDownloadStatus::none);

        QVERIFY(noTransferRuns());
        // releaseAll lets the held answer go only after the cancel. The 300 ms wait gives any late
        // report time to arrive and show that it changes nothing.
        m_env.service.releaseAll();
        QTest::qWait(300);
        const auto row = sheet->model()->row(QStringLiteral("user_report001"));
        QCOMPARE(row->fileDownloadStatus, FileDownloadStatus::none);
        QCOMPARE(row->taskIdentifier, -1);
        QVERIFY(!QFile::exists(destination));
        QVERIFY(sheet->toasts()->visibleBanners().isEmpty());
        sheet->close();
    }

    void failuresShowTheirToast_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        // Both a 500 and a 404 show the same server-error title; only an unreachable service shows
        // the internet title.
        QTest::newRow("server error") << false << 500 << QStringLiteral("😔 Server error. Please try later. Sorry");
        QTest::newRow("unknown file") << false << 404 << QStringLiteral("😔 Server error. Please try later. Sorry");
        QTest::newRow("no internet") << true << 0 << QStringLiteral("Check Internet Connection");
    }
    void failuresShowTheirToast()
    {
        QFETCH(bool, offline);
        QFETCH(int, status);
        QFETCH(QString, title);
        testservice::TestService gone;
        // The offline case starts a second service, exports its environment and stops it, so the
        // sheet's requests go to a service that is no longer running. Reachability is also forced
        // to false.
        if (offline) {
            QVERIFY(gone.start());
            gone.exportEnvironment();
            gone.stop();
            setReachabilityOverride(false);
        } else {
            m_env.service.script("GET", QStringLiteral("/api/files/file"), Answer::json(status, QByteArray("{}")));
        }
        FilesSheet *sheet =
            openSheet({fileRow(QStringLiteral("user_report001"), QStringLiteral("report.pdf"), m_bytes.size())});
        tap(sheet->rowButton(QStringLiteral("user_report001")));
        QVERIFY(chooseDestination(*sheet, m_out + QStringLiteral("/failed.pdf")));
        const bool shown = QTest::qWaitFor([&] { return !sheet->toasts()->visibleBanners().isEmpty(); }, 10000);
        // Reachability and the first service's environment are restored before QVERIFY(shown), so
        // a failed wait does not leave later tests offline.
        setReachabilityOverride(std::nullopt);
        m_env.service.exportEnvironment();
        QVERIFY(shown);
        ToastBanner *banner = sheet->toasts()->visibleBanners().first();
        QCOMPARE(banner->title(), title);
        // After the failure the row is back to not downloaded.
        QCOMPARE(statusOf(*sheet, QStringLiteral("user_report001")), FileDownloadStatus::none);
        // A failed download creates no file at the destination.
        QVERIFY(!QFile::exists(m_out + QStringLiteral("/failed.pdf")));
        // A click does not hide it.
        tap(banner);
        QCOMPARE(sheet->toasts()->visibleBanners().size(), 1);
        sheet->close();
    }

    void editModeRemovesAfterConfirmation()
    {
        QStringList removed;
        FilesSheet *sheet =
            openSheet({fileRow(QStringLiteral("user_a00000001"), QStringLiteral("a.pdf"), 10, QString()),
                       fileRow(QStringLiteral("user_b00000001"), QStringLiteral("b.zip"), 20, QString()),
                       fileRow(QStringLiteral("user_c00000001"), QStringLiteral("c.doc"), 30, QString())},
                      true, [&](const QString &fileId) { removed << fileId; });

        // "Cancel" keeps the row.
        tap(sheet->trashButton(QStringLiteral("user_b00000001")));
        // confirmation() returns the box that the trash button opened, with "Confirm Remove" as
        // its text and the file's name as its informative text.
        QVERIFY(sheet->confirmation());
        QCOMPARE(sheet->confirmation()->text(), QStringLiteral("Confirm Remove"));
        QCOMPARE(sheet->confirmation()->informativeText(), QStringLiteral("b.zip"));
        for (QAbstractButton *b : sheet->confirmation()->buttons())
            if (b->text() == QStringLiteral("Cancel"))
                tap(b);
        QCOMPARE(sheet->rowButtons().size(), 3);
        QVERIFY(removed.isEmpty());

        // "Confirm" drops it from the sheet and from the note being edited.
        tap(sheet->trashButton(QStringLiteral("user_b00000001")));
        for (QAbstractButton *b : sheet->confirmation()->buttons())
            if (b->text() == QStringLiteral("Confirm"))
                tap(b);
        // removeEditFile gets the id as soon as Confirm is tapped. The row leaves the sheet only
        // later, which is why the row count is polled with QTRY_COMPARE.
        QCOMPARE(removed, QStringList{QStringLiteral("user_b00000001")});
        QTRY_COMPARE(sheet->rowButtons().size(), 2);
        // An empty cdRemoveFileId shows that the pending removal was cleared once it was done.
        QCOMPARE(sheet->model()->cdRemoveFileId(), QString());

        // The Delete key on a focused row asks the same.
        FileRowButton *first = sheet->rowButton(QStringLiteral("user_a00000001"));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Delete);
        QTRY_VERIFY(sheet->confirmation() && sheet->confirmation()->isVisible());
        QCOMPARE(sheet->confirmation()->informativeText(), QStringLiteral("a.pdf"));
        // Enter takes the safe answer: nothing is removed.
        QTest::keyClick(sheet->confirmation(), Qt::Key_Return);
        QTRY_VERIFY(!sheet->confirmation() || !sheet->confirmation()->isVisible());
        QCOMPARE(removed.size(), 1);
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Delete);
        QTRY_VERIFY(sheet->confirmation() && sheet->confirmation()->isVisible());
        for (QAbstractButton *b : sheet->confirmation()->buttons())
            if (b->text() == QStringLiteral("Confirm"))
                tap(b);
        QCOMPARE(removed.last(), QStringLiteral("user_a00000001"));
        // After b and a are removed, one row, c, is left.
        QTRY_COMPARE(sheet->rowButtons().size(), 1);
        sheet->close();
    }

    void closeAndEscapeCloseTheSheet()
    {
        // An empty row list still opens a sheet, with no row buttons.
        FilesSheet *sheet = openSheet({});
        QVERIFY(sheet->rowButtons().isEmpty());
        // The close button's tooltip names the Escape key, which also closes the sheet.
        QCOMPARE(sheet->closeButton()->toolTip(), QStringLiteral("ESC"));
        // The QPointer turns null when the sheet is deleted, which WA_DeleteOnClose does on close.
        QPointer<FilesSheet> guard(sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!guard);

        sheet = openSheet({});
        guard = sheet;
        tap(sheet->closeButton());
        QTRY_VERIFY(!guard);
    }
};

TSY_TEST_MAIN(TestFilesSheet)
#include "tst_filessheet.moc"
