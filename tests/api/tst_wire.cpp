/*
 * Checks the pure wire layer with table-driven Qt tests: decodeJson against exact JSON types and
 * 64-bit limits, encodeJson for compact output with exactly each record's keys,
 * parseVerificationCode, the multipart body and boundary, extension-based MIME types, the masked
 * dump texts of NetworkLogger, and the service URL chosen from TSY_SERVICE_URL. Each data function
 * feeds its rows to the test of the same name without the _data suffix. The only shared state is
 * that environment variable, which serviceUrlOverride sets and unsets itself.
 */
#include "TestEnv.h"
#include "api/AuthServices.h"
#include "api/NetworkLogger.h"
#include "api/RequestBuilders.h"
#include "api/ServiceUrl.h"
#include "api/WireAuth.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace tsy;

// Wire records, the strict JSON reader and writer, code parsing, the
// multipart framing and the network dump texts: everything here is pure.
class TestWire : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    // Every field of the sign-in answer is optional, so "{}" reads. A field that is present must
    // have its exact JSON type, and a null counts as the field being absent.
    void signInAnswerIsReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::newRow("only a token") << QByteArray(R"({"access_token":"a.b.c"})") << true;
        QTest::newRow("all fields")
            << QByteArray(R"({"error_code":0,"error_message":"","name":"N","is_new":true,"access_token":"t"})") << true;
        QTest::newRow("extra members") << QByteArray(R"({"is_new":false,"other":{"x":[1,2]},"more":"y"})") << true;
        QTest::newRow("nulls are absent") << QByteArray(R"({"is_new":null,"error_code":null})") << true;
        QTest::newRow("is_new as a number") << QByteArray(R"({"is_new":1})") << false;
        QTest::newRow("is_new as a string") << QByteArray(R"({"is_new":"true"})") << false;
        QTest::newRow("error_code as a fraction") << QByteArray(R"({"error_code":1.5})") << false;
        QTest::newRow("error_code as a string") << QByteArray(R"({"error_code":"2"})") << false;
        // 9223372036854775808 is one past the qint64 maximum and is refused, while the next row,
        // 9223372036854775807, is accepted.
        QTest::newRow("error_code beyond 64 bits") << QByteArray(R"({"error_code":9223372036854775808})") << false;
        QTest::newRow("error_code at the 64-bit limit") << QByteArray(R"({"error_code":9223372036854775807})") << true;
        QTest::newRow("token as a number") << QByteArray(R"({"access_token":5})") << false;
        // Only a top-level object is a record, so an array holding a valid one still fails.
        QTest::newRow("top level array") << QByteArray(R"([{"access_token":"t"}])") << false;
        QTest::newRow("empty body") << QByteArray() << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
        QTest::newRow("empty object") << QByteArray("{}") << true;
    }
    void signInAnswerIsReadStrictly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        // A JsonResult holds either a value or an error, never both, and a read failure is
        // reported in the decoding domain.
        const JsonResult<RespAuthSignIn> result = decodeJson<RespAuthSignIn>(json);
        QCOMPARE(result.value.has_value(), readable);
        QCOMPARE(result.error.has_value(), !readable);
        if (!readable)
            QCOMPARE(result.error->domain, NetError::Domain::decoding);
    }

    void readValuesAreTakenAsTheyCome()
    {
        // An empty token stays an empty string rather than becoming absent, while an absent
        // error_code stays empty.
        const auto answer = decodeJson<RespAuthSignIn>(R"({"access_token":"","is_new":false,"name":"Ann"})");
        QVERIFY(answer.value);
        QCOMPARE(answer.value->accessToken, QString());
        QCOMPARE(answer.value->isNew, false);
        QVERIFY(!answer.value->errorCode);

        const auto profile = decodeJson<RespProfileData>(
            R"({"email_value":"a@b.c","email_is_confirmed":null,"ts_rate_asked":1700000000000123,"x":1})");
        QVERIFY(profile.value);
        QCOMPARE(profile.value->emailValue, QStringLiteral("a@b.c"));
        QVERIFY(!profile.value->emailIsConfirmed);
        QCOMPARE(profile.value->tsRateAsked, Q_INT64_C(1700000000000123));
        // A boolean field given as the string "1" makes the whole record unreadable.
        QVERIFY(!decodeJson<RespProfileData>(R"({"email_is_confirmed":"1"})").value);

        // No range is checked, so a negative usage is read as it stands.
        const auto space = decodeJson<RespUserSpace>(R"({"storage_usage":-5})");
        QVERIFY(space.value);
        QVERIFY(!space.value->storageLimit);
        QCOMPARE(space.value->storageUsage, -5);
    }

    void refusedUploadNeedsBothFields()
    {
        // Both error_code and error_message are required here. A missing or null message makes the
        // record unreadable.
        QVERIFY(decodeJson<RespError>(R"({"error_code":13,"error_message":"full"})").value);
        QVERIFY(!decodeJson<RespError>(R"({"error_code":13})").value);
        QVERIFY(!decodeJson<RespError>(R"({"error_code":13,"error_message":null})").value);
        QVERIFY(!decodeJson<RespError>("{}").value);
    }

    void requestRecordsCarryExactlyTheirKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("expected");
        // The lambda dereferences the encoded value without checking it, so each row assumes that
        // encoding succeeds.
        auto encoded = [](const auto &record) { return *encodeJson(record).value; };
        QTest::newRow("pre-sign-in") << encoded(ReqAuthEmailPreSignIn{QStringLiteral("a@b.c")})
                                     << QJsonObject{{"email", "a@b.c"}};
        QTest::newRow("set-password") << encoded(ReqAuthEmailSetPassword{"a@b.c", "p\"w", 42})
                                      << QJsonObject{{"email", "a@b.c"}, {"pass", "p\"w"}, {"code", 42}};
        QTest::newRow("change-password") << encoded(ReqAuthEmailChangePassword{"old", "new"})
                                         << QJsonObject{{"pass_old", "old"}, {"pass_new", "new"}};
        QTest::newRow("set-email") << encoded(ReqAuthEmailSetEmail{"n@b.c", 7})
                                   << QJsonObject{{"email", "n@b.c"}, {"code", 7}};
        // Optional fields set to std::nullopt are left out of the object entirely.
        QTest::newRow("google, code only")
            << encoded(ReqAuthGoogle{"4/abc", std::nullopt, std::nullopt}) << QJsonObject{{"code", "4/abc"}};
        QTest::newRow("google with PKCE")
            << encoded(ReqAuthGoogle{"c", QStringLiteral("v"), QStringLiteral("http://127.0.0.1:5/cb")})
            << QJsonObject{{"code", "c"}, {"code_verifier", "v"}, {"redirect_uri", "http://127.0.0.1:5/cb"}};
        // An empty string is still written, unlike an absent optional.
        QTest::newRow("install init, empty model")
            << encoded(ReqInstallInit{"ID", "", "1.0"})
            << QJsonObject{{"install_id", "ID"}, {"model", ""}, {"app_version", "1.0"}};
        QTest::newRow("rate") << encoded(ReqRate{"ID", "1.0", "show"})
                              << QJsonObject{{"install_id", "ID"}, {"app_version", "1.0"}, {"event", "show"}};
    }
    void requestRecordsCarryExactlyTheirKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, expected);
        // Compact output has no line breaks and no space after a colon. The comparison is by
        // object, so key order does not matter.
        QVERIFY2(!json.contains('\n') && !json.contains(": "), json.constData()); // compact
        QCOMPARE(QJsonDocument::fromJson(json).object(), expected);
    }

    void largeNumbersAreWrittenExactly()
    {
        // The qint64 maximum must come out as its exact digits; going through a double would round
        // it to 9223372036854775808.
        const QByteArray json = *encodeJson(ReqAuthEmailSetEmail{"e", Q_INT64_C(9223372036854775807)}).value;
        QVERIFY(json.contains("\"code\":9223372036854775807"));
    }

    // An unpaired surrogate has no JSON form: it goes out as U+FFFD, its neighbours untouched.
    void unpairedSurrogatesGoOutReplaced()
    {
        const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
        const JsonResult<QByteArray> result = encodeJson(ReqAuthEmailSignIn{"a@b.c", broken});
        // The replacement is silent: the result carries a value and no error.
        QVERIFY(result.value);
        QVERIFY(!result.error);
        QCOMPARE(QJsonDocument::fromJson(*result.value).object().value("pass").toString(),
                 QStringLiteral("a\uFFFDb\uFFFD"));
    }

    // A code is an optional single sign followed by ASCII digits, within the qint64 range at both
    // ends. Anything else gives an empty optional.
    void verificationCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("leading plus and zero") << "+0123" << std::optional<qint64>(123);
        QTest::newRow("leading zeros") << "00042" << std::optional<qint64>(42);
        QTest::newRow("minus") << "-5" << std::optional<qint64>(-5);
        QTest::newRow("largest") << "9223372036854775807" << std::optional<qint64>(Q_INT64_C(9223372036854775807));
        QTest::newRow("smallest") << "-9223372036854775808"
                                  << std::optional<qint64>(std::numeric_limits<qint64>::min());
        QTest::newRow("empty") << "" << std::optional<qint64>();
        QTest::newRow("sign alone") << "+" << std::optional<qint64>();
        QTest::newRow("leading blank") << " 1" << std::optional<qint64>();
        QTest::newRow("trailing blank") << "1 " << std::optional<qint64>();
        QTest::newRow("letter") << "1a" << std::optional<qint64>();
        QTest::newRow("two signs") << "+-1" << std::optional<qint64>();
        QTest::newRow("overflow") << "9223372036854775808" << std::optional<qint64>();
        // Digits from another script are refused.
        QTest::newRow("other digits") << QString::fromUtf8("١٢٣") << std::optional<qint64>();
    }
    void verificationCodes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(parseVerificationCode(text), expected);
    }

    // Each body begins with CRLF and the "--B" boundary line, then the Content-Disposition and
    // Content-Type headers, a blank line, the raw file bytes, CRLF and the closing "--B--" line.
    void multipartFraming_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::addColumn<QByteArray>("expected");
        // With no file bytes, the blank line after the headers runs straight into the closing
        // CRLF.
        QTest::newRow("empty file") << "a.txt" << QByteArray()
                                    << QByteArray("\r\n--B\r\nContent-Disposition: form-data; "
                                                  "name=\"file\"; filename=\"a.txt\"\r\n"
                                                  "Content-Type: text/plain\r\n\r\n\r\n--B--\r\n");
        QTest::newRow("quote kept") << "say \"hi\".txt" << QByteArray("x")
                                    << QByteArray("\r\n--B\r\nContent-Disposition: form-data; "
                                                  "name=\"file\"; filename=\"say \"hi\".txt\"\r\n"
                                                  "Content-Type: text/plain\r\n\r\nx\r\n--B--\r\n");
        // Carriage return, line feed and NUL in the name are percent-encoded as %0D, %0A and %00,
        // so the name stays on one header line.
        QTest::newRow("line breaks and NUL encoded")
            << QString::fromUtf8("a\r\nX-Evil: 1\0b.txt", 18) << QByteArray("\r\n")
            << QByteArray("\r\n--B\r\nContent-Disposition: form-data; name=\"file\"; "
                          "filename=\"a%0D%0AX-Evil: "
                          "1%00b.txt\"\r\nContent-Type: text/plain\r\n\r\n\r\n\r\n--B--\r\n");
        // Non-ASCII letters are written as raw UTF-8 bytes, not percent-encoded.
        QTest::newRow("unicode name") << QString::fromUtf8("фото.txt") << QByteArray("1")
                                      << QByteArray("\r\n--B\r\nContent-Disposition: form-data; name=\"file\"; "
                                                    "filename=\"") +
                                             QString::fromUtf8("фото.txt").toUtf8() +
                                             QByteArray("\"\r\nContent-Type: text/plain\r\n\r\n1\r\n--B--\r\n");
    }
    void multipartFraming()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, fileBytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(multipartBody(QStringLiteral("B"), fileName, QStringLiteral("text/plain"), fileBytes), expected);
    }

    // Two calls must differ, and the first result must be a whole upper-case 8-4-4-4-12 hex UUID
    // without braces.
    void boundariesAreFreshUpperCaseUuids()
    {
        const QString first = newMultipartBoundary();
        const QString second = newMultipartBoundary();
        QVERIFY(first != second);
        static const QRegularExpression uuid(
            QStringLiteral(R"(\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\z)"));
        QVERIFY2(uuid.match(first).hasMatch(), qPrintable(first));
    }

    // The type comes from the last extension alone, with its case ignored. A path with no
    // extension or an unknown one gets application/octet-stream.
    void mimeTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png") << "/tmp/AbC_x.png"
                             << "image/png";
        QTest::newRow("upper-case jpeg") << "/tmp/photo.JPG"
                                         << "image/jpeg";
        QTest::newRow("last extension only") << "/tmp/a.tar.gz"
                                             << "application/gzip";
        QTest::newRow("no extension") << "/tmp/README"
                                      << "application/octet-stream";
        QTest::newRow("unknown extension") << "/tmp/a.qqqzzz"
                                           << "application/octet-stream";
    }
    void mimeTypes()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(mimeTypeForPathExtension(path), expected);
    }

    // The expected text has, in order, the full URL and the request line with the path and a
    // trailing "?". Next comes a HOST line with the host alone. Then each header appears as "name:
    // value " with a trailing space, and the Authorization value is shown as "***".
    void requestDumpFormat()
    {
        UrlRequest request;
        request.url = QUrl(QStringLiteral("https://h.example:8443/api/get_profile"));
        request.method = "GET";
        request.addHeader("Authorization", "Bearer secret-token");
        request.addHeader("Platform", "3");
        // An empty value still prints its line, giving two spaces after the colon.
        request.addHeader("InstallID", "");
        QCOMPARE(NetworkLogger::requestText(request),
                 QStringLiteral("https://h.example:8443/api/get_profile \nGET /api/get_profile? HTTP/1.1 \n"
                                "HOST: h.example\nAuthorization: *** \nPlatform: 3 \nInstallID:  \n"));
    }

    // Secrets are masked wherever they appear: in the query, in the authorization and cookie
    // headers, and in the email, password, code and token members of a JSON body. Other parameters
    // and members, such as a=1 and error_code, stay readable.
    void dumpsMaskEverySecret()
    {
        UrlRequest request;
        request.url = QUrl(QStringLiteral("https://h.example/auth/signout?a=1&token=tok-123&b=2"));
        request.method = "POST";
        request.addHeader("authorization", "Bearer tok-123");
        request.addHeader("cookie", "sid=cookie-456");
        request.body = QByteArray("{\"email\":\"user@mail.example\",\"pass\":\"pw\\\"1\",\"pass_old\":\"o\",\"pass_new\":\"n\","
                                  "\"code\":123456,\"access_token\":\"tok-123\",\"error_code\":8}");
        const QString text = NetworkLogger::requestText(request);
        // "pw" also covers the escaped password pw\"1, and the quoted "o" and "n" check the old
        // and new passwords.
        for (const char *secret : {"tok-123", "pw", "\"o\"", "\"n\"", "123456", "cookie-456", "user@mail.example"})
            QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("cookie: *** \n")));
        QVERIFY(text.contains(QLatin1String("token=***")));
        QVERIFY(text.contains(QLatin1String("a=1")));
        QVERIFY(text.contains(QLatin1String(R"("email":"***")")));
        QVERIFY(text.contains(QLatin1String(R"("error_code":8)")));

        HttpResponse response;
        response.url = request.url;
        response.statusCode = 200;
        // Set-Cookie is masked however its name is cased, and each of the two headers must hide
        // its cookie value.
        response.headers = {{"Set-Cookie", "sid=cookie-789; Path=/; HttpOnly"}, {"SET-COOKIE", "other=cookie-012"}};
        // The token member must be masked even with spaces around its colon.
        const QString answer = NetworkLogger::responseText(
            response,
            QByteArray(R"({"access_token" : "tok-123","is_new":true,"email_value":"user@mail.example","email_is_confirmed":1})"),
            std::nullopt);
        for (const char *secret : {"tok-123", "cookie-789", "cookie-012", "user@mail.example"})
            QVERIFY2(!answer.contains(QLatin1String(secret)), qPrintable(answer));
        QVERIFY(answer.contains(QLatin1String("Set-Cookie: ***\n")));
        QVERIFY(answer.contains(QLatin1String(R"("email_is_confirmed":1)")));
        // The response dump starts with the masked URL, then "HTTP", the status code and the
        // masked path with its query.
        QVERIFY(answer.startsWith(QLatin1String("https://h.example/auth/signout?a=1&token=***&b=2\nHTTP 200 "
                                                "/auth/signout?a=1&token=***&b=2\n")));
    }

    // With neither a response nor a body, the dump is only the error's message line.
    void responseDumpWithoutResponse()
    {
        const QString text =
            NetworkLogger::responseText(std::nullopt, std::nullopt, NetError::url(UrlErrorCode::cannotConnectToHost));
        QCOMPARE(text, QStringLiteral("Error: Could not connect to the server.\n"));
    }

    // A body that is not valid UTF-8 is left out. The request text ends right after the HOST line,
    // and the response text is a single newline.
    void bodiesThatAreNotUtf8()
    {
        UrlRequest request;
        request.url = QUrl(QStringLiteral("https://h.example/x"));
        request.body = QByteArray("\xff\xfe");
        QVERIFY(NetworkLogger::requestText(request).endsWith(QLatin1String("HOST: h.example\n")));
        QCOMPARE(NetworkLogger::responseText(std::nullopt, QByteArray("\xff"), std::nullopt), QStringLiteral("\n"));
    }

    // The override keeps only scheme, host and port; its path and query are dropped.
    void serviceUrlOverride()
    {
        qputenv("TSY_SERVICE_URL", "http://127.0.0.1:4567/ignored/path?x=1");
        QCOMPARE(serviceBaseUrl(), QUrl(QStringLiteral("http://127.0.0.1:4567")));
        // With an http override, the gateway URL uses ws.
        QCOMPARE(serviceGatewayUrl(QStringLiteral("/api/gw")), QUrl(QStringLiteral("ws://127.0.0.1:4567/api/gw")));
        const QUrl url =
            serviceUrl(QStringLiteral("/api/files/file"), {{QStringLiteral("id_file"), QStringLiteral("a b&c=d")},
                                                           {QStringLiteral("id_post"), QStringLiteral("p")}});
        // Query values are percent-encoded, so the space, "&" and "=" in "a b&c=d" become %20, %26
        // and %3D and cannot split the parameter.
        QCOMPARE(url.toEncoded(), QByteArray("http://127.0.0.1:4567/api/files/file?id_file=a%20b%26c%3Dd&id_post=p"));
        // An ftp override is ignored and the built-in https host is used instead.
        qputenv("TSY_SERVICE_URL", "ftp://x");
        QCOMPARE(serviceBaseUrl(), QUrl(QStringLiteral("https://" TSY_SERVICE_HOST)));
        // Unsetting the variable keeps it from reaching later tests. With the default https base,
        // the gateway scheme becomes wss.
        qunsetenv("TSY_SERVICE_URL");
        QCOMPARE(serviceGatewayUrl(QStringLiteral("/api/gw")).scheme(), QStringLiteral("wss"));
    }
};

TSY_TEST_MAIN(TestWire)
#include "tst_wire.moc"
