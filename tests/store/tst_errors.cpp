/*
 * Tests the store's error reporting and JWT payload decoding as Qt Test slots. reportError must
 * write exactly one critical log line in the "app.tessary.main" category and add one record to the
 * crash reporter. The TSY_CONTEXT and TSY_MESSAGE macros must append the line they are called
 * from. Every error case must pack to 0x100 plus its value and unpack back. decodeJwtPayload must
 * accept absent or null claims but reject claims of the wrong type, and any input that is not a
 * JSON object.
 */
#include "LogCapture.h"
#include "TestEnv.h"
#include "TestStore.h"
#include "platform/CrashReporter.h"
#include "store/Errors.h"
#include "store/Jwt.h"

using namespace tsy;

class TestErrors : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    // Runs once before the first test slot, so every slot sees these application names.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_errors"));
    }

    void reportWritesOneErrorLineAndOneCrashReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("line");
        // The expected line is the message, a comma and a space, then the context; with an empty
        // context it still ends in ", ".
        QTest::newRow("empty context") << QStringLiteral("неверный статус код: 500. f(): 7") << QString()
                                       << QStringLiteral("неверный статус код: 500. f(): 7, ");
        QTest::newRow("with context") << QStringLiteral("disk I/O error") << QStringLiteral("saveContextUi(): 42")
                                      << QStringLiteral("disk I/O error, saveContextUi(): 42");
    }

    void reportWritesOneErrorLineAndOneCrashReport()
    {
        QFETCH(QString, message);
        QFETCH(QString, context);
        QFETCH(QString, line);
        // A snapshot taken before the call, so the check is on the growth by one and does not
        // depend on errors recorded by earlier rows or slots.
        const auto before = CrashReporter::shared().recordedErrors();
        {
            // The block bounds the capture's lifetime to the single reportError call, so only its
            // line is counted.
            LogCapture log;
            // With no context the error goes through AppErrors::crashlyticsError, and the record's
            // context must still come back empty.
            if (context.isEmpty())
                reportError(AppErrors::crashlyticsError(message));
            else
                reportError(message, context);
            QCOMPARE(log.lines().size(), 1);
            QCOMPARE(log.lines().first().type, QtCriticalMsg);
            QCOMPARE(log.lines().first().category, QStringLiteral("app.tessary.main"));
            QCOMPARE(log.lines().first().message, line);
        }
        const auto after = CrashReporter::shared().recordedErrors();
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(after.last()[QStringLiteral("description")].toString(), message);
        QCOMPARE(after.last()[QStringLiteral("context")].toString(), context);
    }

    void reportMacrosFormTheConvention()
    {
        // The macro on the following line expands __LINE__ there, hence the +1.
        const int line = __LINE__ + 1;
        const QString context = TSY_CONTEXT("saveContextUi()");
        QCOMPARE(context, QStringLiteral("saveContextUi(): %1").arg(line));
        const int line2 = __LINE__ + 1;
        // The expected message is the text, ". ", the function name, ": " and the line.
        const QString message = TSY_MESSAGE(QStringLiteral("токен не найден"), "syncNotes(_:)");
        QCOMPARE(message, QStringLiteral("токен не найден. syncNotes(_:): %1").arg(line2));
    }

    void installIdGoesToTheCrashReporter()
    {
        // The one id must show up three ways: as a custom value, as the user id, and in the keys
        // of a later recorded error.
        setCrashReportInstallId(QStringLiteral("2F1C7D0A-0000-4000-8000-00000000ABCD"));
        QCOMPARE(CrashReporter::shared().customValue(QStringLiteral("install_id")),
                 QStringLiteral("2F1C7D0A-0000-4000-8000-00000000ABCD"));
        QCOMPARE(CrashReporter::shared().userId(), QStringLiteral("2F1C7D0A-0000-4000-8000-00000000ABCD"));
        reportError(AppErrors::crashlyticsError(QStringLiteral("x")));
        const QJsonObject last = CrashReporter::shared().recordedErrors().last();
        QCOMPARE(last[QStringLiteral("keys")][QStringLiteral("install_id")].toString(),
                 QStringLiteral("2F1C7D0A-0000-4000-8000-00000000ABCD"));
    }

    void packedResultsRoundTripEveryCase()
    {
        QSet<QString> names;
        for (int value = 0; value < tsyErrorCaseCount; ++value) {
            const auto error = TsyError(value);
            const PackedResult packed = packResult(error);
            // Each case packs to 0x100 plus its value, e.g. noInternet as 5 gives 0x105.
            QCOMPARE(packed, PackedResult(0x100 + value));
            QCOMPARE(unpackResult(packed), std::optional<TsyError>(error));
            // A Status built from the error must pack the same as the bare error.
            QCOMPARE(packResult(Status(error)), packed);
            names.insert(tsyErrorName(error));
        }
        // Distinct, non-empty names for every case mean no two cases share a name.
        QCOMPARE(names.size(), tsyErrorCaseCount);
        QVERIFY(!names.contains(QString()));
        // Success packs to packedSuccess, which unpacks to no error at all.
        QCOMPARE(packResult(success()), packedSuccess);
        QCOMPARE(unpackResult(packedSuccess), std::nullopt);
        QCOMPARE(packResult(TsyError::noInternet), PackedResult(0x105));
        QCOMPARE(packResult(TsyError::emailEmailPassCurrentIsWrong), PackedResult(0x116));
    }

    void jwtPayloadDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("userId");
        QTest::addColumn<QVariant>("xsrfToken");
        QTest::addColumn<QVariant>("exp");
        const QVariant none;
        const QString id = QStringLiteral("AbCdEfGhIj");
        QTest::newRow("all claims") << QByteArray(R"({"id":"AbCdEfGhIj","xsrf_token":"x1","exp":1767225600})") << true
                                    << QVariant(id) << QVariant(QStringLiteral("x1")) << QVariant(qint64(1767225600));
        QTest::newRow("no exp") << QByteArray(R"({"id":"AbCdEfGhIj"})") << true << QVariant(id) << none << none;
        QTest::newRow("nulls and other keys")
            << QByteArray(R"({"id":null,"xsrf_token":null,"exp":null,"iat":"whatever"})") << true << none << none
            << none;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so an exact qint64
        // shows exp is not read through a double.
        QTest::newRow("large exp") << QByteArray(R"({"exp":9007199254740993})") << true << none << none
                                   << QVariant(qint64(9007199254740993LL));
        QTest::newRow("id is a number") << QByteArray(R"({"id":12345})") << false << none << none << none;
        QTest::newRow("xsrf is a Boolean") << QByteArray(R"({"xsrf_token":true})") << false << none << none << none;
        QTest::newRow("exp is a text") << QByteArray(R"({"exp":"1767225600"})") << false << none << none << none;
        QTest::newRow("exp is a fraction") << QByteArray(R"({"exp":1.5})") << false << none << none << none;
        // 1e300 is far beyond the qint64 range, so decoding must fail.
        QTest::newRow("exp out of range") << QByteArray(R"({"exp":1e300})") << false << none << none << none;
        QTest::newRow("not an object") << QByteArray(R"(["id"])") << false << none << none << none;
        QTest::newRow("not JSON") << QByteArray("\x89PNG") << false << none << none << none;
    }

    void jwtPayloadDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QVariant, userId);
        QFETCH(QVariant, xsrfToken);
        QFETCH(QVariant, exp);
        QString error;
        const std::optional<JwtPayload> payload = decodeJwtPayload(json, &error);
        QCOMPARE(payload.has_value(), ok);
        // The error text must be empty exactly when a payload comes back.
        QCOMPARE(error.isEmpty(), ok);
        if (!ok)
            return;
        // Turns an optional claim into a QVariant that is invalid when the claim is absent,
        // matching the rows' `none`.
        const auto variantOf = [](const auto &claim) { return claim ? QVariant(*claim) : QVariant(); };
        QCOMPARE(variantOf(payload->userId), userId);
        QCOMPARE(variantOf(payload->xsrfToken), xsrfToken);
        QCOMPARE(variantOf(payload->exp), exp);
    }
};

TSY_TEST_MAIN(TestErrors)
#include "tst_errors.moc"
