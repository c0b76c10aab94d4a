#include "ApiFixture.h"
#include "TestEnv.h"
#include "api/AccountServices.h"
#include "api/AuthServices.h"
#include "api/Reachability.h"
#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>

using namespace tsy;
using testservice::Answer;
using tsy::test::offMainThread;
using tsy::test::service;

namespace
{

struct Endpoint {
    QByteArray method;
    QString path;
};

Endpoint endpointOf(const QString &service)
{
    static const QHash<QString, QString> paths = {
        {"preSignIn", "/auth/email/pre-signin"},
        {"signIn", "/auth/email/signin"},
        {"setPassword", "/auth/email/set-password"},
        {"restore", "/auth/email/restore-password"},
        {"google", "/auth/gd_signin"},
        {"changePassword", "/auth/email/change-password"},
        {"changeEmail", "/auth/email/change-email"},
        {"setEmail", "/auth/email/set-email"},
    };
    return {"POST", paths.value(service)};
}

// Runs one service by name; the packed result (pre-sign-in: 0 on success).
PackedResult runServiceHere(const QString &name)
{
    if (name == QLatin1String("preSignIn")) {
        const Result<QString> result = authEmailPreSignInSynchronously(QStringLiteral("a@b.c"));
        return result.ok() ? packedSuccess : packResult(result.error());
    }
    if (name == QLatin1String("signIn"))
        return authEmailSignInSynchronously(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    if (name == QLatin1String("setPassword"))
        return authEmailSetPasswordSynchronously(QStringLiteral("a@b.c"), QStringLiteral("pw"), QStringLiteral("123"));
    if (name == QLatin1String("restore"))
        return authEmailRestorePasswordSynchronously(QStringLiteral("a@b.c"));
    if (name == QLatin1String("google")) {
        PackedResult result = 0xffff;
        int calls = 0;
        ServiceAuthGoogleSignIn({QStringLiteral("4/c"), std::nullopt, std::nullopt}, [&](PackedResult r) {
            result = r;
            ++calls;
        });
        return calls == 1 ? result : 0xffff;
    }
    if (name == QLatin1String("changePassword"))
        return authEmailChangePasswordSynchronously(QStringLiteral("old"), QStringLiteral("new"));
    if (name == QLatin1String("changeEmail"))
        return authEmailChangeEmailSynchronously(QStringLiteral("n@b.c"));
    if (name == QLatin1String("setEmail"))
        return authEmailSetEmailSynchronously(QStringLiteral("n@b.c"), QStringLiteral("00042"));
    qFatal("no such service");
}

// The program runs these services on its user-initiated pool: so does the test.
PackedResult runService(const QString &name)
{
    return offMainThread([&] { return runServiceHere(name); });
}

QString logNameOf(const QString &service)
{
    static const QHash<QString, QString> names = {
        {"preSignIn", "authEmailPreSignInSynchronously"},
        {"signIn", "authEmailSignInSynchronously"},
        {"setPassword", "authEmailSetPasswordSynchronously"},
        {"restore", "authEmailRestorePasswordSynchronously"},
        {"google", "GoogleSignIn"},
        {"changePassword", "authEmailChangePasswordSynchronously"},
        {"changeEmail", "authEmailChangeEmailSynchronously"},
        {"setEmail", "authEmailSetEmailSynchronously"},
    };
    return names.value(service);
}

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString tokenWithPayload(const QByteArray &payload)
{
    return QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + base64Url(payload) + ".c2ln");
}

int eventCount(const QString &name)
{
    int count = 0;
    for (const QJsonObject &event : Analytics::shared().loggedEvents())
        count += event.value(QStringLiteral("event")).toString() == name;
    return count;
}

} // namespace

// The sign-in and account-change services against the loopback service.
class TestSignIn : public QObject
{
    Q_OBJECT
    std::unique_ptr<tsy::test::SyncRecorder> sync;

  private Q_SLOTS:
    void initTestCase()
    {
        service();
        PersistenceController::shared();
    }
    void init()
    {
        service().clearRequests();
        service().clearScripts();
        StorageUser().reset();
        StorageUser().setUid(QStringLiteral("0000000000"));
        writeSetting(keyInstallId, QStringLiteral("INST-9"));
        sync = std::make_unique<tsy::test::SyncRecorder>();
    }
    void cleanup()
    {
        // A sign-in's notifications run on after it: they end before the next
        // test, and before the store closes at exit.
        tsy::test::drainAnalyticsQueue();
        sync.reset();
    }

