#pragma once

#include "ApiOutcome.h"
#include "RequestConvention.h"
#include "WireAuth.h"

namespace tsy
{

// One builder per endpoint of the service. Each forms the request by the
// common convention (RequestConvention.h), sends it on its session, blocks
// until the exchange has ended, and returns the raw outcome; none looks at
// the status or at the service's error codes (the calling services do).
// A request record that cannot be encoded is not sent: the outcome is then
// (nothing, nothing, the encoding error).

// POST "/api/install/init", waiting for connectivity; payload: body text.
TextOutcome sendInstallInitSynchronously(const ReqInstallInit &request);
// POST "/api/install/authorized?id=<installId>&is_new=<isNew>" with the
// caller's "Authorization" value; waiting for connectivity; body text.
TextOutcome sendInstallAuthorizedSynchronously(const QString &authorization, const QString &installId, qint64 isNew);
// POST "/api/set_ts_rate_asked", bearer token; waiting for connectivity; body text.
TextOutcome requestTsRateAsked(const ReqRate &request, const QString &token);

// GET "/api/get_profile", bearer token; long time-out; any body decoded.
ApiOutcome<RespProfileData> requestProfile(const QString &token);
// GET "/api/files/space_usage", bearer token; long time-out; any body decoded.
ApiOutcome<RespUserSpace> requestUserSpace(const QString &token);

// The e-mail and Google sign-in family, no token; long time-out; decoded
// only when a non-empty body arrived.
ApiOutcome<RespAuthEmailPreSignIn> requestAuthEmailPreSignIn(const ReqAuthEmailPreSignIn &request);
ApiOutcome<RespAuthEmailSignIn> requestAuthEmailSignIn(const ReqAuthEmailSignIn &request);
ApiOutcome<RespAuthEmailSignIn> requestAuthEmailSetPassword(const ReqAuthEmailSetPassword &request);
ApiOutcome<RespAuthEmailRestorePasswordError>
requestAuthEmailRestorePassword(const ReqAuthEmailRestorePassword &request);
ApiOutcome<RespAuthSignIn> requestAuthGoogle(const ReqAuthGoogle &request);

// Account changes, bearer token; long time-out; decoded only when a
// non-empty body arrived.
ApiOutcome<RespAuthEmailChangeEmailError> requestAuthEmailChangeEmail(const ReqAuthEmailChangeEmail &request,
                                                                      const QString &token);
ApiOutcome<RespAuthEmailChangePasswordError> requestAuthEmailChangePassword(const ReqAuthEmailChangePassword &request,
                                                                            const QString &token);
ApiOutcome<RespAuthEmailSetEmailError> requestAuthEmailSetEmail(const ReqAuthEmailSetEmail &request,
                                                                const QString &token);

// GET "/auth/signout?token=<token>": the token travels only in the query,
// no "Authorization"; long time-out; body text.
TextOutcome requestSignOut(const QString &token);
// DELETE "/auth/account", bearer token; long time-out; body text.
TextOutcome requestDeleteAccount(const QString &token);

// GET "/api/files/thumbnail?id_file=..." and "/api/files/file?id_file=...",
// bearer token; downloads, waiting for connectivity.
DownloadOutcome requestDownloadThumbnail(const QString &token, const QString &fileId);
DownloadOutcome requestDownloadFile(const QString &token, const QString &fileId);
// GET "/static/avas/<name>", no token; download, waiting for connectivity.
// A name that is not a single plain file name (empty, ".", "..", a "/" or a
// NUL in it) could reach other paths of the service: it is not sent, and the
// outcome is (nothing, nothing, badURL).
DownloadOutcome requestDownloadAvatar(const QString &avatarFileName);

// DELETE "/api/files/file?id_file=...", bearer token; waiting for
// connectivity; the send's triple unchanged (raw body bytes).
DataOutcome requestDeleteFile(const QString &token, const QString &fileId);

// POST "/api/files/file?id_file=...&id_post=...&ts_created=..." with the
// multipart body (one part "file"), bearer token; long time-out; the send's
// triple unchanged. A file that can't be read sends nothing and gives
// (nothing, nothing, "Не удалось прочитать данные файла").
DataOutcome requestUploadFile(const QString &token, const QString &localFilePath, const QString &fileId,
                              const QString &postId, const QString &fileName, qint64 tsCreated);

// The multipart body of an upload, byte for byte, and the boundary rule
// (a fresh upper-case UUID per call). CR, LF and NUL in the file name are
// percent-encoded, so a name can't add header lines to the part; a double
// quote is kept as it is.
QByteArray multipartBody(const QString &boundary, const QString &fileName, const QString &mimeType,
                         const QByteArray &fileBytes);
QString newMultipartBoundary();

// The MIME type of the file's path extension (the last one), or
// "application/octet-stream" when the extension maps to no type.
QString mimeTypeForPathExtension(const QString &filePath);

} // namespace tsy
