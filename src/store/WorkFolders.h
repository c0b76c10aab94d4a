#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <optional>

namespace tsy
{

// The app's private "Documents" folder: QStandardPaths::AppDataLocation,
// looked up at each call and never created here. Empty when it cannot be found.
QString documentsFolder();

// The four work folders directly under the Documents folder.
inline const QString folderFilesTemp = QStringLiteral("tsy_files_temp");             // staged attachments
inline const QString folderThumbs = QStringLiteral("tsy_thumbs");                    // thumbnails, by fileId
inline const QString folderAvas = QStringLiteral("tsy_avas");                        // author avatars
inline const QString folderFilesDownloaded = QStringLiteral("tsy_files_downloaded"); // viewer copies
// In the order start-up creates them.
inline const std::array<QString, 4> workFolders = {folderFilesTemp, folderThumbs, folderAvas, folderFilesDownloaded};

// The one check every file operation applies to a name that came from the
// store or the service before joining it into a path: not empty, not "." or
// "..", no "/" and no NUL character.
bool isSafeFileName(const QString &name);
// isSafeFileName(), and when the name is unsafe, a non-fatal report naming
// the operation (`where`, "<signature>: <line>", see TSY_CONTEXT), so the
// caller can skip the file.
bool checkSafeFileName(const QString &name, const QString &where);

// Documents/<folder>/<file>, or "" (reported) when either name is unsafe or
// the Documents folder cannot be found. Nothing is created.
QString workFilePath(const QString &folderName, const QString &fileName, const QString &where);

// The path extension of `path` read as a file path, in lower case: the text
// after the last "." of the last path component, "" when there is none.
// "Report.final.PDF" -> "pdf", "README" -> "", "a." -> "", "image.jpeg.zip" ->
// "zip", ".png" -> "png" (so that the extension test and the "name ends with
// .png" test agree), "x.png/" -> "" (the last component is empty).
QString lowercasedPathExtension(const QString &path);

// Staged name of an attachment: fileId, plus "." and the lower-cased path
// extension of fileName when it has one ("photo.JPG" -> "<fileId>.jpg").
QString stagedFileName(const QString &fileId, const QString &fileName);
// Full path of the staged copy in "tsy_files_temp" (a row's fileTmpPath);
// "" (reported) when the staged name is unsafe or there is no Documents folder.
QString stagedFilePath(const QString &fileId, const QString &fileName);

// The image extensions of the whole system, in this order.
inline const std::array<QString, 4> imageExtensions = {QStringLiteral("png"), QStringLiteral("jpg"),
                                                       QStringLiteral("jpeg"), QStringLiteral("bmp")};
// True when the lower-cased extension is one of imageExtensions.
bool isImageExtension(const QString &lowercasedExtension);
// True when the file name's lower-cased path extension is an image extension.
bool isImageFileName(const QString &fileName);

// Makes Documents/<folderName> a private directory (mode 0700, see
// makePrivateFolder) excluded from backups. An existing directory is only
// made private; a plain file in the way is removed first.
void createFolderIfNotExists(const QString &folderName);
// Makes the Documents folder and the work folders that exist private to the
// user (mode 0700); run at start, it tightens folders made open by an older
// version.
void makeDataFoldersPrivate();
// Removes every entry of Documents/<folderName> (the folder itself stays).
void clearDocumentsSubfolder(const QString &folderName);
// Removes Documents/<folderName>/<fileName>; a missing file is reported.
void deleteFileFromDocumentsFolder(const QString &folderName, const QString &fileName);
// Removes the item at a full path when there is one; silent when there is not.
void deleteFileIfExists(const QString &path);
// Copies Documents/tsy_thumbs/<thumbName> to destinationPath, never replacing
// an existing file. True when copied.
bool copyThumbToDownloadFolder(const QString &thumbName, const QString &destinationPath);
// The picture shown for an attachment: its staged copy when a file is there,
// else its stored thumbnail, else the default image resource (nothing when
// that resource is missing). fileName does not change the result.
std::optional<QUrl> getThumbUri(const QString &fileId, const QString &fileName, const QString &fileTmpPath);

// The default picture of an attachment, a Qt resource.
inline const QString defaultImageResource = QStringLiteral(":/images/ic_default_img.png");

struct FileAttributes {
    quint64 size = 0;
    bool isDirectory = false;
};
// The attributes of the item at a path; nothing (debug line) when it cannot be read.
std::optional<FileAttributes> fileAttributesOfUrl(const QString &path);
// The byte count of the file at a path; 0 when it cannot be read.
quint64 getFileSize(const QString &path);
// As getFileSize, for an optional path; a failure writes an error-level line.
quint64 getFileSizeNumber(const std::optional<QString> &path);

// The full paths of the sub-directories of a directory (hidden entries
// skipped, plain files never listed). A path that is not a directory gives
// an empty list; a listing failure sets *error and gives an empty list.
QStringList subdirectoriesOfFolder(const QString &directoryPath, QString *error = nullptr);

} // namespace tsy
