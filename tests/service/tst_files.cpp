// File storage (upload framing, downloads, deletion, thumbnails, avatars) and
// the Google authorization code flow.
#include "HttpClient.h"
#include "TestEnv.h"
#include "TestService.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

using namespace tsy::testservice;

namespace
{

// The boundary appears twice: once in the request's Content-Type, through upload's default, and
// once inside every framed body. The framing rows change its case in the body only, so the two no
// longer match.
const QByteArray kBoundary = "0F5C7E2A-1B3D-4C5E-8F90-A1B2C3D4E5F6";

// Builds a multipart body that holds exactly one part named "file". It has a leading CR LF, the
// boundary line, two part headers, an empty line, the raw bytes, then the closing boundary with a
// trailing "--" and CR LF. The name and type are pasted in without escaping, so quotes in the name
// reach the filename parameter as they are. For the bytes "hello" the body ends in "hello\r\n--" +
// kBoundary + "--\r\n".
QByteArray framed(const QByteArray &name, const QByteArray &type, const QByteArray &bytes)
{
    return "\r\n--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
           "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n--" + kBoundary + "--\r\n";
}

// Encodes a solid red image of the given size as PNG in memory. This gives the thumbnail tests
// real image data whose dimensions are known.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, and it must be opened for writing before save can
    // fill it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// All slots share one service, one account and one session token, so each slot sees whatever
// earlier slots left behind. The slots that change size or storage limits set them back before
// they return.
class TestFiles : public QObject
{
    Q_OBJECT

    TestService service;
    // Created once in initTestCase; its userId keys storage usage and the storage limit.
    Account account;
    // The session from signIn, sent with every upload, removal and authenticated download.
    QString token;

    // Posts body to the upload endpoint for fileId, with post id P1 and creation time
    // 1700000000000 fixed in the query. uploadDownloadDelete checks that both come back on the
    // stored file. The default content type names kBoundary unquoted; the framing rows pass a
    // different one to see it refused.
    HttpResult upload(const QString &fileId, const QByteArray &body,
                      const QByteArray &contentType = "multipart/form-data; boundary=" + kBoundary)
    {
        HttpRequest r;
        r.method = "POST";
        r.target = QStringLiteral("/api/files/file?id_file=%1&id_post=P1&ts_created=1700000000000").arg(fileId);
        r.token = token;
        r.headers.append({"Content-Type", contentType});
        r.body = body;
        return send(service, r);
    }

    // Deletes by id with the session token. The status shows whether the file existed: in
    // uploadDownloadDelete the first call gets 200 and the second gets 404.
    HttpResult remove(const QString &fileId)
    {
        HttpRequest r;
        r.method = "DELETE";
        r.target = QStringLiteral("/api/files/file?id_file=") + fileId;
        r.token = token;
        return send(service, r);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        // If the start fails here, QtTest skips every other slot, because they all depend on this
        // service and account.
        QVERIFY(service.start());
        account = service.model().createAccount(QStringLiteral("f@example.com"), QStringLiteral("pw"));
        token = service.model().signIn(account.userId);
    }

