/*
 * Tests the work-folder helpers under the app data location. They create, clear and tighten
 * folders, delete and copy files there, build thumbnail URLs and staged names, check and sanitize
 * outside file names, and read file sizes. Before each test every work folder and a file named
 * victim are removed. victim lies outside the work folders, and tests check that names climbing
 * out of a folder never touch it. ReportWatch and LogCapture let each test assert which crash
 * reports and log lines one call produced. Unsafe names are reported once per process, so some
 * tests use names of their own or accept zero reports.
 */
#include "LogCapture.h"
#include "TestEnv.h"
#include "TestResources.h"
#include "platform/CrashReporter.h"
#include "platform/LogFile.h"
#include "platform/PrivateFolder.h"
#include "platform/SecretStore.h"
#include "platform/UserTraces.h"
#include "store/PersistenceController.h"
#include "store/PrivateData.h"
#include "store/SafeFileName.h"
#include "store/WorkFolders.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace tsy;

namespace
{

// initTestCase checks that documentsFolder() returns this path, so paths built from it are the
// ones the code under test uses.
QString docs()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString docsPath(const QString &relative)
{
    return docs() + QLatin1Char('/') + relative;
}

// Creates the parent folders first, so a file can be written deep in a tree that does not exist
// yet.
void writeFile(const QString &path, const QByteArray &bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads the backup extended attribute from the file. If the attribute is absent or cannot be read,
// getxattr returns a negative size and this returns an empty array. The 64-byte buffer only has to
// hold short values such as "true".
QByteArray backupAttribute(const QString &path)
{
    char value[64] = {};
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), "user.xdg.robots.backup", value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, int(size));
}

// Crash reports recorded while the object lives.
class ReportWatch
{
  public:
    // Counts the reports already recorded at construction, so reports() can use mid to return only
    // the ones recorded since.
    ReportWatch() : m_before(CrashReporter::shared().recordedErrors().size()) {}
    QList<QJsonObject> reports() const { return CrashReporter::shared().recordedErrors().mid(m_before); }

  private:
    qsizetype m_before;
};

