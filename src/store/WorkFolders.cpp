/*
 * Builds, checks and works on paths under the Documents folder: it creates and tightens the work
 * folders, clears and deletes entries, finds a thumbnail to show, reads sizes and lists
 * sub-directories. A name from outside goes through checkSafeFileName before it is joined into a
 * path, and an unsafe name makes the operation stop. Qt strings cross into std::filesystem through
 * toPath and fromPath. The std::filesystem calls here are given an error_code, so failures come
 * back as values. Failures are then turned into text by describe or shortDescription and reported,
 * not thrown.
 */
#include "WorkFolders.h"

#include "Errors.h"
#include "ReportOnce.h"
#include "platform/Log.h"
#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/xattr.h>
#include <system_error>

namespace fs = std::filesystem;

namespace tsy
{

namespace
{

// Uses QFile::encodeName so the bytes match what Qt's own file calls use for the same name;
// fromPath undoes it with decodeName.
fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The full text form of a failed file operation: what failed, where and why.
QString describe(const std::error_code &ec, const QString &operation, const QString &path)
{
    // Gives text such as `list "<folder>" failed: <message> (generic <number>)`; the category name
    // and the number tell generic and system errors apart in a report.
    return QStringLiteral("%1 \"%2\" failed: %3 (%4 %5)")
        .arg(operation, path, QString::fromLocal8Bit(ec.message()), QString::fromLatin1(ec.category().name()),
             QString::number(ec.value()));
}

// The short description of a failed file operation, as a report's error text.
QString shortDescription(const std::error_code &ec, const QString &path)
{
    // Only the message and the path, without the operation or the category, as error text for
    // reportError with a context.
    return QString::fromLocal8Bit(ec.message()) + QStringLiteral(": ") + path;
}

std::error_code lastErrno()
{
    // Reads errno as it is at the call, so it must come right after the failed call, with nothing
    // in between that could change errno.
    return std::error_code(errno, std::generic_category());
}

// Used when documentsFolder() is empty, so that case reads like a missing path.
const std::error_code noDocumentsFolder = std::make_error_code(std::errc::no_such_file_or_directory);

// A name rendered for a log line: control characters (NUL and line breaks
// included) are escaped so a hostile name cannot forge or cut log lines.
QString printable(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        // Escaped as two lowercase hex digits: a newline becomes "\x0a" and DEL becomes "\x7f".
        // Characters at 0x80 and above are kept as they are.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Removes whatever is at `path` (a file, a symlink, or a directory with its
// contents). A missing item is a failure, as for any other removal.
std::error_code removeItem(const fs::path &path)
{
    std::error_code ec;
    // symlink_status looks at a symlink itself, so a dangling link still counts as present, and
    // remove_all removes the link rather than its target.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec)
        return ec;
    // remove_all succeeds on a missing path, so the missing case is turned into an error here.
    if (!fs::exists(status))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    fs::remove_all(path, ec);
    return ec;
}

// Removes every entry of a folder, listed first and removed in listing
// order; the first failure is handed to `fail` and stops the removal.
bool removeEntries(const QString &folder, const std::function<void(const QString &)> &fail)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    // The whole listing is gathered before anything is removed, because removing entries during a
    // directory_iterator walk leaves it unspecified which entries the walk still visits. The
    // condition checks ec first, so an increment failure ends the loop and is reported below.
    for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) {
        fail(describe(ec, QStringLiteral("list"), folder));
        return false;
    }
    // An entry that disappears between the listing and its removal fails in removeItem and stops
    // the loop; the entries after it stay.
    for (const fs::path &entry : entries) {
        if (const std::error_code removal = removeItem(entry)) {
            fail(describe(removal, QStringLiteral("remove"), fromPath(entry)));
            return false;
        }
    }
    return true;
}

bool itemExists(const QString &path)
{
    std::error_code ec;
    // A status that cannot be read counts as absent, and a dangling symlink counts as present.
    return fs::exists(fs::symlink_status(toPath(path), ec));
}

} // namespace

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool isSafeFileName(const QString &name)
{
    // Only the exact names "." and ".." are refused, so "..a" or "a.." pass. "a/b" fails, and so
    // does any name that holds a NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool checkSafeFileName(const QString &name, const QString &where)
{
    if (isSafeFileName(name))
        return true;
    // Once per process: a row that is synced and drawn again and again must
    // not report again each time.
    if (!firstReportOf(QStringLiteral("unsafe file name: ") + name))
        return false;
    // The report shows the name escaped by printable(), while the once-per-process key above uses
    // the raw name. Each distinct unsafe name is therefore reported once, and later calls with it
    // return false silently.
    reportError(AppErrors::crashlyticsError(QStringLiteral("unsafe file name skipped: \"") + printable(name) +
                                            QStringLiteral("\". ") + where));
    return false;
}

QString workFilePath(const QString &folderName, const QString &fileName, const QString &where)
{
    // Both names are checked before the Documents folder is looked up, so an unsafe name is
    // reported as unsafe even when there is no Documents folder.
    if (!checkSafeFileName(folderName, where) || !checkSafeFileName(fileName, where))
        return {};
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("Documents folder not found. ") + where));
        return {};
    }
    return documents + QLatin1Char('/') + folderName + QLatin1Char('/') + fileName;
}