    void uploadDownloadDelete()
    {
        // The bytes contain a NUL, CR LF, a line that looks like a boundary, and 0xff. The
        // explicit length keeps the NUL bytes, and the upload must still store all of it
        // unchanged.
        const QByteArray bytes("\x00\r\n--not-a-boundary\xff", 21);
        QCOMPARE(upload("F1", framed("a \"quoted\" name.bin", "application/octet-stream", bytes)).status, 200L);
        const auto stored = service.model().file(QStringLiteral("F1"));
        QVERIFY(stored);
        QCOMPARE(stored->bytes, bytes);
        // The filename with embedded quotes must be stored exactly as it was sent.
        QCOMPARE(stored->fileName, QStringLiteral("a \"quoted\" name.bin"));
        QCOMPARE(stored->postId, QStringLiteral("P1"));
        QCOMPARE(stored->tsCreated, 1700000000000);
        // Usage equals the size of the one stored file, both in the model and in the space_usage
        // JSON.
        QCOMPARE(service.model().storageUsage(account.userId), qint64(bytes.size()));
        QCOMPARE(QJsonDocument::fromJson(get(service, QStringLiteral("/api/files/space_usage"), token).body)
                     .object()
                     .value("storage_usage")
                     .toInteger(),
                 bytes.size());

        const HttpResult down = get(service, QStringLiteral("/api/files/file?id_file=F1"), token);
        QCOMPARE(down.status, 200L);
        QCOMPARE(down.body, bytes);

        // With redirects on, the download answers 302 with a Location instead of the body. A
        // request that follows redirects must still end at 200 with the same bytes.
        service.model().setFileDownloadRedirects(true);
        HttpResult redirected = get(service, QStringLiteral("/api/files/file?id_file=F1"), token);
        QCOMPARE(redirected.status, 302L);
        QVERIFY(!redirected.header("Location").isEmpty());
        HttpRequest follow;
        follow.target = QStringLiteral("/api/files/file?id_file=F1");
        follow.token = token;
        follow.followRedirects = true;
        redirected = send(service, follow);
        QCOMPARE(redirected.status, 200L);
        QCOMPARE(redirected.body, bytes);
        // Turned off again so later slots get bytes directly.
        service.model().setFileDownloadRedirects(false);

        // The second delete and the download both get 404, and usage drops back to 0, so removing
        // a file frees its storage.
        QCOMPARE(remove(QStringLiteral("F1")).status, 200L);
        QCOMPARE(remove(QStringLiteral("F1")).status, 404L);
        QCOMPARE(get(service, QStringLiteral("/api/files/file?id_file=F1"), token).status, 404L);
        QCOMPARE(service.model().storageUsage(account.userId), 0);
    }

    void emptyFileIsValid()
    {
        // A zero-byte part between the empty line and the closing boundary is accepted and stored
        // as an empty array.
        QCOMPARE(upload("F0", framed("empty", "application/octet-stream", {})).status, 200L);
        QCOMPARE(service.model().file(QStringLiteral("F0"))->bytes, QByteArray());
        // Removed so that storage usage starts at zero for the limit checks later on.
        remove(QStringLiteral("F0"));
    }

    void framingIsCheckedByteForByte_data()
    {
        // Each row breaks the framing or the content type in one way, starting from a body built
        // in the same form as the uploads that succeed.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        const QByteArray type = "multipart/form-data; boundary=" + kBoundary;
        const QByteArray good = framed("x.txt", "text/plain", "hello");
        // mid(2) drops the leading CR LF, and chopped(2) on the next row drops the final CR LF.
        QTest::newRow("no empty line first") << good.mid(2) << type;
        QTest::newRow("no closing CR LF") << good.chopped(2) << type;
        QTest::newRow("LF only") << QByteArray(good).replace("\r\n", "\n") << type;
        // Only the body's boundary is lower-cased, so it no longer matches the header's.
        QTest::newRow("other boundary in body")
            << QByteArray(good).replace(kBoundary, QByteArray(kBoundary).toLower()) << type;
        QTest::newRow("lower-case field name")
            << QByteArray(good).replace("Content-Disposition", "content-disposition") << type;
        QTest::newRow("part name not file") << QByteArray(good).replace("name=\"file\"", "name=\"upload\"") << type;
        QTest::newRow("extra part header")
            << QByteArray(good).replace("text/plain\r\n", "text/plain\r\nX-A: 1\r\n") << type;
        // The body is good here; only the content type changes, to a quoted boundary or to an
        // empty value.
        QTest::newRow("quoted boundary parameter") << good << "multipart/form-data; boundary=\"" + kBoundary + "\"";
        QTest::newRow("no Content-Type") << good << QByteArray();
    }
    void framingIsCheckedByteForByte()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        const HttpResult r = upload("FX", body, contentType);
        // Every row must get 400 with error_code 8.
        QCOMPARE(r.status, 400L);
        QCOMPARE(QJsonDocument::fromJson(r.body).object().value("error_code").toInt(), 8);
        // The rejected upload must leave no file FX behind.
        QVERIFY(!service.model().file(QStringLiteral("FX")));
    }