// Builds readable failure text from the reports, one "description | context" line per report.
QString describeReports(const QList<QJsonObject> &reports)
{
    QStringList out;
    for (const QJsonObject &r : reports)
        out << r[QStringLiteral("description")].toString() + QStringLiteral(" | ") +
                   r[QStringLiteral("context")].toString();
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestWorkFolders : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_workfolders"));
        QCOMPARE(documentsFolder(), docs());
    }

    void init()
    {
        // Each test starts without the work folders, so "create" and "missing folder" cases really
        // begin from nothing.
        for (const QString &folder : workFolders)
            QDir(docsPath(folder)).removeRecursively();
        QFile::remove(docsPath(QStringLiteral("victim")));
    }

    void createFolderReplacesAPlainFile()
    {
        // A plain file occupies the folder's path. createFolderIfNotExists must replace it with a
        // directory, mark it for backup with "true", and report nothing.
        writeFile(docsPath(folderThumbs), "in the way");
        ReportWatch watch;
        createFolderIfNotExists(folderThumbs);
        QVERIFY(QFileInfo(docsPath(folderThumbs)).isDir());
        QCOMPARE(backupAttribute(docsPath(folderThumbs)), QByteArray("true"));
        QVERIFY2(watch.reports().isEmpty(), qPrintable(describeReports(watch.reports())));
    }

    void createFolderLeavesADirectoryAlone()
    {
        createFolderIfNotExists(folderAvas);
        writeFile(docsPath(folderAvas + QStringLiteral("/ava.png")));
        ::removexattr(QFile::encodeName(docsPath(folderAvas)).constData(), "user.xdg.robots.backup");
        createFolderIfNotExists(folderAvas);
        QVERIFY(QFile::exists(docsPath(folderAvas + QStringLiteral("/ava.png"))));
        QCOMPARE(backupAttribute(docsPath(folderAvas)), QByteArray()); // its flag is left as it is
    }

    // Folders are closed to other users: new ones from the start, old open
    // ones once the app starts or makes them again.
    void foldersArePrivate_data()
    {
        QTest::addColumn<QString>("folder"); // "" for the Documents folder itself
        QTest::addColumn<bool>("existsOpen");
        QTest::addColumn<int>("how"); // 0 createFolderIfNotExists, 1 makeDataFoldersPrivate
        QTest::newRow("new work folder") << folderFilesTemp << false << 0;
        QTest::newRow("open work folder, made again") << folderThumbs << true << 0;
        QTest::newRow("open work folder, at start") << folderAvas << true << 1;
        QTest::newRow("open Documents folder, at start") << QString() << true << 1;
    }
    // When existsOpen is set, the path is created at 0755 first. Either call must end with exactly
    // 0700, whether the folder is new, made again, or the Documents folder itself.
    void foldersArePrivate()
    {
        QFETCH(QString, folder);
        QFETCH(bool, existsOpen);
        QFETCH(int, how);
        const QString path = folder.isEmpty() ? docs() : docsPath(folder);
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
        if (existsOpen) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(QFile::setPermissions(path, open));
        }
        if (how == 0)
            createFolderIfNotExists(folder);
        else
            makeDataFoldersPrivate();
        struct stat info {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The 07777 mask keeps the permission bits plus setuid, setgid and sticky, and drops the
        // file-type bits.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }

    // Files and folders of the user's data loosened by hand are private
    // again after the start; a link is not followed out of them.
    void loosenedDataIsTightenedAtStart()
    {
        const auto openFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto openFolder = openFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        const QString store = PersistenceController::defaultStorePath();
        const QString secrets = SecretStore::fileFolder();
        const QString images = imageCacheFolder();
        const QString outside = docsPath(QStringLiteral("victim"));
        // value() gives an empty path if fewer than two report files are listed.
        const QStringList files{store,
                                store + QStringLiteral("-wal"),
                                QSettings().fileName(),
                                reportFilePaths().value(0),
                                reportFilePaths().value(1),
                                logFilePath(),
                                secrets + QStringLiteral("/appToken")};
        const QStringList folders{docs(), secrets, images, images + QStringLiteral("/data8"),
                                  images + QStringLiteral("/data8/a")};
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(folder));
        for (const QString &file : files)
            writeFile(file);
        writeFile(outside);
        // A link inside the secrets folder points at the outside file. Its mode must stay 0644,
        // which shows the tightening does not follow links.
        QVERIFY(QFile::link(outside, secrets + QStringLiteral("/link")));
        for (const QString &file : files + QStringList{outside})
            QVERIFY(QFile::setPermissions(file, openFile));
        for (const QString &folder : folders)
            QVERIFY(QFile::setPermissions(folder, openFolder));

        makeUserDataPrivate();

        auto modeOf = [](const QString &path) {
            struct stat info {
            };
            // lstat checks the link itself, not its target. A path that cannot be read gives
            // mode_t(-1), which fails every comparison below.
            return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
        };
        for (const QString &file : files)
            QVERIFY2(modeOf(file) == 0600, qPrintable(file));
        for (const QString &folder : folders)
            QVERIFY2(modeOf(folder) == 0700, qPrintable(folder));
        QCOMPARE(modeOf(outside), mode_t(0644));

        // These files lie outside the work folders that init deletes, so the test removes them
        // itself.
        QFile::remove(secrets + QStringLiteral("/link"));
        for (const QString &file : files)
            QFile::remove(file);
        QDir(images).removeRecursively();
    }

    void clearMissingFolderReports()
    {
        ReportWatch watch;
        LogCapture log;
        // The folder does not exist. Clearing it must give exactly one report that names the path,
        // has an empty context, writes no debug line and does not create the folder.
        clearDocumentsSubfolder(folderFilesTemp);
        const auto reports = watch.reports();
        QCOMPARE(reports.size(), 1);
        const QString description = reports.first()[QStringLiteral("description")].toString();
        QVERIFY2(description.startsWith(QStringLiteral("Could not clear temp folder: ")), qPrintable(description));
        QVERIFY2(description.contains(docsPath(folderFilesTemp)), qPrintable(description));
        QCOMPARE(reports.first()[QStringLiteral("context")].toString(), QString());
        QVERIFY(log.messages(QtDebugMsg).isEmpty());
        QVERIFY(!QFileInfo::exists(docsPath(folderFilesTemp)));
    }

    void clearRemovesEveryEntryAndKeepsTheFolder()
    {
        writeFile(docsPath(folderThumbs + QStringLiteral("/a")));
        writeFile(docsPath(folderThumbs + QStringLiteral("/.hidden")));
        writeFile(docsPath(folderThumbs + QStringLiteral("/sub/deeper/b")));
        writeFile(docsPath(QStringLiteral("victim")));
        // The thumbs folder gets a plain file, a hidden file, a nested tree and a link to victim.
        // Every entry must go while the folder itself stays.
        QVERIFY(QFile::link(docsPath(QStringLiteral("victim")), docsPath(folderThumbs + QStringLiteral("/link"))));
        ReportWatch watch;
        LogCapture log;
        clearDocumentsSubfolder(folderThumbs);
        QVERIFY(watch.reports().isEmpty());
        QVERIFY(QFileInfo(docsPath(folderThumbs)).isDir());
        QCOMPARE(QDir(docsPath(folderThumbs))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(QFile::exists(docsPath(QStringLiteral("victim")))); // a link's target is not touched
        // Exactly one debug line with the folder's name is expected, none per entry.
        QCOMPARE(log.messages(QtDebugMsg), QStringList{QStringLiteral("очистил папку: tsy_thumbs")});
    }

    // Rows cover a present file, a missing file and names that the safety check rejects.
    // reportStart is the expected description prefix for a rejected name.
    void deleteFileFromDocumentsFolder_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("reportStart"); // "" = no report
        QTest::newRow("present") << QStringLiteral("f1.jpg") << true << QString();
        QTest::newRow("missing") << QStringLiteral("f1.jpg") << false << QString();
        QTest::newRow("empty name") << QString() << false << QStringLiteral("unsafe file name skipped");
        QTest::newRow("dot") << QStringLiteral(".") << false << QStringLiteral("unsafe file name skipped");
        QTest::newRow("dot dot") << QStringLiteral("..") << false << QStringLiteral("unsafe file name skipped");
        QTest::newRow("climbs out") << QStringLiteral("../victim") << false
                                    << QStringLiteral("unsafe file name skipped");
        QTest::newRow("NUL") << QStringLiteral("victim") + QChar(0) + QStringLiteral("x") << false
                             << QStringLiteral("unsafe file name skipped");
    }

    void deleteFileFromDocumentsFolder()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, present);
        QFETCH(QString, reportStart);
        createFolderIfNotExists(folderFilesTemp);
        // victim is written every time, so any name that escaped the folder would show up as a
        // deleted victim.
        writeFile(docsPath(QStringLiteral("victim")));
        if (present)
            writeFile(docsPath(folderFilesTemp + QLatin1Char('/') + fileName));
        ReportWatch watch;
        LogCapture log;
        tsy::deleteFileFromDocumentsFolder(folderFilesTemp, fileName);

        QVERIFY(QFile::exists(docsPath(QStringLiteral("victim"))));
        QVERIFY(QFileInfo(docsPath(folderFilesTemp)).isDir());
        const auto reports = watch.reports();
        if (present) {
            QVERIFY(!QFile::exists(docsPath(folderFilesTemp + QLatin1Char('/') + fileName)));
            QVERIFY(reports.isEmpty());
        } else if (reportStart.isEmpty()) { // a missing file is a failed removal
            QCOMPARE(reports.size(), 1);
            QVERIFY(reports.first()[QStringLiteral("context")].toString().startsWith(
                QStringLiteral("deleteFileFromDocumentsFolder(_:_:): ")));
        } else {
            QCOMPARE(reports.size(), 1);
            const QString description = reports.first()[QStringLiteral("description")].toString();
            QVERIFY2(description.startsWith(reportStart), qPrintable(description));
            // The NUL row shows the reported description is built so it contains no NUL character.
            QVERIFY2(!description.contains(QChar(0)), "a NUL must not reach the report");
        }
        // The debug line is checked for the present and missing rows alike. So it is written
        // before the removal, whatever the outcome.
        if (!fileName.isEmpty() && isSafeFileName(fileName))
            QCOMPARE(log.messages(QtDebugMsg).value(0), QStringLiteral("удалим из tsy_files_temp: ") + fileName);
    }

    void deleteFileIfExists()
    {
        ReportWatch watch;
        // An empty path and a path that does not exist are both ignored without a report. Only an
        // existing file is removed.
        tsy::deleteFileIfExists(QString());
        tsy::deleteFileIfExists(docsPath(QStringLiteral("nothing-here")));
        QVERIFY(watch.reports().isEmpty());
        writeFile(docsPath(QStringLiteral("victim")));
        tsy::deleteFileIfExists(docsPath(QStringLiteral("victim")));
        QVERIFY(!QFile::exists(docsPath(QStringLiteral("victim"))));
        QVERIFY(watch.reports().isEmpty());
    }

    void copyThumb()
    {
        createFolderIfNotExists(folderThumbs);
        createFolderIfNotExists(folderFilesDownloaded);
        writeFile(docsPath(folderThumbs + QStringLiteral("/u1_thumb")), "thumb bytes");
        const QString destination = docsPath(folderFilesDownloaded + QStringLiteral("/picture.png"));

        ReportWatch watch;
        // The thumbnail is looked up by its id inside the thumbs folder and copied byte for byte.
        QVERIFY(copyThumbToDownloadFolder(QStringLiteral("u1_thumb"), destination));
        QFile copied(destination);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("thumb bytes"));
        QVERIFY(watch.reports().isEmpty());

        // The destination exists now: no replacing.
        QVERIFY(!copyThumbToDownloadFolder(QStringLiteral("u1_thumb"), destination));
        QCOMPARE(watch.reports().size(), 1);
        QVERIFY(watch.reports().last()[QStringLiteral("description")].toString().startsWith(
            QStringLiteral("ошибка при копировании миниатюры в tsy_files_downloaded: ")));

        // A missing thumbnail is reported with the full path that was tried.
        QVERIFY(!copyThumbToDownloadFolder(QStringLiteral("u1_none"), destination + QStringLiteral("2")));
        QCOMPARE(watch.reports().last()[QStringLiteral("description")].toString(),
                 QStringLiteral("миниатюра не найдена по пути ") + docsPath(folderThumbs + QStringLiteral("/u1_none")));

        writeFile(docsPath(QStringLiteral("victim")), "secret");
        // A climbing id is refused before any copy, so victim's contents never reach a destination
        // file.
        QVERIFY(!copyThumbToDownloadFolder(QStringLiteral("../victim"), destination + QStringLiteral("3")));
        QVERIFY(!QFile::exists(destination + QStringLiteral("3")));
    }

    void thumbUriPrefersAStagedCopyThatExists()
    {
        createFolderIfNotExists(folderFilesTemp);
        createFolderIfNotExists(folderThumbs);
        const QString staged = stagedFilePath(QStringLiteral("u1_abc"), QStringLiteral("Photo.JPG"));
        // For example, "Photo.JPG" with id u1_abc gives u1_abc.jpg in the temp folder: the
        // extension is lower-cased.
        QCOMPARE(staged, docsPath(folderFilesTemp + QStringLiteral("/u1_abc.jpg")));
        const QString thumb = docsPath(folderThumbs + QStringLiteral("/u1_abc"));

        writeFile(staged);
        writeFile(thumb);
        // The order of preference is: the staged copy if it exists, then the thumbnail, then the
        // default image resource, and otherwise nullopt.
        QCOMPARE(getThumbUri(QStringLiteral("u1_abc"), QStringLiteral("Photo.JPG"), staged),
                 std::optional<QUrl>(QUrl::fromLocalFile(staged)));
        // Uploaded: the staged copy is gone but fileTmpPath is kept.
        QFile::remove(staged);
        QCOMPARE(getThumbUri(QStringLiteral("u1_abc"), QStringLiteral("Photo.JPG"), staged),
                 std::optional<QUrl>(QUrl::fromLocalFile(thumb)));
        // The file name does not matter.
        QCOMPARE(getThumbUri(QStringLiteral("u1_abc"), QStringLiteral("other.bmp"), QString()),
                 std::optional<QUrl>(QUrl::fromLocalFile(thumb)));
        // Neither a staged copy nor a thumbnail, and no default image resource.
        QFile::remove(thumb);
        QCOMPARE(getThumbUri(QStringLiteral("u1_abc"), QStringLiteral("Photo.JPG"), staged), std::nullopt);
        // A fileId that would leave the thumbnail folder is never looked up.
        writeFile(docsPath(QStringLiteral("victim")));
        ReportWatch watch;
        // (A name of its own: every unsafe name is reported once per process.)
        QCOMPARE(getThumbUri(QStringLiteral("../victim/./thumb"), QString(), QString()), std::nullopt);
        QCOMPARE(watch.reports().size(), 1);
    }

    void thumbUriFallsBackToTheDefaultImage()
    {
        // Registers a resource under defaultImageResource for this test only. If that cannot be
        // done, the test is skipped.
        const QString skip = tsy::test::registerTestResources({{defaultImageResource, QByteArray("\x89PNG")}});
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QCOMPARE(getThumbUri(QStringLiteral("u1_none"), QStringLiteral("a.png"), QString()),
                 std::optional<QUrl>(QUrl(QStringLiteral("qrc:/images/ic_default_img.png"))));
    }

    // The extension is the text after the last dot of the last path segment, lower-cased. It is
    // empty when there is no dot, when the dot is last, or when a slash follows the dot.
    void pathExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("image");
        QTest::newRow("two dots") << "Report.final.PDF"
                                  << "pdf" << false;
        QTest::newRow("none") << "README"
                              << "" << false;
        QTest::newRow("trailing dot") << "a."
                                      << "" << false;
        QTest::newRow("last one wins") << "image.jpeg.zip"
                                       << "zip" << false;
        QTest::newRow("leading dot") << ".png"
                                     << "png" << true; // agrees with "ends with .png"
        QTest::newRow("upper case image") << "Photo.JPG"
                                          << "jpg" << true;
        QTest::newRow("jpeg") << "x.jpeg"
                              << "jpeg" << true;
        QTest::newRow("bmp") << "x.Bmp"
                             << "bmp" << true;
        QTest::newRow("png") << "shot.png"
                             << "png" << true;
        QTest::newRow("not an image") << "anim.gif"
                                      << "gif" << false;
        QTest::newRow("bare word") << "png"
                                   << "" << false;
        QTest::newRow("dot in a folder") << "dir.png/file"
                                         << "" << false;
        QTest::newRow("trailing slash") << "x.png/"
                                        << "" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }

    void pathExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(bool, image);
        QCOMPARE(lowercasedPathExtension(name), extension);
        QCOMPARE(isImageFileName(name), image);
        // stagedFileName adds "." and the extension only when the extension is non-empty. For
        // example, "Photo.JPG" gives "u1_id.jpg", and "README" gives "u1_id".
        QCOMPARE(stagedFileName(QStringLiteral("u1_id"), name),
                 extension.isEmpty() ? QStringLiteral("u1_id") : QStringLiteral("u1_id.") + extension);
    }

    void imageExtensionsAreTheFixedList()
    {
        QCOMPARE(
            QStringList(imageExtensions.begin(), imageExtensions.end()),
            (QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp")}));
        // The comparison is case-sensitive, so callers must pass the lower-cased extension.
        QVERIFY(!isImageExtension(QStringLiteral("PNG"))); // compared with the lower-cased extension
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("id") << "u1_AbCdEfGhIj" << true;
        QTest::newRow("dots inside") << "..a..b.." << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) << false;
    }

    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafeFileName(name), safe);
        ReportWatch watch;
        // workFilePath returns an empty path for any unsafe name. At most one report follows,
        // because each name is reported once per process.
        QCOMPARE(workFilePath(folderThumbs, name, QStringLiteral("test")).isEmpty(), !safe);
        if (safe)
            QCOMPARE(watch.reports().size(), 0);
        else // the earlier tests may have met the name already (see unsafeNameIsReportedOnce)
            QVERIFY(watch.reports().size() <= 1);
    }

    // However often an unsafe name is met, and wherever, it is reported once.
    void unsafeNameIsReportedOnce()
    {
        const QString name = QStringLiteral("../reported-once");
        ReportWatch watch;
        // Three passes through two different call sites still produce one report. The memory of
        // reported names is shared across callers.
        for (int pass = 0; pass < 3; ++pass) {
            QVERIFY(!checkSafeFileName(name, QStringLiteral("first place: 1")));
            QVERIFY(workFilePath(folderThumbs, name, QStringLiteral("second place: 2")).isEmpty());
        }
        QCOMPARE(watch.reports().size(), 1);
        QVERIFY(watch.reports().first()[QStringLiteral("description")].toString().contains(name));
        // Another unsafe name is its own report.
        QVERIFY(!checkSafeFileName(name + QStringLiteral("/b"), QStringLiteral("first place: 1")));
        QCOMPARE(watch.reports().size(), 2);
    }

    // Whatever the service names a file, the name stays a plain, visible
    // file inside the folder it is joined to.
    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        const QString x996 = QString(996, QLatin1Char('x'));
        const QString zh500 = QString(500, QChar(0x436)); // 1,000 bytes of "ж"
        QString emoji250;
        for (int i = 0; i < 250; ++i)
            emoji250 += QStringLiteral("\U0001F600"); // 1,000 bytes, surrogate pairs
        QTest::newRow("plain") << QStringLiteral("Фото 1.JPG") << QStringLiteral("Фото 1.JPG");
        QTest::newRow("dot dot") << ".." << "_..";
        QTest::newRow("dot") << "." << "_.";
        QTest::newRow("climbs to autostart") << "../.config/autostart/evil.desktop"
                                             << "_.._.config_autostart_evil.desktop";
        QTest::newRow("climbs to profile") << "../.profile" << "_.._.profile";
        QTest::newRow("absolute") << "/etc/passwd" << "_etc_passwd";
        QTest::newRow("backslash") << "..\\..\\boot.ini" << "_.._.._boot.ini";
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b.png") << "a_b.png";
        // \n, \t, ESC, DEL and U+0085 each become "_", while the visible "[31m" stays.
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x1b[31m\x7f") + QChar(0x85) + QStringLiteral(".txt")
                                            << "a_b_c_[31m__.txt";
        QTest::newRow("leading dot") << ".bashrc" << "_.bashrc";
        QTest::newRow("leading dot keeps the extension") << ".png" << "_.png";
        QTest::newRow("dots inside") << "a..b..c" << "a..b..c";
        QTest::newRow("empty") << "" << "file";
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral(".txt")
                                        << QStringLiteral("a") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".txt");
        // 196 x's plus ".pdf" is 200 bytes: the cut falls before the extension, and the extension
        // is kept.
        QTest::newRow("1,000 bytes keep the extension") << x996 + ".pdf" << QString(196, QLatin1Char('x')) + ".pdf";
        QTest::newRow("1,000 bytes of two-byte characters") << zh500 + ".png" << QString(98, QChar(0x436)) + ".png";
        QTest::newRow("1,000 bytes of emoji") << emoji250 << emoji250.first(100); // 50 whole pairs
        // When the extension is the long part, "a." is kept and the extension itself is cut to 198
        // bytes, for 200 in all.
        QTest::newRow("1,000 bytes of extension") << "a." + QString(998, QLatin1Char('b'))
                                                  << "a." + QString(198, QLatin1Char('b'));
    }

    // Beyond the expected text, the result must pass isSafeFileName, fit maxSafeFileNameBytes and
    // come back unchanged from a second safeFileName call.
    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        const QString made = safeFileName(name);
        QCOMPARE(made, safe);
        QVERIFY(isSafeFileName(made));
        QVERIFY(made.toUtf8().size() <= maxSafeFileNameBytes);
        QCOMPARE(safeFileName(made), made); // a safe name stays as it is

        // On disk: one new visible file directly inside the folder.
        const QString folder = docsPath(folderFilesDownloaded);
        QVERIFY(QDir().mkpath(folder));
        const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        // The Documents listing is taken before the write, to prove the new file created nothing
        // above the folder.
        const QStringList aboveBefore = QDir(docs()).entryList(everything);
        QFile file(folder + QLatin1Char('/') + made);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        file.close();
        const QFileInfoList entries = QDir(folder).entryInfoList(everything);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().fileName(), made);
        QVERIFY(!entries.first().isHidden());
        QCOMPARE(QDir(docs()).entryList(everything), aboveBefore);
    }

    void subdirectories()
    {
        const QString folder = docsPath(folderFilesDownloaded);
        writeFile(folder + QStringLiteral("/one.png"));
        writeFile(folder + QStringLiteral("/two.pdf"));
        QDir().mkpath(folder + QStringLiteral("/u1_file"));
        QDir().mkpath(folder + QStringLiteral("/.hidden_dir"));
        QString error;
        // Only visible subfolders come back, as full paths. Files and the hidden folder are left
        // out.
        QCOMPARE(subdirectoriesOfFolder(folder, &error), QStringList{folder + QStringLiteral("/u1_file")});
        QCOMPARE(error, QString());
        // A missing folder gives an empty list and sets no error.
        QCOMPARE(subdirectoriesOfFolder(docsPath(QStringLiteral("missing")), &error), QStringList());
        QCOMPARE(error, QString());
        QCOMPARE(subdirectoriesOfFolder(folder + QStringLiteral("/one.png"), &error), QStringList());
    }

    void fileSizes()
    {
        const QString file = docsPath(folderFilesTemp + QStringLiteral("/sized"));
        writeFile(file, QByteArray(1234, 'x'));
        // getFileSize, getFileSizeNumber and fileAttributesOfUrl must agree on 1234 bytes.
        QCOMPARE(getFileSize(file), quint64(1234));
        QCOMPARE(getFileSizeNumber(file), quint64(1234));
        QCOMPARE(fileAttributesOfUrl(file)->size, quint64(1234));

        LogCapture log;
        // nullopt gives 0 and logs nothing at all.
        QCOMPARE(getFileSizeNumber(std::nullopt), quint64(0));
        QVERIFY(log.lines().isEmpty());
        // For a missing file, getFileSize logs one debug line while getFileSizeNumber logs one
        // critical line. Both return 0.
        QCOMPARE(getFileSize(file + QStringLiteral(".missing")), quint64(0));
        QCOMPARE(log.messages(QtDebugMsg).size(), 1);
        QVERIFY(log.messages(QtDebugMsg).first().startsWith(QStringLiteral("FileAttribute error: ")));
        QCOMPARE(getFileSizeNumber(file + QStringLiteral(".missing")), quint64(0));
        QCOMPARE(log.messages(QtCriticalMsg).size(), 1);
        QVERIFY(log.messages(QtCriticalMsg).first().startsWith(QStringLiteral("Error: ")));
    }
};

TSY_TEST_MAIN(TestWorkFolders)
#include "tst_workfolders.moc"