QString lowercasedPathExtension(const QString &path)
{
    // lastIndexOf gives -1 when there is no "/", and +1 then takes the whole path. For
    // "dir.v2/README" the last component is "README", which has no dot, so the result is "" even
    // though the folder name has one.
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == last.size() - 1)
        return {};
    return last.mid(dot + 1).toLower();
}

QString stagedFileName(const QString &fileId, const QString &fileName)
{
    const QString extension = lowercasedPathExtension(fileName);
    // "photo" with no extension gives the bare fileId. "scan.TIFF" gives "<fileId>.tiff", whatever
    // the image list holds.
    return extension.isEmpty() ? fileId : fileId + QLatin1Char('.') + extension;
}

QString stagedFilePath(const QString &fileId, const QString &fileName)
{
    // The fileId is checked as part of the staged name, so a fileId containing "/" makes the
    // result "".
    return workFilePath(folderFilesTemp, stagedFileName(fileId, fileName), TSY_CONTEXT("stagedFilePath(_:_:)"));
}

bool isImageExtension(const QString &lowercasedExtension)
{
    // The comparison is exact, so "PNG" gives false; callers pass text that is already lowercase,
    // as isImageFileName does.
    for (const QString &image : imageExtensions)
        if (lowercasedExtension == image)
            return true;
    return false;
}

bool isImageFileName(const QString &fileName)
{
    return isImageExtension(lowercasedPathExtension(fileName));
}

void createFolderIfNotExists(const QString &folderName)
{
    if (!checkSafeFileName(folderName, TSY_CONTEXT("createFolderIfNotExists(folderName:)")))
        return;
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        reportError(shortDescription(noDocumentsFolder, QStringLiteral("Documents")),
                    TSY_CONTEXT("createFolderIfNotExists(folderName:)"));
        return;
    }
    const QString folder = documents + QLatin1Char('/') + folderName;
    const fs::path folderPath = toPath(folder);

    std::error_code ec;
    // fs::status follows symlinks, so a symlink to a directory counts as the folder and is only
    // made private. A status that cannot be read counts as no directory.
    if (fs::is_directory(fs::status(folderPath, ec))) {
        makePrivateFolder(folder); // one made by an older version may be open to others
        return;
    }
    // Anything else found under the name (a file, a dangling link, or a link to a file) is removed
    // first, and a link is removed without its target.
    if (fs::exists(fs::symlink_status(folderPath, ec))) {
        if (const std::error_code removal = removeItem(folderPath)) {
            reportError(shortDescription(removal, folder), TSY_CONTEXT("createFolderIfNotExists(folderName:)"));
            return;
        }
    }
    // errno is read straight after the failed call, with no other call between them.
    if (!makePrivateFolder(folder)) {
        reportError(shortDescription(lastErrno(), folder), TSY_CONTEXT("createFolderIfNotExists(folderName:)"));
        return;
    }
    // Backup tools that follow the freedesktop convention skip items carrying this attribute.
    static const char backupAttribute[] = "user.xdg.robots.backup";
    // The attribute is set only on a folder made just now; the existing-directory case returned
    // above. The value is the four bytes "true" with no NUL, and flags 0 create or replace the
    // attribute. A failure is reported, but the folder stays.
    if (::setxattr(folderPath.c_str(), backupAttribute, "true", 4, 0) != 0) {
        reportError(shortDescription(lastErrno(), folder), TSY_CONTEXT("createFolderIfNotExists(folderName:)"));
    }
}

void makeDataFoldersPrivate()
{
    const QString documents = documentsFolder();
    if (documents.isEmpty())
        return;
    // The Documents folder is tightened first. Work folders that are missing are not created, and
    // the results of makePrivateFolder are not checked.
    makePrivateFolder(documents);
    for (const QString &folder : workFolders) {
        const QString path = documents + QLatin1Char('/') + folder;
        // isDir follows symlinks, so a symlink to a directory is tightened through the link.
        if (QFileInfo(path).isDir())
            makePrivateFolder(path);
    }
}