    void sizeAndStorageLimits()
    {
        // With a 10-byte maximum, an 11-byte part is refused with error 14. The limit is put back
        // right after so later uploads are not affected.
        service.model().setMaxFileSize(10);
        HttpResult r = upload("FB", framed("big", "application/octet-stream", QByteArray(11, 'b')));
        QCOMPARE(r.status, 400L);
        QCOMPARE(QJsonDocument::fromJson(r.body).object().value("error_code").toInt(), 14);
        service.model().setMaxFileSize(104857600);

        // With a limit of 15 and no files stored, FS1 at 10 bytes fits (10 ≤ 15). FS2 would make
        // 20 > 15, so it gets error 13.
        service.model().setStorageLimit(account.userId, 15);
        QCOMPARE(upload("FS1", framed("a", "text/plain", QByteArray(10, 'a'))).status, 200L);
        r = upload("FS2", framed("b", "text/plain", QByteArray(10, 'b')));
        QCOMPARE(QJsonDocument::fromJson(r.body).object().value("error_code").toInt(), 13);
        // Replacing a file counts its new size only.
        QCOMPARE(upload("FS1", framed("a", "text/plain", QByteArray(15, 'a'))).status, 200L);
        // Cleans up so that the next slot starts with no usage and a limit of 1073741824.
        remove(QStringLiteral("FS1"));
        service.model().setStorageLimit(account.userId, 1073741824);
    }

    void thumbnails()
    {
        QCOMPARE(upload("IMG", framed("p.png", "image/png", pngBytes(600, 300))).status, 200L);
        HttpResult r = get(service, QStringLiteral("/api/files/thumbnail?id_file=IMG"), token);
        QCOMPARE(r.status, 200L);
        const QImage thumb = QImage::fromData(r.body);
        QVERIFY(!thumb.isNull());
        // The 600×300 source scales so its longer side is 256, keeping the 2:1 ratio: 300·256/600
        // gives 128.
        QCOMPARE(thumb.size(), QSize(256, 128));

        // A text payload declared as image/png is still stored. Its thumbnail gets 415, so the
        // declared type alone does not make it an image.
        QCOMPARE(upload("TXT", framed("p.png", "image/png", "not an image")).status, 200L);
        QCOMPARE(get(service, QStringLiteral("/api/files/thumbnail?id_file=TXT"), token).status, 415L);
        QCOMPARE(get(service, QStringLiteral("/api/files/thumbnail?id_file=NONE"), token).status, 404L);
        // Unknown id gives 404; no token gives 401 even for an existing image.
        QCOMPARE(get(service, QStringLiteral("/api/files/thumbnail?id_file=IMG")).status, 401L);
    }

    void avatarsArePublic()
    {
        // Avatars are fetched without a token. account.ava names the avatar made with the account,
        // and its bytes must decode as an image.
        HttpResult r = get(service, QStringLiteral("/static/avas/") + account.ava);
        QCOMPARE(r.status, 200L);
        QVERIFY(!QImage::fromData(r.body).isNull());
        service.model().setAvatar(QStringLiteral("custom name.png"), "bytes");
        // The %20 in the path is decoded to find "custom name.png". An encoded "../../etc" must
        // answer 404 like any missing name.
        QCOMPARE(get(service, QStringLiteral("/static/avas/custom%20name.png")).body, QByteArray("bytes"));
        QCOMPARE(get(service, QStringLiteral("/static/avas/missing.png")).status, 404L);
        QCOMPARE(get(service, QStringLiteral("/static/avas/..%2F..%2Fetc")).status, 404L);
    }

