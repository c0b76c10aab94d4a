/*
 * Table-driven tests of the request builders against the loopback service: each case calls one
 * builder and checks the recorded request's method, path, ordered query, common headers and their
 * order, and the top-level JSON body keys. Further tests cover how an outcome splits into payload,
 * response and error for empty, undecodable and non-text answers, the byte-exact multipart upload,
 * avatar names rejected before sending, and the debug dump of each exchange. init resets the
 * install id setting and clears both recorded requests and scripted answers, so each test sees
 * only its own traffic.
 */
#include "ApiFixture.h"
#include "TestEnv.h"
#include "api/RequestBuilders.h"
#include "store/AppInfo.h"
#include "store/StorageUser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

using namespace tsy;
using testservice::Answer;
using testservice::RecordedRequest;
using tsy::test::service;

namespace
{

// Most cases expect it back as the Authorization value "Bearer tok.en-1".
const QString token = QStringLiteral("tok.en-1");

// One row of the builder table: the call to make and what the service must record for it.
struct BuilderCase {
    const char *name;
    std::function<void()> call;
    QByteArray method;
    QString path;
    // Compared pairwise in order, so a builder that reorders its query items fails.
    QList<std::pair<QString, QString>> query;
    std::optional<QByteArray> authorization; // the header value, or none
    QStringList bodyKeys;                    // JSON body members; empty: no body
};

// Files go into one temporary directory that lives for the whole process, so paths handed to
// upload builders stay valid; a failed open or a short write aborts the run.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
    return path;
}

// Static, so the index stored in each data row refers to the same entry when the test body runs.
const QList<BuilderCase> &builderCases()
{
    static const QList<BuilderCase> cases = {
        {"install init",
         [] {
             // A std::nullopt authorization means the request must carry no Authorization header
             // at all, not an empty one.
             sendInstallInitSynchronously({"INST-1", "host", "9.9"});
         },
         "POST",
         "/api/install/init",
         {},
         std::nullopt,
         {"install_id", "model", "app_version"}},
        {"install authorized",
         [] { sendInstallAuthorizedSynchronously("Bearer x", "INST-1", 1); },
         "POST",
         "/api/install/authorized",
         {{"id", "INST-1"}, {"is_new", "1"}},
         QByteArray("Bearer x"),
         {}},
        {"rate",
         [] {
             // Token-bearing cases expect "Bearer " followed by the token as the Authorization
             // value.
             requestTsRateAsked({"INST-1", "9.9", "show"}, token);
         },
         "POST",
         "/api/set_ts_rate_asked",
         {},
         "Bearer " + token.toUtf8(),
         {"install_id", "app_version", "event"}},
        {"profile", [] { requestProfile(token); }, "GET", "/api/get_profile", {}, "Bearer " + token.toUtf8(), {}},
        {"space", [] { requestUserSpace(token); }, "GET", "/api/files/space_usage", {}, "Bearer " + token.toUtf8(), {}},
        {"pre-sign-in",
         [] { requestAuthEmailPreSignIn({"a@b.c"}); },
         "POST",
         "/auth/email/pre-signin",
         {},
         std::nullopt,
         {"email"}},
        {"sign-in",
         [] {
             requestAuthEmailSignIn({"a@b.c", "pw"});
         },
         "POST",
         "/auth/email/signin",
         {},
         std::nullopt,
         {"email", "pass"}},
        {"set-password",
         [] {
             // The numeric code counts as a body member; only key names are checked, not their
             // JSON types.
             requestAuthEmailSetPassword({"a@b.c", "pw", 12});
         },
         "POST",
         "/auth/email/set-password",
         {},
         std::nullopt,
         {"email", "pass", "code"}},
        {"restore",
         [] { requestAuthEmailRestorePassword({"a@b.c"}); },
         "POST",
         "/auth/email/restore-password",
         {},
         std::nullopt,
         {"email"}},
        {"google",
         [] {
             // Only "code" is expected, so the two empty optionals must be left out of the body
             // rather than sent as null.
             requestAuthGoogle({"4/code", std::nullopt, std::nullopt});
         },
         "POST",
         "/auth/gd_signin",
         {},
         std::nullopt,
         {"code"}},
        {"change-email",
         [] { requestAuthEmailChangeEmail({"n@b.c"}, token); },
         "POST",
         "/auth/email/change-email",
         {},
         "Bearer " + token.toUtf8(),
         {"email"}},
        {"change-password",
         [] {
             requestAuthEmailChangePassword({"o", "n"}, token);
         },
         "POST",
         "/auth/email/change-password",
         {},
         "Bearer " + token.toUtf8(),
         {"pass_old", "pass_new"}},
        {"set-email",
         [] {
             requestAuthEmailSetEmail({"n@b.c", 5}, token);
         },
         "POST",
         "/auth/email/set-email",
         {},
         "Bearer " + token.toUtf8(),
         {"email", "code"}},
        {"sign-out", [] { requestSignOut(token); }, "GET", "/auth/signout", {{"token", token}}, std::nullopt, {}},
        {"delete account",
         [] { requestDeleteAccount(token); },
         "DELETE",
         "/auth/account",
         {},
         "Bearer " + token.toUtf8(),
         {}},
        {"thumbnail",
         [] { requestDownloadThumbnail(token, "u_f 1&x"); },
         "GET",
         "/api/files/thumbnail",
         {{"id_file", "u_f 1&x"}},
         "Bearer " + token.toUtf8(),
         {}},
        {"file download",
         [] { requestDownloadFile(token, "u_f1"); },
         "GET",
         "/api/files/file",
         {{"id_file", "u_f1"}},
         "Bearer " + token.toUtf8(),
         {}},
        {"avatar", [] { requestDownloadAvatar("a b.png"); }, "GET", "/static/avas/a b.png", {}, std::nullopt, {}},
        {"file delete",
         [] { requestDeleteFile(token, "u_f1"); },
         "DELETE",
         "/api/files/file",
         {{"id_file", "u_f1"}},
         "Bearer " + token.toUtf8(),
         {}},
        {"upload",
         [] { requestUploadFile(token, writeFile("u_f1.png", "PNG"), "u_f1", "u_p1", "pic.png", 1700000000123); },
         "POST",
         "/api/files/file",
         {{"id_file", "u_f1"}, {"id_post", "u_p1"}, {"ts_created", "1700000000123"}},
         "Bearer " + token.toUtf8(),
         {}},
    };
    return cases;
}