void clearDocumentsSubfolder(const QString &folderName)
{
    auto fail = [](const QString &fullError) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("Could not clear temp folder: ") + fullError));
    };
    if (!checkSafeFileName(folderName, TSY_CONTEXT("clearDocumentsSubfolder(_:)")))
        return;
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        fail(describe(noDocumentsFolder, QStringLiteral("find Documents folder"), QString()));
        return;
    }
    // Only the first failure is reported, and the entries after it stay. A missing folder fails at
    // the listing and is reported. The debug line is written only when every entry was removed.
    if (removeEntries(documents + QLatin1Char('/') + folderName, fail))
        qCDebug(lcMain, "очистил папку: %s", qUtf8Printable(folderName));
}

void clearFolderContents(const QString &folderPath)
{
    // An empty path, or one that is not a directory, is skipped silently, unlike
    // clearDocumentsSubfolder, which reports a missing folder. The path is used as given, with no
    // name check.
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return;
    removeEntries(folderPath, [](const QString &fullError) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("Could not clear folder: ") + fullError));
    });
}

void deleteFileFromDocumentsFolder(const QString &folderName, const QString &fileName)
{
    // The log line escapes both names before they are checked, so unsafe names are logged in that
    // form too.
    qCDebug(lcMain, "удалим из %s: %s", qUtf8Printable(printable(folderName)), qUtf8Printable(printable(fileName)));
    const QString where = TSY_CONTEXT("deleteFileFromDocumentsFolder(_:_:)");
    if (!checkSafeFileName(folderName, where) || !checkSafeFileName(fileName, where))
        return;
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("ошибка при удалении файла ") + fileName +
                                                QStringLiteral(", ") +
                                                TSY_CONTEXT("deleteFileFromDocumentsFolder(_:_:)")));
        return;
    }
    const QString path = documents + QLatin1Char('/') + folderName + QLatin1Char('/') + fileName;
    // A directory at the path is removed with its contents, and a missing item is reported as a
    // failure.
    if (const std::error_code removal = removeItem(toPath(path))) {
        reportError(shortDescription(removal, path), TSY_CONTEXT("deleteFileFromDocumentsFolder(_:_:)"));
    }
}

void deleteFileIfExists(const QString &path)
{
    // A missing item is silent. One that disappears between this check and the removal is still
    // reported.
    if (path.isEmpty() || !itemExists(path))
        return;
    if (const std::error_code removal = removeItem(toPath(path))) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("не получилось удалить файл: ") +
                                                describe(removal, QStringLiteral("remove"), path) +
                                                QStringLiteral(" по пути ") + path));
    }
}

bool copyThumbToDownloadFolder(const QString &thumbName, const QString &destinationPath)
{
    // Only thumbName is checked; destinationPath is a full path used as given.
    if (!checkSafeFileName(thumbName, TSY_CONTEXT("copyThumbToDownloadFolderForMac(_:_:)")))
        return false;
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("ошибка создания пути к миниатюре ") + thumbName +
                                                QStringLiteral(", ") +
                                                TSY_CONTEXT("copyThumbToDownloadFolderForMac(_:_:)")));
        return false;
    }
    const QString source = documents + QLatin1Char('/') + folderThumbs + QLatin1Char('/') + thumbName;
    // A dangling link counts as present here and then makes the copy fail.
    if (!itemExists(source)) {
        reportError(AppErrors::crashlyticsError(QStringLiteral("миниатюра не найдена по пути ") + source));
        return false;
    }
    std::error_code ec;
    // copy_options::none: an existing destination makes the copy fail.
    fs::copy(toPath(source), toPath(destinationPath), fs::copy_options::none, ec);
    if (ec) {
        reportError(AppErrors::crashlyticsError(
            QStringLiteral("ошибка при копировании миниатюры в tsy_files_downloaded: ") +
            describe(ec, QStringLiteral("copy to"), destinationPath) + QStringLiteral(", ") +
            TSY_CONTEXT("copyThumbToDownloadFolderForMac(_:_:)") + QStringLiteral(" файл ") + thumbName));
        return false;
    }
    qCDebug(lcMain, "миниатюра скопирована в: %s", qUtf8Printable(QUrl::fromLocalFile(destinationPath).toString()));
    return true;
}

