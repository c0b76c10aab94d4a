// The sign-in, account, profile and notification endpoints answered by the model.
#include "HttpClient.h"
#include "TestEnv.h"
#include "TestService.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tsy::testservice;

namespace
{
// A body that is not a JSON object gives an empty object, whose lookups return undefined values.
QJsonObject json(const HttpResult &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Takes the text between the first and second dot; a token without dots gives an empty section and
// so an empty payload.
QByteArray payloadOf(const QString &token)
{
    return QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toLatin1(),
                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

// One service serves every test and is started once. init clears scripts and recorded requests
// before each test, but the model's accounts persist, so each test uses its own email addresses.
class TestAccounts : public QObject
{
    Q_OBJECT

    TestService service;

  private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }
    void init()
    {
        service.clearScripts();
        service.clearRequests();
    }

    // Without the test CA the TLS handshake fails and the test expects status 0; with it, the
    // request reaches the service and is refused for lack of a token.
    void onlyTheTestCaIsTrusted()
    {
        HttpRequest r;
        r.target = QStringLiteral("/api/get_profile");
        r.trustCa = false;
        QCOMPARE(send(service, r).status, 0L); // the system's CAs do not know it
        r.trustCa = true;
        QCOMPARE(send(service, r).status, 401L);
        QVERIFY(service.url().startsWith(QLatin1String("https://127.0.0.1:")));
    }

    void signUpSignInAndProfile()
    {
        const QString email = QStringLiteral("new.user@example.com");
        HttpResult r =
            postJson(service, QStringLiteral("/auth/email/pre-signin"), R"({"email":"new.user@example.com"})");
        QCOMPARE(r.status, 200L);
        QCOMPARE(json(r).value("action").toString(), QStringLiteral("signup"));
        // Reads the verification code straight from the model instead of an email.
        const qint64 code = service.model().verificationCode(email);

        // Sends a code that differs by one and stays within six digits: 123456 becomes 123457,
        // 999999 becomes 999998. 16 is codes::codeWrong.
        r = postJson(service, QStringLiteral("/auth/email/set-password"),
                     QStringLiteral(R"({"email":"%1","pass":"secret1","code":%2})")
                         .arg(email)
                         .arg(code + 1 > 999999 ? code - 1 : code + 1)
                         .toUtf8());
        QCOMPARE(r.status, 400L);
        QCOMPARE(json(r).value("error_code").toInt(), 16);

        r = postJson(service, QStringLiteral("/auth/email/set-password"),
                     QStringLiteral(R"({"email":"%1","pass":"secret1","code":%2})").arg(email).arg(code).toUtf8());
        QCOMPARE(r.status, 200L);
        QCOMPARE(json(r).value("is_new").toBool(), true);
        const QString token = json(r).value("access_token").toString();
        // Two dots means the three-part header.payload.signature form.
        QCOMPARE(token.count(QLatin1Char('.')), 2);
        const QJsonObject claims = QJsonDocument::fromJson(payloadOf(token)).object();
        const auto account = service.model().accountByEmail(email);
        QVERIFY(account);
        QCOMPARE(claims.value("id").toString(), account->userId);
        QVERIFY(claims.value("exp").isDouble());
        QVERIFY(claims.value("xsrf_token").isString());

        // An upper-case variant of the address must find the same account, so the test expects
        // emails to match case-insensitively.
        r = postJson(service, QStringLiteral("/auth/email/pre-signin"), R"({"email":"NEW.user@example.com"})");
        QCOMPARE(json(r).value("action").toString(), QStringLiteral("signin"));
        r = postJson(service, QStringLiteral("/auth/email/signin"),
                     R"({"email":"new.user@example.com","pass":"secret1"})");
        QCOMPARE(r.status, 200L);
        QCOMPARE(json(r).value("is_new").toBool(), false);

        r = get(service, QStringLiteral("/api/get_profile"), token);
        QCOMPARE(r.status, 200L);
        const QJsonObject profile = json(r);
        QCOMPARE(profile.value("email_value").toString(), email);
        // Signing up through a verification code leaves the email confirmed.
        QCOMPARE(profile.value("email_is_confirmed").toInt(), 1);
        QCOMPARE(profile.value("ava").toString(), account->ava);
        QVERIFY(profile.value("ts_rate_asked").isDouble());

        r = get(service, QStringLiteral("/api/files/space_usage"), token);
        QCOMPARE(r.status, 200L);
        // A new account uses no storage, and its limit matches the model's record.
        QCOMPARE(json(r).value("storage_usage").toInteger(), 0);
        QCOMPARE(json(r).value("storage_limit").toInteger(), account->storageLimit);
    }

    // Each row expects status 400 and the given code from Wire.h: 25 wrong format, 15 email in
    // use, 20 email or pass wrong, 19 pass wrong, 8 invalid input, 21 email unknown, 22 not a
    // sign-in method, 16 code wrong. The account with an empty password is the one the rows call a
    // Google account.
    void emailErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("pre-signin bad format") << "/auth/email/pre-signin" << QByteArray(R"({"email":"nope"})") << 25;
        QTest::newRow("pre-signin Google account")
            << "/auth/email/pre-signin" << QByteArray(R"({"email":"g@example.com"})") << 15;
        QTest::newRow("signin unknown") << "/auth/email/signin" << QByteArray(R"({"email":"x@example.com","pass":"p"})")
                                        << 20;
        QTest::newRow("signin wrong password")
            << "/auth/email/signin" << QByteArray(R"({"email":"known@example.com","pass":"bad"})") << 19;
        QTest::newRow("signin pass of wrong kind")
            << "/auth/email/signin" << QByteArray(R"({"email":"known@example.com","pass":5})") << 8;
        QTest::newRow("restore unknown") << "/auth/email/restore-password" << QByteArray(R"({"email":"x@example.com"})")
                                         << 21;
        QTest::newRow("restore Google account")
            << "/auth/email/restore-password" << QByteArray(R"({"email":"g@example.com"})") << 22;
        QTest::newRow("set-password code as text")
            << "/auth/email/set-password" << QByteArray(R"({"email":"known@example.com","pass":"p","code":"1"})") << 8;
        QTest::newRow("set-password without a code sent")
            << "/auth/email/set-password" << QByteArray(R"({"email":"known@example.com","pass":"p","code":1})") << 16;
    }
    void emailErrors()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, errorCode);
        // The model persists across data rows, so the two accounts are created on the first row
        // only.
        if (!service.model().accountByEmail(QStringLiteral("known@example.com"))) {
            service.model().createAccount(QStringLiteral("known@example.com"), QStringLiteral("right"));
            service.model().createAccount(QStringLiteral("g@example.com"), QString());
        }
        const HttpResult r = postJson(service, path, body);
        QCOMPARE(r.status, 400L);
        QCOMPARE(json(r).value("error_code").toInt(), errorCode);
        QVERIFY(json(r).value("error_message").isString());
    }

    void restoreAndCodeRules()
    {
        const QString email = QStringLiteral("restore@example.com");
        service.model().createAccount(email, QStringLiteral("old"));
        QCOMPARE(postJson(service, QStringLiteral("/auth/email/restore-password"), R"({"email":"restore@example.com"})")
                     .status,
                 200L);
        const qint64 code = service.model().verificationCode(email);
        const auto setPassword = [&](qint64 c) {
            return postJson(service, QStringLiteral("/auth/email/set-password"),
                            QStringLiteral(R"({"email":"%1","pass":"new","code":%2})").arg(email).arg(c).toUtf8());
        };
        // code ^ 1 flips the lowest bit, so it always differs from the real code, e.g. 4821
        // becomes 4820. After five wrong attempts even the right code is refused with 17, the
        // rate-limit code.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(json(setPassword(code ^ 1)).value("error_code").toInt(), 16);
        QCOMPARE(json(setPassword(code)).value("error_code").toInt(), 17);

        // A fresh restore whose code is then expired yields 18, the too-old code.
        postJson(service, QStringLiteral("/auth/email/restore-password"), R"({"email":"restore@example.com"})");
        service.model().expireVerificationCode(email);
        QCOMPARE(json(setPassword(service.model().verificationCode(email))).value("error_code").toInt(), 18);

        // A third restore with its fresh code succeeds, and signing in with the new password
        // proves the change.
        postJson(service, QStringLiteral("/auth/email/restore-password"), R"({"email":"restore@example.com"})");
        const HttpResult r = setPassword(service.model().verificationCode(email));
        QCOMPARE(r.status, 200L);
        QCOMPARE(json(r).value("is_new").toBool(), false);
        QCOMPARE(
            postJson(service, QStringLiteral("/auth/email/signin"), R"({"email":"restore@example.com","pass":"new"})")
                .status,
            200L);
    }

    // 24 is a wrong current password, 29 a change to the address already in use, and 28 a
    // set-email whose address does not match the pending change. The real code for the pending
    // address then succeeds.
    void accountChanges()
    {
        const auto account = service.model().createAccount(QStringLiteral("change@example.com"), QStringLiteral("pw"));
        const QString token = service.model().signIn(account.userId);
        HttpResult r = postJson(service, QStringLiteral("/auth/email/change-password"),
                                R"({"pass_old":"bad","pass_new":"pw2"})", token);
        QCOMPARE(json(r).value("error_code").toInt(), 24);
        r = postJson(service, QStringLiteral("/auth/email/change-password"), R"({"pass_old":"pw","pass_new":"pw2"})",
                     token);
        QCOMPARE(r.status, 200L);

        r = postJson(service, QStringLiteral("/auth/email/change-email"), R"({"email":"change@example.com"})", token);
        QCOMPARE(json(r).value("error_code").toInt(), 29);
        r = postJson(service, QStringLiteral("/auth/email/change-email"), R"({"email":"moved@example.com"})", token);
        QCOMPARE(r.status, 200L);
        r = postJson(service, QStringLiteral("/auth/email/set-email"), R"({"email":"other@example.com","code":1})",
                     token);
        QCOMPARE(json(r).value("error_code").toInt(), 28);
        const qint64 code = service.model().verificationCode(QStringLiteral("moved@example.com"));
        r = postJson(service, QStringLiteral("/auth/email/set-email"),
                     QStringLiteral(R"({"email":"moved@example.com","code":%1})").arg(code).toUtf8(), token);
        QCOMPARE(r.status, 200L);
        QCOMPARE(json(get(service, QStringLiteral("/api/get_profile"), token)).value("email_value").toString(),
                 QStringLiteral("moved@example.com"));
        // Without a session the account endpoints refuse.
        r = postJson(service, QStringLiteral("/auth/email/change-password"), R"({"pass_old":"pw2","pass_new":"pw3"})");
        QCOMPARE(r.status, 401L);
    }

    // Two sign-ins make two independent sessions: signing out one through the query-string token
    // leaves the other working. Deleting the account then ends the remaining session and removes
    // the account from the model.
    void signOutAndDeletionEndSessions()
    {
        const auto account = service.model().createAccount(QStringLiteral("bye@example.com"), QStringLiteral("pw"));
        const QString first = service.model().signIn(account.userId);
        const QString second = service.model().signIn(account.userId);
        QCOMPARE(get(service, QStringLiteral("/auth/signout?token=") + first).status, 200L);
        QCOMPARE(get(service, QStringLiteral("/api/get_profile"), first).status, 401L);
        QCOMPARE(get(service, QStringLiteral("/api/get_profile"), second).status, 200L);

        HttpRequest del;
        del.method = "DELETE";
        del.target = QStringLiteral("/auth/account");
        del.token = second;
        QCOMPARE(send(service, del).status, 200L);
        QCOMPARE(get(service, QStringLiteral("/api/get_profile"), second).status, 401L);
        QVERIFY(!service.model().account(account.userId));
    }

    // "minted", "raw" and "valid" are markers the test turns into real headers; "none" sends no
    // header, and other values are sent literally.
    void bearerRules_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<long>("status");
        QTest::newRow("none") << QByteArray() << 401L;
        QTest::newRow("empty bearer") << QByteArray("Bearer ") << 401L;
        QTest::newRow("minted, no session") << QByteArray("minted") << 401L;
        QTest::newRow("no Bearer prefix") << QByteArray("raw") << 401L;
        QTest::newRow("valid") << QByteArray("valid") << 200L;
    }
    void bearerRules()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(long, status);
        const auto account = service.model().createAccount(
            QStringLiteral("bearer%1@example.com").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')),
            QStringLiteral("pw"));
        const QString token = service.model().signIn(account.userId);
        HttpRequest r;
        r.target = QStringLiteral("/api/files/space_usage");
        // A minted token is well formed but has no session, so the row expects 401.
        if (authorization == "minted")
            r.headers.append({"Authorization", "Bearer " + service.mintToken(account.userId).toUtf8()});
        else if (authorization == "raw")
            r.headers.append({"Authorization", token.toUtf8()});
        else if (authorization == "valid")
            r.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        else if (!authorization.isEmpty())
            r.headers.append({"Authorization", authorization});
        QCOMPARE(send(service, r).status, status);
    }

    // The full init succeeds, while a body with only install_id is refused with 400. The
    // authorized call takes its id and is_new from the query string. The model then lists both
    // installs in order.
    void installNotifications()
    {
        QCOMPARE(postJson(service, QStringLiteral("/api/install/init"),
                          R"({"install_id":"I-1","model":"host","app_version":"0.1.0"})")
                     .status,
                 200L);
        QCOMPARE(postJson(service, QStringLiteral("/api/install/init"), R"({"install_id":"I-1"})").status, 400L);
        const auto account = service.model().createAccount(QStringLiteral("inst@example.com"), QStringLiteral("pw"));
        const QString token = service.model().signIn(account.userId);
        QCOMPARE(postJson(service, QStringLiteral("/api/install/authorized?id=I-1&is_new=1"), {}, token).status, 200L);
        const QList<QJsonObject> installs = service.model().installs();
        QCOMPARE(installs.size(), 2);
        QCOMPARE(installs.at(0).value("model").toString(), QStringLiteral("host"));
        QCOMPARE(installs.at(1).value("is_new").toInt(), 1);

        QCOMPARE(postJson(service, QStringLiteral("/api/set_ts_rate_asked"),
                          R"({"install_id":"I-1","app_version":"0.1.0","event":"show"})", token)
                     .status,
                 200L);
        // Reporting the rating prompt stores a positive tsRateAsked on the account.
        QVERIFY(service.model().account(account.userId)->tsRateAsked > 0);
    }

    // Each assertion checks the one trait that distinguishes its shape. The valid token has no '='
    // because padding is omitted.
    void tokenShapes()
    {
        const QString valid = service.mintToken(QStringLiteral("abcdefghij"));
        QVERIFY(!valid.contains(QLatin1Char('=')));
        QCOMPARE(QJsonDocument::fromJson(payloadOf(valid)).object().value("id").toString(),
                 QStringLiteral("abcdefghij"));
        QVERIFY(!service.mintToken(QStringLiteral("abcdefghij"), TokenShape::NoDots).contains(QLatin1Char('.')));
        QVERIFY(service.mintToken(QStringLiteral("abcdefghij"), TokenShape::PayloadNotBase64)
                    .section(QLatin1Char('.'), 1, 1)
                    .contains(QLatin1Char('*')));
        QVERIFY(
            QJsonDocument::fromJson(payloadOf(service.mintToken(QStringLiteral("abcdefghij"), TokenShape::IdNotString)))
                .object()
                .value("id")
                .isDouble());
        QVERIFY(service.mintToken(QStringLiteral("abcdefghij"), TokenShape::EmptyPayload)
                    .section(QLatin1Char('.'), 1, 1)
                    .isEmpty());
    }
};

TSY_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
