/*
 * Checks an upload body against one fixed multipart/form-data framing and splits it into file
 * name, MIME type and file bytes. A cursor `at` moves forward through the opening boundary, the
 * Content-Disposition line, the Content-Type line and the blank line. The file bytes are then cut
 * out in front of the closing boundary. Every mismatch returns false through fail, which fills
 * reason only when the caller passed one.
 */
#include "Multipart.h"

namespace tsy::testservice
{

namespace
{
// Lets each check fail in one statement; reason may be null, and then only false comes back.
bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}
} // namespace

bool parseUpload(const QByteArray &contentType, const QByteArray &body, UploadPart &part, QString *reason)
{
    static const QByteArray typePrefix = "multipart/form-data; boundary=";
    if (!contentType.startsWith(typePrefix))
        return fail(reason, QStringLiteral("Content-Type is not \"multipart/form-data; boundary=...\""));
    // The boundary is everything after the prefix, with no quotes or further parameters stripped:
    // "...boundary=abc; x=1" gives the boundary "abc; x=1".
    const QByteArray boundary = contentType.mid(typePrefix.size());
    if (boundary.isEmpty())
        return fail(reason, QStringLiteral("empty boundary"));

    const QByteArray opening = "\r\n--" + boundary + "\r\n";
    if (!body.startsWith(opening))
        return fail(reason, QStringLiteral("the body does not start with CR LF, \"--\", the boundary, CR LF"));
    qsizetype at = opening.size();

    static const QByteArray disposition = "Content-Disposition: form-data; name=\"file\"; filename=\"";
    if (body.mid(at, disposition.size()) != disposition)
        return fail(reason, QStringLiteral("no Content-Disposition line of the form-data part \"file\""));
    at += disposition.size();
    // The file name is written unescaped, so it ends at the last quote before the line's end.
    const qsizetype lineEnd = body.indexOf("\"\r\nContent-Type: ", at);
    if (lineEnd < 0)
        return fail(reason, QStringLiteral("the Content-Disposition line is not followed by Content-Type"));
    part.fileName = QString::fromUtf8(body.mid(at, lineEnd - at));
    // sizeof counts the literal's terminating NUL, hence the -1; at now points at the first byte
    // of the MIME type.
    at = lineEnd + qsizetype(sizeof("\"\r\nContent-Type: ") - 1);

    const qsizetype typeEnd = body.indexOf("\r\n\r\n", at);
    if (typeEnd < 0)
        return fail(reason, QStringLiteral("the part's Content-Type is not followed by an empty line"));
    part.mimeType = body.mid(at, typeEnd - at);
    // A CR LF inside the MIME range means another header line came between Content-Type and the
    // blank line.
    if (part.mimeType.isEmpty() || part.mimeType.contains("\r\n"))
        return fail(reason, QStringLiteral("the part has a bad Content-Type or more header lines"));
    at = typeEnd + 4;

    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    // The second test keeps the closing boundary from overlapping the headers; for an empty file,
    // body.size() - closing.size() equals at and bytes comes out empty.
    if (!body.endsWith(closing) || body.size() - closing.size() < at)
        return fail(reason, QStringLiteral("the body does not end with CR LF, \"--\", the boundary, \"--\", CR LF"));
    part.bytes = body.mid(at, body.size() - closing.size() - at);
    return true;
}

} // namespace tsy::testservice
