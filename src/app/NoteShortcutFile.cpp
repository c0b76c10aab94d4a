/*
 * Writes the plist of a note shortcut and reads note links back from files and program arguments.
 * noteUrlsInArguments keeps "tsy:" arguments and sends shortcut paths to noteUrlInShortcutFile,
 * which reads only regular files of at most 64 KiB. noteUrlInShortcutDocument then keeps only a
 * "tsy:" URL entry whose note id parses.
 */
#include "NoteShortcutFile.h"

#include "NoteUrl.h"
#include "platform/Log.h"

#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsy
{

namespace
{
// 64 KiB; one byte more is read so that a longer file shows as longer.
constexpr qint64 maxShortcutBytes = 64 * 1024;

bool isShortcutPath(const QString &path)
{
    return path.endsWith(QLatin1Char('.') + QLatin1String(noteShortcutExtension), Qt::CaseInsensitive);
}

// The text of the <string> that follows <key>URL</key> in the top <dict>.
std::optional<QString> urlEntry(QXmlStreamReader &xml)
{
    // The root must be plist and its first child dict; anything else gives nothing.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return std::nullopt;
    bool urlKey = false;
    // urlKey holds whether the last key was "URL": in
    // <key>Name</key><string>x</string><key>URL</key><string>y</string>, x is skipped and y
    // returned; a non-string after the URL key gives nothing.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            urlKey = xml.readElementText() == QLatin1String("URL");
            continue;
        }
        if (urlKey) {
            if (xml.name() != QLatin1String("string"))
                return std::nullopt;
            return xml.readElementText();
        }
        xml.skipCurrentElement();
    }
    return std::nullopt;
}
} // namespace

std::optional<QByteArray> noteShortcutDocument(const QString &postId)
{
    if (!isPostIdForm(postId))
        return std::nullopt;
    // The link is escaped so that &, < and > in it cannot break the XML.
    const QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
        QStringLiteral("<plist version=\"1.0\">"),
        QStringLiteral("<dict>"),
        QStringLiteral("    <key>URL</key>"),
        QStringLiteral("    <string>") + noteUrlForPostId(postId).toHtmlEscaped() + QStringLiteral("</string>"),
        QStringLiteral("</dict>"),
        QStringLiteral("</plist>"),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

std::optional<QString> noteUrlInShortcutDocument(const QByteArray &document)
{
    QXmlStreamReader xml(document);
    const std::optional<QString> url = urlEntry(xml);
    if (!url || xml.hasError())
        return std::nullopt;
    const std::optional<QString> postId = postIdFromNoteUrl(*url);
    // What comes back is rebuilt from the id, not the file's own spelling of the link.
    if (!postId || !url->startsWith(QLatin1String("tsy:"), Qt::CaseInsensitive))
        return std::nullopt;
    return noteUrlForPostId(*postId);
}

std::optional<QString> noteUrlInShortcutFile(const QString &path)
{
    // Opened without waiting and checked before reading: a FIFO or a device
    // named like a shortcut would otherwise block the start for good.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcMain, "cannot read the note shortcut %s: %s", qUtf8Printable(path), std::strerror(errno));
        return std::nullopt;
    }
    struct stat status {
    };
    // fstat checks the opened descriptor, so the file judged regular is the one that is read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        qCWarning(lcMain, "note shortcut refused: %s is not a regular file", qUtf8Printable(path));
        return std::nullopt;
    }
    QFile file;
    // On success QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray bytes = file.read(maxShortcutBytes + 1);
    // 65,537 bytes read means more than the cap: refused without a log line.
    if (bytes.size() > maxShortcutBytes)
        return std::nullopt;
    const std::optional<QString> url = noteUrlInShortcutDocument(bytes);
    if (!url)
        qCWarning(lcMain, "%s holds no note link", qUtf8Printable(path));
    return url;
}

QStringList noteUrlsInArguments(const QStringList &arguments)
{
    QStringList urls;
    for (const QString &argument : arguments) {
        // tsy: arguments are passed on as they are; they are not parsed here.
        if (argument.startsWith(QLatin1String("tsy:"), Qt::CaseInsensitive)) {
            urls << argument;
            continue;
        }
        const QString path =
            argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(argument).toLocalFile() : argument;
        if (!path.isEmpty() && isShortcutPath(path))
            if (const std::optional<QString> url = noteUrlInShortcutFile(path))
                urls << *url;
    }
    return urls;
}

} // namespace tsy
