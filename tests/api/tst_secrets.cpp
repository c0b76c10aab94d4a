#include "ApiFixture.h"
#include "TestEnv.h"
#include "api/AccountServices.h"
#include "api/AuthServices.h"
#include "api/SignOutServices.h"
#include "platform/Log.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QRegularExpression>
#include <QStandardPaths>

using namespace tsy;
using testservice::Answer;
using tsy::test::offMainThread;
using tsy::test::runOffMainThread;
using tsy::test::service;

namespace
{

QString readDataFile(const QString &name)
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Passwords, verification codes, auth codes and tokens never reach the log
// file or the crash reports, whatever the exchange.
class TestSecrets : public QObject
{
    Q_OBJECT
    QStringList secrets;
    QList<qint64> codes;

  private Q_SLOTS:
    void initTestCase()
    {
        installLogHandler();
        // Release builds keep debug lines off; the network dumps are what this test reads.
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
        service();
        PersistenceController::shared();
        writeSetting(keyInstallId, QStringLiteral("INST-S"));
    }

    void fullAccountLifeLeavesNoSecretInTheLogs()
    {
        tsy::test::SyncRecorder sync;
        const QString email = QStringLiteral("secret.user@example.com");
        const QString firstPass = QStringLiteral("Pass-One-7f3k");
        const QString secondPass = QStringLiteral("Pass-Two-9q2m");
        secrets << firstPass << secondPass;

        QVERIFY(authEmailPreSignInSynchronously(email).ok());
        codes << service().model().verificationCode(email);
        QCOMPARE(offMainThread([&] {
                     return authEmailSetPasswordSynchronously(email, firstPass, QString::number(codes.last()));
                 }),
                 packedSuccess);
        secrets << StorageUser().appToken();

        QCOMPARE(offMainThread([&] { return authEmailSignInSynchronously(email, QStringLiteral("Wrong-Pass-4x8z")); }),
                 packResult(TsyError::emailPassIsWrong));
        secrets << QStringLiteral("Wrong-Pass-4x8z");
        QCOMPARE(offMainThread([&] { return authEmailSignInSynchronously(email, firstPass); }), packedSuccess);
        secrets << StorageUser().appToken();

        QCOMPARE(authEmailChangePasswordSynchronously(firstPass, secondPass), packedSuccess);
        const QString newEmail = QStringLiteral("secret.new@example.com");
        QCOMPARE(authEmailChangeEmailSynchronously(newEmail), packedSuccess);
        codes << service().model().verificationCode(newEmail);
        QCOMPARE(authEmailSetEmailSynchronously(newEmail, QString::number(codes.last())), packedSuccess);

        QCOMPARE(authEmailRestorePasswordSynchronously(newEmail), packedSuccess);
        codes << service().model().verificationCode(newEmail);
        QCOMPARE(offMainThread([&] {
                     return authEmailSetPasswordSynchronously(newEmail, QStringLiteral("Pass-Three-1b5n"),
                                                              QString::number(codes.last()));
                 }),
                 packedSuccess);
        secrets << QStringLiteral("Pass-Three-1b5n") << StorageUser().appToken();

        const QString googleCode = service().model().issueGoogleCode(QStringLiteral("g.secret@example.com"));
        secrets << googleCode;
        PackedResult google = 0xffff;
        runOffMainThread([&] {
            ServiceAuthGoogleSignIn({googleCode, QStringLiteral("Verifier-8c1d"), std::nullopt},
                                    [&](PackedResult r) { google = r; });
        });
        QCOMPARE(google, packedSuccess);
        secrets << StorageUser().appToken() << QStringLiteral("Verifier-8c1d");

        // A refused token on a failing call: the error paths log too.
        service().script("POST", "/auth/email/change-password",
                         Answer::json(400, QByteArray(R"({"error_code":24,"error_message":"m"})")));
        authEmailChangePasswordSynchronously(QStringLiteral("Old-Guess-3v7t"), QStringLiteral("New-Guess-6w2r"));
        secrets << QStringLiteral("Old-Guess-3v7t") << QStringLiteral("New-Guess-6w2r");

        QVERIFY(service().waitForRequests(QStringLiteral("/api/install/authorized"), 1));
        QTest::qWait(200); // let the install-authorized notifications finish logging
        // The sign-out empties the log file: what it held is read first.
        const QString logBeforeSignOut = readDataFile(QStringLiteral("tessary.log"));
        // (off the main thread, as the program signs out: the sign-out waits for the store)
        QSemaphore signedOut;
        runOffMainThread([&] { ServiceSignOut([&](PackedResult) { signedOut.release(); }); });
        QVERIFY(signedOut.tryAcquire());

        // The addresses are the user's too: the dumps mask them like the passwords.
        secrets << email << newEmail << QStringLiteral("g.secret@example.com");

        const QString log = logBeforeSignOut + readDataFile(QStringLiteral("tessary.log"));
        const QString reports = readDataFile(QStringLiteral("crash-reports.jsonl"));
        // The dumps were written: the secrets were there to leak.
        QVERIFY(log.contains(QLatin1String("~ REQUEST ~")));
        QVERIFY(log.contains(QLatin1String(R"("pass":"***")")));
        QVERIFY(log.contains(QLatin1String(R"("email":"***")")));
        QVERIFY(log.contains(QLatin1String(R"("access_token":"***")")));
        QVERIFY(log.contains(QLatin1String("Authorization: ***")));

        for (const QString &secret : std::as_const(secrets)) {
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!log.contains(secret), qPrintable(secret));
            QVERIFY2(!reports.contains(secret), qPrintable(secret));
        }
        static const QRegularExpression codeMember(QStringLiteral(R"("code"\s*:\s*[0-9])"));
        QVERIFY(!log.contains(codeMember));
        for (const qint64 code : std::as_const(codes)) {
            if (code < 100000)
                continue; // too short to tell apart from other numbers; the member check covers it
            const QRegularExpression standalone(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(code));
            QVERIFY2(!log.contains(standalone), qPrintable(QString::number(code)));
        }
    }
};

TSY_TEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