    void googleAuthorizationCodeFlow()
    {
        service.model().setGoogleIdentity(QStringLiteral("gg@example.com"), QStringLiteral("G G"));
        const QByteArray verifier = "v3rifier-v3rifier-v3rifier-v3rifier-v3rifier";
        // S256 challenge: the SHA-256 of the verifier, encoded as base64url without padding. Only
        // the matching verifier can redeem the code.
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString redirect = QStringLiteral("http://127.0.0.1:5555/cb");
        // The state "s%2Bt" encodes "s+t". It must come back decoded as s+t, not with the plus
        // turned into a space.
        const QString authorize = QStringLiteral("/o/oauth2/auth?response_type=code&client_id=c&redirect_uri=") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(redirect)) +
                                  QStringLiteral("&state=s%2Bt&code_challenge=") + QString::fromLatin1(challenge) +
                                  QStringLiteral("&code_challenge_method=S256");
        HttpResult r = get(service, authorize);
        QCOMPARE(r.status, 302L);
        const QUrl location(QString::fromUtf8(r.header("Location")));
        // Without its query, the Location must equal the redirect URI exactly; the query carries
        // state and code.
        QCOMPARE(location.adjusted(QUrl::RemoveQuery), QUrl(redirect));
        const QUrlQuery query(location);
        QCOMPARE(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("s+t"));
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        QVERIFY(!code.isEmpty());

        // Posts code, verifier and redirect URI as compact JSON to the sign-in endpoint, without a
        // session token.
        const auto redeem = [&](const QString &c, const QByteArray &v) {
            return postJson(
                service, QStringLiteral("/auth/gd_signin"),
                QJsonDocument(
                    QJsonObject{{"code", c}, {"code_verifier", QString::fromLatin1(v)}, {"redirect_uri", redirect}})
                    .toJson(QJsonDocument::Compact));
        };
        r = redeem(code, "wrong");
        QCOMPARE(r.status, 400L);
        // A wrong verifier is refused; only the lower bound of the error code is checked.
        QVERIFY(QJsonDocument::fromJson(r.body).object().value("error_code").toInt() >= 2);
        // A code is good for one attempt only.
        QCOMPARE(redeem(code, verifier).status, 400L);

        // A fresh authorization gives a new code; with the right verifier it creates the account.
        r = get(service, authorize);
        const QString second = QUrlQuery(QUrl(QString::fromUtf8(r.header("Location"))))
                                   .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        r = redeem(second, verifier);
        QCOMPARE(r.status, 200L);
        const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(answer.value("is_new").toBool(), true);
        QVERIFY(!answer.value("access_token").toString().isEmpty());
        // The account made through Google has no password.
        QVERIFY(!service.model().accountByEmail(QStringLiteral("gg@example.com"))->hasPassword);

        // A code handed out directly signs in the existing account.
        const QString direct = service.model().issueGoogleCode(QStringLiteral("gg@example.com"));
        // Only the code is sent, with no verifier or redirect URI. toBool(true) makes a missing
        // is_new fail the check.
        r = postJson(service, QStringLiteral("/auth/gd_signin"), QJsonDocument(QJsonObject{{"code", direct}}).toJson());
        QCOMPARE(QJsonDocument::fromJson(r.body).object().value("is_new").toBool(true), false);

        // A request with a foreign redirect URI and no client id gets 400 instead of a redirect.
        QCOMPARE(
            get(service, QStringLiteral("/o/oauth2/auth?response_type=code&redirect_uri=https%3A%2F%2Fevil.example%2F"))
                .status,
            400L);
        // Without a client id the endpoint refuses; without the user's consent
        // it redirects with the error and the state, and no code.
        QCOMPARE(get(service, QString(authorize).remove(QStringLiteral("client_id=c&"))).status, 400L);
        // Consent is restored before any check, so a failing QCOMPARE cannot leave it off for
        // anything later.
        service.model().setGoogleConsent(false);
        r = get(service, authorize);
        service.model().setGoogleConsent(true);
        QCOMPARE(r.status, 302L);
        // The answer still redirects: its query holds error and state but no code.
        const QUrlQuery denied{QUrl(QString::fromUtf8(r.header("Location")))};
        QCOMPARE(denied.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
        QCOMPARE(denied.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("s+t"));
        QVERIFY(!denied.hasQueryItem(QStringLiteral("code")));
    }
};

TSY_TEST_MAIN(TestFiles)
#include "tst_files.moc"