    void statusAndErrorCodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");   // TsyError value, -1 for success
        QTest::addColumn<QString>("report"); // start of the one report, "" for none

        auto row = [](const char *tag, const char *name, int status, const char *body, int expected,
                      const char *report) {
            QTest::newRow(tag) << QString::fromLatin1(name) << status << QByteArray(body) << expected
                               << QString::fromUtf8(report);
        };
        const int undefined = int(TsyError::undefined);
        // pre-sign-in
        row("pre 200 action", "preSignIn", 200, R"({"action":"signin","error_code":15})", -1, "");
        row("pre 200 no action", "preSignIn", 200, R"({"error_code":15})", undefined,
            "неверный ответ. authEmailPreSignInSynchronously(email:): ");
        row("pre 400 15", "preSignIn", 400, R"({"error_code":15,"error_message":"used"})", int(TsyError::emailInUse),
            "used authEmailPreSignInSynchronously(email:): ");
        row("pre 400 25", "preSignIn", 400, R"({"error_code":25})", int(TsyError::emailHasWrongFormat),
            " authEmailPreSignInSynchronously(email:): ");
        row("pre 400 8", "preSignIn", 400, R"({"error_code":8,"error_message":"bad input"})", undefined,
            "bad input authEmailPreSignInSynchronously(email:): ");
        row("pre 400 unlisted", "preSignIn", 400, R"({"error_code":19})", undefined,
            "неверный статус код: 400. authEmailPreSignInSynchronously(email:): ");
        row("pre 500 empty", "preSignIn", 500, "", undefined, "неверный статус код: 500. ");
        row("pre 500 not JSON", "preSignIn", 500, "<html>", undefined, "ошибка: Error Domain=DecodingError");
        // sign-in
        row("in 400 19", "signIn", 400, R"({"error_code":19})", int(TsyError::emailPassIsWrong),
            " authEmailSignInSynchronously(email:pass:): ");
        row("in 400 20", "signIn", 400, R"({"error_code":20})", int(TsyError::emailOrPassIsWrong), "");
        row("in 400 25", "signIn", 400, R"({"error_code":25})", int(TsyError::emailHasWrongFormat), "");
        row("in 400 8", "signIn", 400, R"({"error_code":8})", undefined,
            " authEmailSignInSynchronously(email:pass:): ");
        row("in 200 empty", "signIn", 200, "", undefined,
            "неверный ответ. authEmailSignInSynchronously(email:pass:): ");
        row("in 200 no token", "signIn", 200, R"({"name":"x"})", undefined, "неверный ответ. manageAuthSignIn(_:_:): ");
        // set-password
        row("set 16", "setPassword", 400, R"({"error_code":16})", int(TsyError::emailVerificationCodeIsWrong), "");
        row("set 17", "setPassword", 400, R"({"error_code":17})", int(TsyError::emailVerificationCodeRateLimit), "");
        row("set 18", "setPassword", 400, R"({"error_code":18})", int(TsyError::emailVerificationCodeTooOld), "");
        row("set 19", "setPassword", 400, R"({"error_code":19})", int(TsyError::emailPassIsWrong), "");
        row("set 25", "setPassword", 400, R"({"error_code":25})", int(TsyError::emailHasWrongFormat), "");
        row("set 20", "setPassword", 400, R"({"error_code":20})", undefined, "неверный статус код: 400. ");
        // restore
        row("restore 200 with code", "restore", 200, R"({"error_code":21})", -1, "");
        row("restore 21", "restore", 400, R"({"error_code":21})", int(TsyError::emailEmailIsWrong), "");
        row("restore 22", "restore", 400, R"({"error_code":22})", int(TsyError::emailEmailIsNotSignInMethod), "");
        row("restore 25", "restore", 400, R"({"error_code":25})", int(TsyError::emailHasWrongFormat), "");
        row("restore 401", "restore", 401, "{}", undefined, "неверный статус код: 401. ");
        // Google
        row("google 200 code 2", "google", 200, R"({"error_code":2,"error_message":"refused"})", undefined,
            "refused ServiceAuthGoogleSignIn(code:_:): ");
        row("google 400", "google", 400, R"({"error_code":25})", undefined,
            "неверный статус код: 400. ServiceAuthGoogleSignIn(code:_:): ");
        row("google 200 empty", "google", 200, "", undefined, "неверный ответ. ServiceAuthGoogleSignIn(code:_:): ");
        // change-password
        row("cp 8", "changePassword", 400, R"({"error_code":8})", int(TsyError::invalidInputData),
            " authEmailChangePasswordSynchronously(passOld:passNew:): ");
        row("cp 19", "changePassword", 400, R"({"error_code":19})", int(TsyError::emailPassIsWrong), "");
        row("cp 22", "changePassword", 400, R"({"error_code":22})", int(TsyError::emailEmailIsNotSignInMethod), "");
        row("cp 23", "changePassword", 400, R"({"error_code":23})", int(TsyError::emailEmailIsNotConfirmed), "");
        row("cp 24", "changePassword", 400, R"({"error_code":24})", int(TsyError::emailEmailPassCurrentIsWrong), "");
        row("cp 401", "changePassword", 401, R"({"error_code":19})", int(TsyError::unauthorized), "");
        row("cp 200 with code", "changePassword", 200, R"({"error_code":19})", -1, "");
        row("cp 500 not JSON", "changePassword", 500, "oops", undefined, "ошибка: ");
        row("cp 403 empty", "changePassword", 403, "", undefined, "неверный статус код: 403. ");
        // change-email
        row("ce 8", "changeEmail", 400, R"({"error_code":8,"error_message":"m"})", undefined,
            "m authEmailChangeEmailSynchronously(email:): ");
        row("ce 19", "changeEmail", 400, R"({"error_code":19})", undefined,
            "неверный статус код: 400. authEmailChangeEmailSynchronously(email:): ");
        row("ce 25", "changeEmail", 400, R"({"error_code":25})", int(TsyError::emailHasWrongFormat), "");
        row("ce 26", "changeEmail", 400, R"({"error_code":26})", int(TsyError::emailEmailIsUsed), "");
        row("ce 27", "changeEmail", 400, R"({"error_code":27})", int(TsyError::emailEmailLimitExceeded), "");
        row("ce 29", "changeEmail", 400, R"({"error_code":29})", int(TsyError::emailEmailIsCurrent), "");
        // set-email
        row("se 8", "setEmail", 400, R"({"error_code":8})", undefined,
            " authEmailSetEmailSynchronously(email:code:): ");
        row("se 16", "setEmail", 400, R"({"error_code":16})", int(TsyError::emailVerificationCodeIsWrong), "");
        row("se 17", "setEmail", 400, R"({"error_code":17})", int(TsyError::emailVerificationCodeRateLimit), "");
        row("se 18", "setEmail", 400, R"({"error_code":18})", int(TsyError::emailVerificationCodeTooOld), "");
        row("se 25", "setEmail", 400, R"({"error_code":25})", int(TsyError::emailHasWrongFormat), "");
        row("se 26", "setEmail", 400, R"({"error_code":26})", int(TsyError::emailEmailIsUsed), "");
        row("se 28", "setEmail", 400, R"({"error_code":28})", int(TsyError::emailEmailOrCodeIsWrong), "");
        row("se 29", "setEmail", 400, R"({"error_code":29})", undefined, "неверный статус код: 400. ");
    }
    void statusAndErrorCodes()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        QFETCH(QString, report);
        StorageUser().setAppToken(QStringLiteral("TOK")); // the account changes need one
        const Endpoint endpoint = endpointOf(name);
        service().script(endpoint.method, endpoint.path,
                         body.isEmpty() ? Answer::empty(status) : Answer::json(status, body));
        tsy::test::LogRecorder log;
        const qsizetype reportsBefore = tsy::test::crashReports().size();

        const PackedResult result = runService(name);

        QCOMPARE(result, expected < 0 ? packedSuccess : packResult(TsyError(expected)));
        const QStringList reports = tsy::test::crashReportsSince(reportsBefore);
        if (expected < 0 || expected == int(TsyError::unauthorized)) {
            QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
        } else {
            QCOMPARE(reports.size(), 1);
            QVERIFY2(reports.first().startsWith(report), qPrintable(reports.first()));
        }
        const QString done = QStringLiteral("event: ") + logNameOf(name) + QStringLiteral(". DONE");
        // The e-mail sign-in logs DONE before the completion finds no token.
        const bool doneExpected = expected < 0 || QByteArray(QTest::currentDataTag()) == "in 200 no token";
        QCOMPARE(log.messages(QtDebugMsg).contains(done), doneExpected);
        QVERIFY(
            log.messages(QtDebugMsg).contains(QStringLiteral("event: ") + logNameOf(name) + QStringLiteral(". START")));
    }

    // A redirected sign-in is an error: the e-mail and password go nowhere else.
    void redirectedSignInSendsNothingOn_data()
    {
        QTest::addColumn<int>("status");
        for (const int status : {302, 307, 308})
            QTest::newRow(QByteArray::number(status)) << status;
    }
    void redirectedSignInSendsNothingOn()
    {
        QFETCH(int, status);
        const QByteArray elsewhere = QStringLiteral("https://localhost:%1/collect").arg(service().port()).toUtf8();
        service().script("POST", "/auth/email/signin", Answer::empty(status).withHeader("Location", elsewhere));
        const qsizetype reportsBefore = tsy::test::crashReports().size();

        QCOMPARE(runService(QStringLiteral("signIn")), packResult(TsyError::undefined));

        QCOMPARE(service().requests(QStringLiteral("/auth/email/signin")).size(), 1);
        QCOMPARE(service().requests(QStringLiteral("/collect")).size(), 0);
        QVERIFY(StorageUser().appToken().isEmpty());
        const QStringList reports = tsy::test::crashReportsSince(reportsBefore);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().startsWith(QStringLiteral("ошибка: ")) && reports.first().contains(u"-1010"),
                 qPrintable(reports.first()));
    }

    void accountChangesNeedAToken_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("change password") << "changePassword";
        QTest::newRow("change email") << "changeEmail";
        QTest::newRow("set email") << "setEmail";
    }
    void accountChangesNeedAToken()
    {
        QFETCH(QString, name);
        const qsizetype reportsBefore = tsy::test::crashReports().size();
        QCOMPARE(runService(name), packResult(TsyError::unauthorized));
        QCOMPARE(service().requests().size(), 0);
        const QStringList reports = tsy::test::crashReportsSince(reportsBefore);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().startsWith(QStringLiteral("токен не найден. ")));
    }

    void codesAreParsedBeforeSending_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("sent"); // -1: nothing sent
        QTest::newRow("plus and zero") << "+0123" << qint64(123);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("sign") << "+" << qint64(-1);
        QTest::newRow("blank") << " 1" << qint64(-1);
        QTest::newRow("letter") << "1a" << qint64(-1);
        QTest::newRow("overflow") << "99999999999999999999" << qint64(-1);
    }
    void codesAreParsedBeforeSending()
    {
        QFETCH(QString, code);
        QFETCH(qint64, sent);
        StorageUser().setAppToken(QStringLiteral("TOK"));
        service().script("POST", "/auth/email/set-password", Answer::json(400, QByteArray(R"({"error_code":16})")));
        service().script("POST", "/auth/email/set-email", Answer::json(400, QByteArray(R"({"error_code":16})")));
        const qsizetype reportsBefore = tsy::test::crashReports().size();
        const PackedResult setPassword = authEmailSetPasswordSynchronously("a@b.c", "pw", code);
        const PackedResult setEmail = authEmailSetEmailSynchronously("n@b.c", code);
        if (sent < 0) {
            QCOMPARE(setPassword, packResult(TsyError::undefined));
            QCOMPARE(setEmail, packResult(TsyError::undefined));
            QCOMPARE(service().requests().size(), 0);
            const QStringList reports = tsy::test::crashReportsSince(reportsBefore);
            QCOMPARE(reports.size(), 2);
            QVERIFY(reports[0].startsWith(
                QStringLiteral("неверный код authEmailSetPasswordSynchronously(email:pass:code:): ")));
            QVERIFY(
                reports[1].startsWith(QStringLiteral("неверный код authEmailSetEmailSynchronously(email:code:): ")));
        } else {
            const auto requests = service().requests();
            QCOMPARE(requests.size(), 2);
            for (const auto &request : requests)
                QCOMPARE(tsy::test::jsonBody(request).value(QStringLiteral("code")).toInteger(), sent);
        }
    }

    void setEmailChecksTheTokenFirst()
    {
        const qsizetype reportsBefore = tsy::test::crashReports().size();
        QCOMPARE(authEmailSetEmailSynchronously("n@b.c", "x"), packResult(TsyError::unauthorized));
        QVERIFY(tsy::test::crashReportsSince(reportsBefore).first().startsWith(QStringLiteral("токен не найден")));
    }

    void transportErrors_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("expected");
        QTest::newRow("refused while online") << true << int(TsyError::undefined);
        QTest::newRow("refused while offline") << false << int(TsyError::noInternet);
    }
    void transportErrors()
    {
        QFETCH(bool, online);
        QFETCH(int, expected);
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:1");
        setReachabilityOverride(online);
        const Result<QString> result = authEmailPreSignInSynchronously(QStringLiteral("a@b.c"));
        setReachabilityOverride(std::nullopt);
        service().exportEnvironment();
        QVERIFY(!result.ok());
        QCOMPARE(int(result.error()), expected);
    }

    // ---- the sign-in completion ----

    void emailSignInAgainstTheModel()
    {
        const auto account = service().model().createAccount(QStringLiteral("ann@example.com"), QStringLiteral("pw1"));
        const int logins = eventCount(QStringLiteral("login"));
        QCOMPARE(offMainThread([] {
                     return authEmailSignInSynchronously(QStringLiteral("ann@example.com"), QStringLiteral("pw1"));
                 }),
                 packedSuccess);
        StorageUser user;
        QCOMPARE(user.uid(), account.userId);
        QCOMPARE(service().model().sessionUser(user.appToken()), account.userId);
        QCOMPARE(user.signInMethod(), signInMethodEmail);
        QCOMPARE(user.userEmail(), QStringLiteral("ann@example.com"));
        QCOMPARE(eventCount(QStringLiteral("login")), logins + 1);
        QCOMPARE(sync->tags(), QStringList{QStringLiteral("ServiceAuthSignIn")});
        QVERIFY(service().waitForRequests(QStringLiteral("/api/install/authorized"), 1));
        QCOMPARE(
            service().requests(QStringLiteral("/api/install/authorized")).first().queryValue(QStringLiteral("is_new")),
            QStringLiteral("0"));
    }

    void signUpWithTheMailedCode()
    {
        const QString email = QStringLiteral("new.user@example.com");
        const Result<QString> action = authEmailPreSignInSynchronously(email);
        QVERIFY(action.ok());
        QCOMPARE(action.value(), QStringLiteral("signup"));
        const qint64 code = service().model().verificationCode(email);
        QVERIFY(code > 0);
        const int signUps = eventCount(QStringLiteral("sign_up"));
        QCOMPARE(offMainThread([&] {
                     return authEmailSetPasswordSynchronously(email, QStringLiteral("pw2"), QString::number(code));
                 }),
                 packedSuccess);
        QCOMPARE(eventCount(QStringLiteral("sign_up")), signUps + 1);
        QCOMPARE(StorageUser().uid(), service().model().accountByEmail(email)->userId);
    }

    void googleSignInAgainstTheModel()
    {
        const QString code = service().model().issueGoogleCode(QStringLiteral("g@example.com"));
        QSemaphore done;
        PackedResult result = 0xffff;
        authGoogleAsync({code, QStringLiteral("verifier"), QStringLiteral("http://127.0.0.1:9/cb")},
                        [&](PackedResult r) {
                            result = r;
                            done.release();
                        });
        QVERIFY(done.tryAcquire(1, 20000));
        QCOMPARE(result, packedSuccess);
        QCOMPARE(StorageUser().signInMethod(), signInMethodGoogle);
        const QJsonObject body = tsy::test::jsonBody(service().requests(QStringLiteral("/auth/gd_signin")).first());
        QCOMPARE(body.value(QStringLiteral("code_verifier")).toString(), QStringLiteral("verifier"));
    }

    void newAccountFlag_data()
    {
        QTest::addColumn<std::optional<bool>>("isNew");
        QTest::newRow("new") << std::optional<bool>(true);
        QTest::newRow("known") << std::optional<bool>(false);
        QTest::newRow("absent") << std::optional<bool>();
    }
    void newAccountFlag()
    {
        QFETCH(std::optional<bool>, isNew);
        // "??>" and "~~~" make the Base64 text use "-" and "_"
        const QString token = tokenWithPayload(R"({"id":"AbCdE12345","exp":1,"note":"??>~~~"})");
        QVERIFY(token.contains(u'-') || token.contains(u'_'));
        service().script("GET", "/api/get_profile", Answer::json(200, QByteArray("{}")));
        service().script("GET", "/api/files/space_usage",
                         Answer::json(200, QByteArray(R"({"storage_limit":10,"storage_usage":3})")));
        service().script("POST", "/api/install/authorized", Answer::empty(200));
        const int signUps = eventCount(QStringLiteral("sign_up"));
        const int logins = eventCount(QStringLiteral("login"));

        RespAuthSignIn answer;
        answer.accessToken = token;
        answer.isNew = isNew;
        QCOMPARE(offMainThread([&] { return manageAuthSignIn(answer, signInMethodGoogle); }), packedSuccess);

        StorageUser user;
        QCOMPARE(user.uid(), QStringLiteral("AbCdE12345"));
        QCOMPARE(user.appToken(), token);
        QCOMPARE(CrashReporter::shared().userId(), QStringLiteral("AbCdE12345"));
        QCOMPARE(Analytics::shared().userId(), QStringLiteral("AbCdE12345"));
        QCOMPARE(user.storageLimit(), 10);
        QCOMPARE(eventCount(QStringLiteral("sign_up")), signUps + (isNew == true));
        QCOMPARE(eventCount(QStringLiteral("login")), logins + (isNew == false));
        if (isNew) {
            QVERIFY(service().waitForRequests(QStringLiteral("/api/install/authorized"), 1));
            const auto request = service().requests(QStringLiteral("/api/install/authorized")).first();
            QCOMPARE(request.queryValue(QStringLiteral("id")), QStringLiteral("INST-9"));
            QCOMPARE(request.queryValue(QStringLiteral("is_new")), QString::number(*isNew ? 1 : 0));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + token.toUtf8());
        } else {
            QTest::qWait(200);
            QCOMPARE(service().requests(QStringLiteral("/api/install/authorized")).size(), 0);
        }
        QStringList order;
        for (const auto &request : service().requests()) {
            if (request.path != QLatin1String("/api/install/authorized"))
                order.append(request.path);
        }
        QCOMPARE(order, (QStringList{QStringLiteral("/api/get_profile"), QStringLiteral("/api/files/space_usage")}));
        QCOMPARE(sync->tags(), QStringList{QStringLiteral("ServiceAuthSignIn")});
    }

    void badTokensStoreNothing_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("payload not Base64") << QStringLiteral("aaa.b*c.sig");
        QTest::newRow("no second part") << QStringLiteral("justonepart");
        QTest::newRow("empty payload") << QStringLiteral("aaa..sig");
        QTest::newRow("id is a number") << tokenWithPayload(R"({"id":5})");
        QTest::newRow("no id") << tokenWithPayload(R"({"exp":5})");
        QTest::newRow("empty id") << tokenWithPayload(R"({"id":""})");
        QTest::newRow("empty token") << QString();
    }
    void badTokensStoreNothing()
    {
        QFETCH(QString, token);
        const qsizetype reportsBefore = tsy::test::crashReports().size();
        RespAuthSignIn answer;
        answer.accessToken = token;
        answer.isNew = true;
        QCOMPARE(manageAuthSignIn(answer, signInMethodEmail), packResult(TsyError::undefined));
        StorageUser user;
        QCOMPARE(user.appToken(), QString());
        QCOMPARE(user.uid(), QStringLiteral("0000000000"));
        QCOMPARE(service().requests().size(), 0);
        QVERIFY(sync->tags().isEmpty());
        QCOMPARE(tsy::test::crashReportsSince(reportsBefore).size(), 1);
    }

    void laterFailuresKeepTheSignIn_data()
    {
        QTest::addColumn<int>("profileStatus");
        QTest::addColumn<quint16>("syncResult");
        QTest::addColumn<quint16>("expected");
        QTest::newRow("profile 401") << 401 << packedSuccess << packResult(TsyError::unauthorized);
        QTest::newRow("sync offline") << 200 << packResult(TsyError::noInternet) << packResult(TsyError::undefined);
    }
    void laterFailuresKeepTheSignIn()
    {
        QFETCH(int, profileStatus);
        QFETCH(quint16, syncResult);
        QFETCH(quint16, expected);
        sync->setResult(syncResult);
        service().script("GET", "/api/get_profile", Answer::json(profileStatus, QByteArray("{}")));
        service().script("GET", "/api/files/space_usage",
                         Answer::json(200, QByteArray(R"({"storage_limit":1,"storage_usage":0})")));
        RespAuthSignIn answer;
        answer.accessToken = tokenWithPayload(R"({"id":"ZZZZZ00000"})");
        QCOMPARE(offMainThread([&] { return manageAuthSignIn(answer, signInMethodEmail); }), expected);
        QCOMPARE(StorageUser().uid(), QStringLiteral("ZZZZZ00000"));
        QVERIFY(!StorageUser().appToken().isEmpty());
    }
};

TSY_TEST_MAIN(TestSignIn)
#include "tst_signin.moc"
