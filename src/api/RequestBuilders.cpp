/*
 * Builds one request per service endpoint, sends it synchronously and returns the raw outcome. Two
 * templates cover the JSON POSTs: postJsonDecoding decodes the answer into a record on the long
 * time-out session, postJsonForText returns text on the session that waits for connectivity. The
 * upload is assembled by hand: a fresh boundary, a MIME type from the path extension, the file
 * read into memory, a multipart body built around it and Content-Length taken from that body.
 */
#include "RequestBuilders.h"

#include "platform/Log.h"
#include "store/ValidText.h"
#include "store/WorkFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>
#include <cstdio>

namespace tsy
{

namespace
{

template <class Response, class Request>
ApiOutcome<Response> postJsonDecoding(const QString &path, const Request &record,
                                      const std::optional<QString> &authorization)
{
    // No query items; setJsonBody writes the encoded record into this request in place before it
    // is sent.
    UrlRequest request = serviceRequest("POST", path, {}, authorization);
    if (auto failure = setJsonBody(request, record))
        return {std::nullopt, std::nullopt, std::move(failure)};
    return sendDecoding<Response>(sessionLongTimeout(), request, DecodeWhen::nonEmptyBody);
}

template <class Request>
TextOutcome postJsonForText(const QString &path, const Request &record, const std::optional<QString> &authorization)
{
    // Unlike postJsonDecoding, this uses the session that waits for connectivity and keeps the
    // answer as text, which is what the one-way notifications read.
    UrlRequest request = serviceRequest("POST", path, {}, authorization);
    if (auto failure = setJsonBody(request, record))
        return {std::nullopt, std::nullopt, std::move(failure)};
    return sendForText(sessionWaitingForConnectivity(), request);
}

} // namespace

TextOutcome sendInstallInitSynchronously(const ReqInstallInit &request)
{
    return postJsonForText(QStringLiteral("/api/install/init"), request, std::nullopt);
}

TextOutcome sendInstallAuthorizedSynchronously(const QString &authorization, const QString &installId, qint64 isNew)
{
    // There is no JSON body: both values travel as query items, and authorization is used as
    // given, so the caller builds the bearer value. Example: installId "abc" and isNew 0 give
    // "?id=abc&is_new=0".
    const UrlRequest request = serviceRequest(
        "POST", QStringLiteral("/api/install/authorized"),
        {{QStringLiteral("id"), installId}, {QStringLiteral("is_new"), QString::number(isNew)}}, authorization);
    return sendForText(sessionWaitingForConnectivity(), request);
}

TextOutcome requestTsRateAsked(const ReqRate &request, const QString &token)
{
    return postJsonForText(QStringLiteral("/api/set_ts_rate_asked"), request, bearer(token));
}

ApiOutcome<RespProfileData> requestProfile(const QString &token)
{
    return sendDecoding<RespProfileData>(sessionLongTimeout(),
                                         serviceRequest("GET", QStringLiteral("/api/get_profile"), {}, bearer(token)),
                                         DecodeWhen::anyBody);
}

ApiOutcome<RespUserSpace> requestUserSpace(const QString &token)
{
    return sendDecoding<RespUserSpace>(
        sessionLongTimeout(), serviceRequest("GET", QStringLiteral("/api/files/space_usage"), {}, bearer(token)),
        DecodeWhen::anyBody);
}

ApiOutcome<RespAuthEmailPreSignIn> requestAuthEmailPreSignIn(const ReqAuthEmailPreSignIn &request)
{
    return postJsonDecoding<RespAuthEmailPreSignIn>(QStringLiteral("/auth/email/pre-signin"), request, std::nullopt);
}

ApiOutcome<RespAuthEmailSignIn> requestAuthEmailSignIn(const ReqAuthEmailSignIn &request)
{
    return postJsonDecoding<RespAuthEmailSignIn>(QStringLiteral("/auth/email/signin"), request, std::nullopt);
}

ApiOutcome<RespAuthEmailSignIn> requestAuthEmailSetPassword(const ReqAuthEmailSetPassword &request)
{
    return postJsonDecoding<RespAuthEmailSignIn>(QStringLiteral("/auth/email/set-password"), request, std::nullopt);
}

ApiOutcome<RespAuthEmailRestorePasswordError>
requestAuthEmailRestorePassword(const ReqAuthEmailRestorePassword &request)
{
    return postJsonDecoding<RespAuthEmailRestorePasswordError>(QStringLiteral("/auth/email/restore-password"), request,
                                                               std::nullopt);
}

ApiOutcome<RespAuthSignIn> requestAuthGoogle(const ReqAuthGoogle &request)
{
    return postJsonDecoding<RespAuthSignIn>(QStringLiteral("/auth/gd_signin"), request, std::nullopt);
}

ApiOutcome<RespAuthEmailChangeEmailError> requestAuthEmailChangeEmail(const ReqAuthEmailChangeEmail &request,
                                                                      const QString &token)
{
    return postJsonDecoding<RespAuthEmailChangeEmailError>(QStringLiteral("/auth/email/change-email"), request,
                                                           bearer(token));
}

ApiOutcome<RespAuthEmailChangePasswordError> requestAuthEmailChangePassword(const ReqAuthEmailChangePassword &request,
                                                                            const QString &token)
{
    return postJsonDecoding<RespAuthEmailChangePasswordError>(QStringLiteral("/auth/email/change-password"), request,
                                                              bearer(token));
}

ApiOutcome<RespAuthEmailSetEmailError> requestAuthEmailSetEmail(const ReqAuthEmailSetEmail &request,
                                                                const QString &token)
{
    return postJsonDecoding<RespAuthEmailSetEmailError>(QStringLiteral("/auth/email/set-email"), request,
                                                        bearer(token));
}

TextOutcome requestSignOut(const QString &token)
{
    // With std::nullopt for authorization the only copy of the token is the query item "token",
    // which NetworkLogger writes as "***".
    return sendForText(sessionLongTimeout(), serviceRequest("GET", QStringLiteral("/auth/signout"),
                                                            {{QStringLiteral("token"), token}}, std::nullopt));
}

TextOutcome requestDeleteAccount(const QString &token)
{
    return sendForText(sessionLongTimeout(),
                       serviceRequest("DELETE", QStringLiteral("/auth/account"), {}, bearer(token)));
}

DownloadOutcome requestDownloadThumbnail(const QString &token, const QString &fileId)
{
    return sessionWaitingForConnectivity().synchronousDownloadTask(serviceRequest(
        "GET", QStringLiteral("/api/files/thumbnail"), {{QStringLiteral("id_file"), fileId}}, bearer(token)));
}

DownloadOutcome requestDownloadFile(const QString &token, const QString &fileId)
{
    return sessionWaitingForConnectivity().synchronousDownloadTask(
        serviceRequest("GET", QStringLiteral("/api/files/file"), {{QStringLiteral("id_file"), fileId}}, bearer(token)));
}

DownloadOutcome requestDownloadAvatar(const QString &avatarFileName)
{
    if (!isSafeFileName(avatarFileName))
        return {std::nullopt, std::nullopt,
                NetError::url(UrlErrorCode::badURL, QStringLiteral("the avatar name is not a plain file name"))};
    QUrl url = serviceBaseUrl();
    // setPath replaces the whole path of the base URL, so the checked name is joined to
    // "/static/avas/" only.
    url.setPath(QStringLiteral("/static/avas/") + avatarFileName);
    return sessionWaitingForConnectivity().synchronousDownloadTask(serviceRequest("GET", url, std::nullopt));
}

DataOutcome requestDeleteFile(const QString &token, const QString &fileId)
{
    // synchronousDataTask hands back the raw body bytes; no status is inspected here.
    return sessionWaitingForConnectivity().synchronousDataTask(serviceRequest(
        "DELETE", QStringLiteral("/api/files/file"), {{QStringLiteral("id_file"), fileId}}, bearer(token)));
}

QString newMultipartBoundary()
{
    // A UUID text without braces is 36 characters in 8-4-4-4-12 groups; toUpper changes only its
    // hex letters.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray multipartBody(const QString &boundary, const QString &fileName, const QString &mimeType,
                         const QByteArray &fileBytes)
{
    // validText runs first, then the three bytes are percent-encoded on the UTF-8 form, every
    // occurrence. Example: "a\nb.txt" becomes "a%0Ab.txt".
    QByteArray name = validText(fileName).toUtf8();
    name.replace('\r', "%0D").replace('\n', "%0A").replace('\0', "%00");
    const QByteArray b = boundary.toUtf8();
    QByteArray body;
    // The 160 extra bytes cover the fixed header text around name, type and boundaries; reserve
    // only avoids reallocations, and the body still grows if the estimate is short, e.g. for a
    // long MIME type.
    body.reserve(fileBytes.size() + name.size() + 2 * b.size() + 160);
    // The body opens with CRLF before the first delimiter, the part headers end with an empty line
    // before the raw bytes, and the closing delimiter ends in "--" and CRLF.
    body += "\r\n--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + name + "\"\r\n";
    body += "Content-Type: " + mimeType.toUtf8() + "\r\n\r\n";
    body += fileBytes;
    body += "\r\n--" + b + "--\r\n";
    return body;
}

QString mimeTypeForPathExtension(const QString &filePath)
{
    static const QString fallback = QStringLiteral("application/octet-stream");
    // suffix() is the text after the last dot, so "a.tar.gz" gives "gz", and a name without a dot
    // gives the fallback.
    const QString extension = QFileInfo(filePath).suffix();
    if (extension.isEmpty())
        return fallback;
    // Matching a made-up name "x.<extension>" by extension only keeps the real file out of it, so
    // its contents and existence never change the answer.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    // An invalid type, the default type and any "inode/" type such as a directory all give
    // application/octet-stream.
    if (!type.isValid() || type.isDefault() || type.name().startsWith(QLatin1String("inode/")))
        return fallback;
    return type.name();
}

DataOutcome requestUploadFile(const QString &token, const QString &localFilePath, const QString &fileId,
                              const QString &postId, const QString &fileName, qint64 tsCreated)
{
    // One boundary per call serves both the Content-Type header and the body, which must agree.
    const QString boundary = newMultipartBoundary();
    UrlRequest request = serviceRequest(
        "POST",
        serviceUrl(QStringLiteral("/api/files/file"), {{QStringLiteral("id_file"), fileId},
                                                       {QStringLiteral("id_post"), postId},
                                                       {QStringLiteral("ts_created"), QString::number(tsCreated)}}),
        std::nullopt);
    // "Authorization" first, then the multipart type, then the common headers.
    request.headers.clear();
    // The headers serviceRequest set were dropped just above; they come back from common, a
    // request built for an empty URL only to supply them, so they follow Authorization and
    // Content-Type.
    request.addHeader("Authorization", bearer(token).toUtf8());
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8());
    const UrlRequest common = serviceRequest("POST", QUrl(), std::nullopt);
    request.headers += common.headers;

    const QString mime = mimeTypeForPathExtension(localFilePath);
    QFile file(localFilePath);
    QByteArray bytes;
    // The whole file is read into memory before the body is built; a failed open and a read error
    // both end with nothing sent.
    bool readOk = file.open(QIODevice::ReadOnly);
    if (readOk) {
        bytes = file.readAll();
        readOk = file.error() == QFileDevice::NoError;
    }
    if (!readOk) {
        printLine(QStringLiteral("Ошибка: Не удалось прочитать данные файла"));
        return {std::nullopt, std::nullopt, NetError::plain(QStringLiteral("Не удалось прочитать данные файла"))};
    }
    const QByteArray body = multipartBody(boundary, fileName, mime, bytes);
    // The length of the final body, part headers and closing delimiter included, not just the file
    // bytes.
    request.setHeader("Content-Length", QByteArray::number(body.size()));
    // Sent on the long time-out session, unlike the downloads and the delete, which wait for
    // connectivity.
    return sessionLongTimeout().synchronousUploadTask(request, body);
}

} // namespace tsy
