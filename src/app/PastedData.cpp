#include "PastedData.h"

#include "platform/LocalPath.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace tsy
{

namespace
{

const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// A file manager's copy or cut: "copy" or "cut", then one address a line.
QList<QUrl> copiedFilesOf(const QMimeData &data)
{
    if (!data.hasFormat(gnomeCopiedFiles))
        return {};
    QList<QByteArray> lines = data.data(gnomeCopiedFiles).split('\n');
    if (!lines.isEmpty())
        lines.removeFirst();
    QList<QUrl> urls;
    for (QByteArray line : lines) {
        line = line.trimmed();
        while (line.endsWith('\0'))
            line.chop(1);
        // (a line that names no scheme is no address: not counted as a file)
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isValid() && !url.scheme().isEmpty())
            urls << url;
    }
    return urls;
}

bool hasLocalFile(const QList<QUrl> &urls)
{
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

// The addresses the data offers as files: the URI list when it names a
// local file, else a file manager's copy.
QList<QUrl> fileUrlsOf(const QMimeData &data)
{
    const QList<QUrl> listed = data.hasUrls() ? data.urls() : QList<QUrl>();
    if (hasLocalFile(listed))
        return listed;
    const QList<QUrl> copied = copiedFilesOf(data);
    return copied.isEmpty() ? listed : copied;
}

} // namespace

QStringList localFilesOf(const QMimeData *data, int *others)
{
    QStringList files;
    int notLocal = 0;
    if (data) {
        for (const QUrl &url : fileUrlsOf(*data)) {
            if (url.isLocalFile())
                files << localPathOfUrl(url); // a name that is not UTF-8 keeps its bytes
            else
                ++notLocal;
        }
    }
    if (others)
        *others = notLocal;
    return files;
}

PastedKind pastedKindOf(const QMimeData *data)
{
    if (!data)
        return PastedKind::text;
    if ((data->hasUrls() && hasLocalFile(data->urls())) || !copiedFilesOf(*data).isEmpty())
        return PastedKind::files;
    if (data->hasText() || !data->hasImage())
        return PastedKind::text;
    return PastedKind::picture;
}

bool clipboardHasAttachment(const QMimeData *data)
{
    return data && (pastedKindOf(data) == PastedKind::files || data->hasImage());
}

} // namespace tsy