// A default RecordedRequest when nothing was recorded, so later checks fail by comparison instead
// of indexing an empty list.
RecordedRequest lastRequest()
{
    const auto all = service().requests();
    return all.isEmpty() ? RecordedRequest() : all.last();
}

} // namespace

// Every builder against the loopback service: method, path, query items in
// order, the common headers, the JSON body, the multipart framing, and what
// each builder hands back.
class TestBuilders : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    // Forces the one-time start of the service before any test runs.
    void initTestCase() { service(); }
    void init()
    {
        // Restored before each test because emptyTokenAndInstallIdStillSendTheirHeaders blanks it.
        writeSetting(keyInstallId, QStringLiteral("INST-1"));
        service().clearRequests();
        // Clears scripted answers so one left by an earlier test cannot answer this one.
        service().clearScripts();
    }

    void everyBuilderSendsItsRequest_data()
    {
        QTest::addColumn<int>("index");
        // Each row is named after its case and carries only the index into builderCases.
        for (int i = 0; i < builderCases().size(); ++i)
            QTest::newRow(builderCases()[i].name) << i;
    }
    void everyBuilderSendsItsRequest()
    {
        QFETCH(int, index);
        const BuilderCase &c = builderCases()[index];
        // An empty JSON object with status 200 gives every builder a well-formed answer to
        // consume.
        service().script(c.method, c.path, Answer::json(200, QByteArray("{}")));
        c.call();
        // Exactly one request: a builder must send nothing besides its own request.
        QCOMPARE(service().requests().size(), 1);
        const RecordedRequest r = lastRequest();

        QCOMPARE(r.method, c.method);
        QCOMPARE(r.path, c.path);
        // Values are compared decoded: the thumbnail case expects "u_f 1&x" back as a single item,
        // so the space and the ampersand must be escaped on the way out.
        QCOMPARE(r.query.size(), c.query.size());
        for (qsizetype i = 0; i < c.query.size(); ++i) {
            QCOMPARE(r.query[i].first, c.query[i].first);
            QCOMPARE(r.query[i].second, c.query[i].second);
        }

        // Platform, AppVersion and InstallID are expected on every builder's request.
        QCOMPARE(r.header("Platform"), QByteArray("3"));
        QCOMPARE(r.header("AppVersion"), appVersion().toUtf8());
        QCOMPARE(r.header("InstallID"), QByteArray("INST-1"));
        QCOMPARE(r.hasHeader("Authorization"), c.authorization.has_value());
        if (c.authorization)
            QCOMPARE(r.header("Authorization"), *c.authorization);
        const QList<QByteArray> names = r.headerNames();
        // Expected order: Authorization when present, then Platform, AppVersion and InstallID.
        if (c.authorization)
            QVERIFY(names.indexOf("Authorization") < names.indexOf("Platform"));
        QVERIFY(names.indexOf("Platform") < names.indexOf("AppVersion"));
        QVERIFY(names.indexOf("AppVersion") < names.indexOf("InstallID"));
        // A single Platform header, so the common headers are not added twice.
        QCOMPARE(names.count("Platform"), 1);

        // The upload's multipart body is checked by multipartBodyIsByteExact.
        if (c.path == QLatin1String("/api/files/file") && c.method == "POST")
            return; // the multipart body has tests of its own
        if (c.bodyKeys.isEmpty()) {
            // Without body members the body must be empty, not "{}".
            QCOMPARE(r.body, QByteArray());
        } else {
            // JSON bodies go out with no Content-Type header; the header's value becomes the
            // failure message.
            QVERIFY2(!r.hasHeader("Content-Type"), r.header("Content-Type").constData());
            // Only top-level key names are compared, both lists sorted, so member order and values
            // do not matter.
            QStringList keys = QJsonDocument::fromJson(r.body).object().keys();
            QStringList expected = c.bodyKeys;
            keys.sort();
            expected.sort();
            QCOMPARE(keys, expected);
        }
    }

    void emptyTokenAndInstallIdStillSendTheirHeaders()
    {
        writeSetting(keyInstallId, QString());
        service().script("GET", "/api/get_profile", Answer::json(200, QByteArray("{}")));
        requestProfile(QString());
        const RecordedRequest r = lastRequest();
        // hasHeader is checked separately because an empty value alone would compare equal to a
        // missing one.
        QVERIFY(r.hasHeader("InstallID"));
        QCOMPARE(r.header("InstallID"), QByteArray());
        // "Bearer " with an empty token; the header's trailing blank is
        // optional white space on the wire.
        QCOMPARE(r.header("Authorization").trimmed(), QByteArray("Bearer"));
    }

    void signOutCarriesTheTokenOnlyInTheQuery()
    {
        const QString signInToken = QStringLiteral("eyJh.eyJpZCI6IngifQ.sig-_x");
        service().script("GET", "/auth/signout", Answer::empty(200));
        requestSignOut(signInToken);
        const RecordedRequest r = lastRequest();
        // The token goes only in the query: one query item, no Authorization header and an empty
        // body.
        QCOMPARE(r.query.size(), 1);
        QCOMPARE(r.queryValue(QStringLiteral("token")), signInToken);
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(r.body, QByteArray());
    }

    void emptyAnswers()
    {
        // "any body" builders decode even an empty body, which fails.
        service().script("GET", "/api/get_profile", Answer::empty(200));
        const auto profile = requestProfile(token);
        QVERIFY(!profile.payload);
        // The response is kept alongside the decoding error.
        QVERIFY(profile.response);
        QVERIFY(profile.error);
        QCOMPARE(profile.error->domain, NetError::Domain::decoding);

        service().script("GET", "/api/files/space_usage", Answer::empty(200));
        const auto space = requestUserSpace(token);
        QVERIFY(!space.payload && space.response && space.error);

        // "non-empty body" builders leave an empty body alone.
        service().script("POST", "/auth/email/signin", Answer::empty(200));
        const auto signIn = requestAuthEmailSignIn({"a@b.c", "pw"});
        QVERIFY(!signIn.payload);
        // Status 200 with neither payload nor error.
        QCOMPARE(signIn.response->statusCode, 200);
        QVERIFY(!signIn.error);
    }

    void undecodableAnswerKeepsTheResponse()
    {
        // Well-formed JSON that the builder's decoder rejects still yields the response and a
        // decoding error.
        service().script("POST", "/auth/gd_signin", Answer::json(200, QByteArray(R"({"is_new":1})")));
        const auto outcome = requestAuthGoogle({"c", std::nullopt, std::nullopt});
        QVERIFY(!outcome.payload);
        QCOMPARE(outcome.response->statusCode, 200);
        QCOMPARE(outcome.error->domain, NetError::Domain::decoding);

        // A non-JSON page with status 500 leaves no payload but keeps the response and sets some
        // error.
        service().script("POST", "/auth/email/pre-signin", Answer::bytes(500, QByteArray("<html>oops</html>")));
        const auto pre = requestAuthEmailPreSignIn({"a@b.c"});
        QVERIFY(!pre.payload);
        QCOMPARE(pre.response->statusCode, 500);
        QVERIFY(pre.error);
    }

    void textBuildersReturnTheBodyText()
    {
        service().script("DELETE", "/auth/account", Answer::bytes(200, QByteArray("gone")));
        QCOMPARE(requestDeleteAccount(token).payload, QStringLiteral("gone"));
        // Bytes 0xFF and 0xFE are never valid UTF-8: no payload, yet no error either.
        service().script("DELETE", "/auth/account", Answer::bytes(200, QByteArray("\xff\xfe")));
        const auto notText = requestDeleteAccount(token);
        QVERIFY(!notText.payload);
        QVERIFY(!notText.error);
    }

    // An unpaired surrogate has no UTF-8 form: it goes out as U+FFFD.
    void unpairedSurrogateIsSentReplaced()
    {
        // Nothing is scripted here; only the request the service records matters.
        requestAuthEmailSignIn({"a@b.c", QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y")});
        const auto sent = service().requests(QStringLiteral("/auth/email/signin"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object().value("pass").toString(),
                 QStringLiteral("x\uFFFDy"));
    }

    void multipartBodyIsByteExact_data()
    {
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mime");
        // The expected MIME type follows the file name's extension, with application/octet-stream
        // when it has none; the last row's bytes look like multipart framing and must pass through
        // untouched.
        QTest::newRow("empty file") << "u_a.txt"
                                    << "notes.txt" << QByteArray() << "text/plain";
        QTest::newRow("quote in the name") << "u_b.jpg"
                                           << "my \"best\".jpg" << QByteArray("\xff\xd8\xff", 3) << "image/jpeg";
        QTest::newRow("no extension") << "u_c"
                                      << "README" << QByteArray("data\r\n--x") << "application/octet-stream";
    }
    void multipartBodyIsByteExact()
    {
        QFETCH(QString, localName);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mime);
        service().script("POST", "/api/files/file", Answer::json(200, QByteArray("{}")));
        const DataOutcome outcome = requestUploadFile(token, writeFile(localName, bytes), "u_f", "u_p", fileName, 42);
        QCOMPARE(outcome.response->statusCode, 200);
        const RecordedRequest r = lastRequest();
        const QByteArray type = r.header("Content-Type");
        QVERIFY(type.startsWith("multipart/form-data; boundary="));
        // The boundary is taken from Content-Type after its fixed prefix, and the expected body is
        // rebuilt from it, so the comparison is byte for byte.
        const QString boundary = QString::fromLatin1(type.mid(int(qstrlen("multipart/form-data; boundary="))));
        QCOMPARE(r.body, multipartBody(boundary, fileName, mime, bytes));
        QCOMPARE(r.header("Content-Length"), QByteArray::number(r.body.size()));
        const QList<QByteArray> names = r.headerNames();
        // From Authorization onward the order is fixed: Content-Type directly after Authorization,
        // the common headers next, Content-Length last.
        QCOMPARE(names.mid(names.indexOf("Authorization")),
                 (QList<QByteArray>{"Authorization", "Content-Type", "Platform", "AppVersion", "InstallID",
                                    "Content-Length"}));
    }

    void twoUploadsNeverShareABoundary()
    {
        const QString path = writeFile(QStringLiteral("u_d.txt"), "x");
        // Identical calls with the same file; their Content-Type values, which carry the boundary,
        // must still differ.
        requestUploadFile(token, path, "u_f", "u_p", "a.txt", 1);
        requestUploadFile(token, path, "u_f", "u_p", "a.txt", 1);
        const auto uploads = service().requests(QStringLiteral("/api/files/file"));
        QCOMPARE(uploads.size(), 2);
        QVERIFY(uploads[0].header("Content-Type") != uploads[1].header("Content-Type"));
    }

    void unreadableUploadSendsNothing()
    {
        // A missing local file fails before any request: no response, error code 0, an empty
        // domain name, and nothing recorded by the service.
        const DataOutcome outcome =
            requestUploadFile(token, QStringLiteral("/nonexistent/u_x.png"), "u_f", "u_p", "x.png", 1);
        QVERIFY(!outcome.payload && !outcome.response);
        QCOMPARE(outcome.error->description, QStringLiteral("Не удалось прочитать данные файла"));
        QCOMPARE(outcome.error->code, 0);
        QCOMPARE(outcome.error->domainName(), QString());
        QCOMPARE(service().requests().size(), 0);
    }

    void avatarNamesStayInTheAvatarFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Each name would resolve outside the avatar folder or to the folder itself, and must fail
        // as a bad URL before sending.
        QTest::newRow("parent") << "..";
        QTest::newRow("traversal") << "../../api/get_profile";
        QTest::newRow("empty") << "";
    }
    void avatarNamesStayInTheAvatarFolder()
    {
        QFETCH(QString, name);
        const DownloadOutcome outcome = requestDownloadAvatar(name);
        QVERIFY(!outcome.payload && !outcome.response);
        QVERIFY(outcome.error->isUrlError(UrlErrorCode::badURL));
        QCOMPARE(service().requests().size(), 0);
    }

    void avatarDownloadLandsItsFile()
    {
        // The service's model serves these bytes; the payload is the downloaded file, whose path
        // is read back below.
        service().model().setAvatar(QStringLiteral("ava1.png"), QByteArray("AVA"));
        const DownloadOutcome outcome = requestDownloadAvatar(QStringLiteral("ava1.png"));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.response->statusCode, 200);
        QFile file(outcome.payload->path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("AVA"));
    }

    void exchangesAreDumpedInOrderAfterTheAnswer()
    {
        // Captures debug output only while this test runs.
        tsy::test::LogRecorder log;
        service().script("POST", "/auth/email/pre-signin", Answer::json(200, QByteArray(R"({"action":"signin"})")));
        requestAuthEmailPreSignIn({"a@b.c"});
        const QStringList lines = log.messages(QtDebugMsg);
        // The dump is four consecutive debug messages: a request marker, the request text, a
        // response marker and the response text.
        const qsizetype at = lines.indexOf(QStringLiteral("~ REQUEST ~"));
        QVERIFY(at >= 0);
        QVERIFY(lines.size() >= at + 4);
        // The request text starts with the method, the path, an empty query after "?" and the host
        // 127.0.0.1.
        QVERIFY(lines[at + 1].contains(QLatin1String("POST /auth/email/pre-signin? HTTP/1.1 \nHOST: 127.0.0.1\n")));
        // The address is the user's: the dump masks it.
        QVERIFY(lines[at + 1].endsWith(QLatin1String(R"({"email":"***"})")));
        QVERIFY(!lines[at + 1].contains(QLatin1String("a@b.c")));
        QCOMPARE(lines[at + 2], QStringLiteral("~ RESPONSE ~"));
        // The response text carries the status and path, and ends with the body and a newline.
        QVERIFY(lines[at + 3].contains(QLatin1String("HTTP 200 /auth/email/pre-signin?\n")));
        QVERIFY(lines[at + 3].endsWith(QLatin1String("{\"action\":\"signin\"}\n")));

        // Avatar downloads, by contrast, must write no request dump.
        log.clear();
        service().model().setAvatar(QStringLiteral("ava2.png"), QByteArray("AVA"));
        requestDownloadAvatar(QStringLiteral("ava2.png"));
        QVERIFY(!log.messages(QtDebugMsg).contains(QStringLiteral("~ REQUEST ~")));
    }
};

TSY_TEST_MAIN(TestBuilders)
#include "tst_builders.moc"