std::optional<QUrl> getThumbUri(const QString &fileId, const QString &fileName, const QString &fileTmpPath)
{
    Q_UNUSED(fileName);
    // The staged copy only while it is there: the upload deletes it and keeps fileTmpPath.
    if (!fileTmpPath.isEmpty() && QFileInfo(fileTmpPath).isFile())
        return QUrl::fromLocalFile(fileTmpPath);

    const QString documents = documentsFolder();
    // Without a Documents folder the result is nothing, and the default resource is not tried,
    // although it does not depend on that folder.
    if (documents.isEmpty()) {
        reportError(AppErrors::crashlyticsError(
            QStringLiteral("error thumb url: ") +
            describe(noDocumentsFolder, QStringLiteral("find Documents folder"), QString()) + QStringLiteral(", ") +
            TSY_CONTEXT("getThumbUri(_:_:_:)") + QStringLiteral(" картинка ") + fileId));
        return std::nullopt;
    }
    if (isSafeFileName(fileId)) {
        // The thumbnail is looked up under the bare fileId, with no extension.
        const QString thumb = documents + QLatin1Char('/') + folderThumbs + QLatin1Char('/') + fileId;
        if (itemExists(thumb))
            return QUrl::fromLocalFile(thumb);
    } else {
        // An unsafe fileId is only reported here, and the default image is still offered below.
        checkSafeFileName(fileId, TSY_CONTEXT("getThumbUri(_:_:_:)"));
    }
    if (QFile::exists(defaultImageResource))
        return QUrl(QStringLiteral("qrc") + defaultImageResource);
    return std::nullopt;
}

std::optional<FileAttributes> fileAttributesOfUrl(const QString &path)
{
    std::error_code ec;
    const fs::path p = toPath(path);
    // fs::status follows symlinks, so a link to a directory reports isDirectory, and a link to a
    // file reports the target's size.
    const fs::file_status status = fs::status(p, ec);
    FileAttributes attributes;
    if (!ec) {
        attributes.isDirectory = fs::is_directory(status);
        if (!attributes.isDirectory) {
            attributes.size = fs::file_size(p, ec);
            // A missing path fails here or in file_size; since it does not exist, its error is
            // kept and the result is nothing. A directory keeps the default size 0.
            if (ec && fs::exists(status) && !fs::is_regular_file(status)) {
                ec.clear(); // a device or a socket has attributes but no size
                attributes.size = 0;
            }
        }
    }
    if (ec) {
        qCDebug(lcMain, "FileAttribute error: %s", qUtf8Printable(describe(ec, QStringLiteral("stat"), path)));
        return std::nullopt;
    }
    return attributes;
}

quint64 getFileSize(const QString &path)
{
    const std::optional<FileAttributes> attributes = fileAttributesOfUrl(path);
    // An unreadable item, a directory and a device all give 0, so the result cannot tell an empty
    // file from a failure.
    return attributes ? attributes->size : 0;
}

quint64 getFileSizeNumber(const std::optional<QString> &path)
{
    if (!path)
        return 0;
    std::error_code ec;
    const fs::path p = toPath(*path);
    const fs::file_status status = fs::status(p, ec);
    if (ec) {
        qCCritical(lcMain, "Error: %s", qUtf8Printable(describe(ec, QStringLiteral("stat"), *path)));
        return 0;
    }
    // A directory or another non-regular item gives 0 without a log line; only read failures are
    // logged, at error level.
    if (!fs::is_regular_file(status))
        return 0;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        qCCritical(lcMain, "Error: %s", qUtf8Printable(describe(ec, QStringLiteral("stat"), *path)));
        return 0;
    }
    return size;
}

QStringList subdirectoriesOfFolder(const QString &directoryPath, QString *error)
{
    if (error)
        error->clear();
    QStringList directories;
    std::error_code ec;
    const fs::path folder = toPath(directoryPath);
    // A path that is not a directory, or whose status cannot be read, gives an empty list and
    // leaves *error empty.
    if (!fs::is_directory(fs::status(folder, ec)))
        return directories;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        // On POSIX, native() is a byte string, so any name starting with "." is skipped.
        if (entry.filename().native().starts_with('.'))
            continue;
        std::error_code statusError;
        // is_directory follows symlinks, so a link to a directory is listed. An entry whose status
        // cannot be read is skipped without a report.
        if (it->is_directory(statusError))
            directories.append(fromPath(entry));
    }
    // A listing failure partway through drops the entries already gathered.
    if (ec) {
        if (error)
            *error = describe(ec, QStringLiteral("list"), directoryPath);
        return {};
    }
    return directories;
}

} // namespace tsy
