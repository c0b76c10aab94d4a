/*
 * Checks the crash-report texts for service failures. textsComeFromTheTable passes each
 * ServiceReport and its details to serviceReportMessage and compares the full message.
 * aReportNamesTheCallersLine calls reportService, reportServiceMessage and storedTokenOrReport,
 * then reads back the reports they recorded, each ending with the caller's name and source line.
 */
#include "ApiFixture.h"
#include "TestEnv.h"
#include "api/ServiceReports.h"
#include "platform/CrashReporter.h"
#include "store/StorageUser.h"

using namespace tsy;

// QTest::addColumn and QFETCH need ServiceReport registered as a metatype before it can be a data
// column.
Q_DECLARE_METATYPE(tsy::ServiceReport)

// The report table: every text as the crash reports have always shown it,
// the details put in their places, and the message with its signature and
// the caller's line.
class TestServiceReports : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void textsComeFromTheTable_data()
    {
        QTest::addColumn<ServiceReport>("report");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QString>("message");
        auto row = [](const char *name, ServiceReport report, QStringList details, const QString &text) {
            QTest::newRow(name) << report << details << text + QStringLiteral(". S(_:): 7");
        };
        row("no status", ServiceReport::noStatus, {}, QStringLiteral("неверный статус код"));
        row("status", ServiceReport::badStatusCode, {QStringLiteral("500")},
            QStringLiteral("неверный статус код: 500"));
        row("answer", ServiceReport::badAnswer, {}, QStringLiteral("неверный ответ"));
        row("response", ServiceReport::badResponse, {}, QStringLiteral("неверный response"));
        row("failure", ServiceReport::failure, {QStringLiteral("timed out")}, QStringLiteral("ошибка: timed out"));
        row("token", ServiceReport::tokenNotFound, {}, QStringLiteral("токен не найден"));
        row("install id", ServiceReport::installIdNotFound, {}, QStringLiteral("installId не найден"));
        row("signed out", ServiceReport::userAlreadySignedOut, {QStringLiteral("401")},
            QStringLiteral("пользователь уже разлогинен: 401"));
        row("documents", ServiceReport::documentsFolderNotFound, {}, QStringLiteral("Documents folder not found"));
        row("file", ServiceReport::fileNotFound, {QStringLiteral("f у a.png")},
            QStringLiteral("файл не найден f у a.png"));
        row("too large", ServiceReport::fileOverSizeLimit, {QStringLiteral("f у a.png")},
            QStringLiteral("пользователь пытается выгрузить файл больше разрешенного размера f у a.png"));
        row("storage full", ServiceReport::storageFull, {QStringLiteral("f у a.png")},
            QStringLiteral(
                "у пользователя закончилось место в хранилище. Пользователь пытается выгрузить файл f у a.png"));
        row("refused", ServiceReport::uploadRefused, {QStringLiteral("9"), QStringLiteral("f у a.png")},
            QStringLiteral("пользователь пытается выгрузить файл но получил код ошибки 9 для f у a.png"));
        row("image", ServiceReport::imageNotDownloaded, {QStringLiteral("f")},
            QStringLiteral("не скачалась картинка f (ну или не скопировалась)"));
        // The first detail "%2" must come out literally, and "x" must fill only its own place. A
        // detail's text is never re-read as a placeholder.
        row("detail holding a marker", ServiceReport::uploadRefused, {QStringLiteral("%2"), QStringLiteral("x")},
            QStringLiteral("пользователь пытается выгрузить файл но получил код ошибки %2 для x"));
        // The service's own message and the code check end with a space, not ". ".
        QTest::newRow("wrong code") << ServiceReport::wrongCode << QStringList()
                                    << QStringLiteral("неверный код S(_:): 7");
        QTest::newRow("service message") << ServiceReport::serviceMessage << QStringList{QStringLiteral("Bad email")}
                                         << QStringLiteral("Bad email S(_:): 7");
    }
    void textsComeFromTheTable()
    {
        QFETCH(ServiceReport, report);
        QFETCH(QStringList, details);
        QFETCH(QString, message);
        // These signature and line arguments match the suffix the data rows append.
        QCOMPARE(serviceReportMessage(report, details, "S(_:)", 7), message);
    }

    void aReportNamesTheCallersLine()
    {
        // Counting the reports already recorded lets crashReportsSince return only the ones this
        // test adds.
        const qsizetype before = CrashReporter::shared().recordedErrors().size();
        // __LINE__ + 1 is the reportService call below. line + 1 is then the reportServiceMessage
        // call.
        const int line = __LINE__ + 1;
        reportService("Caller(_:)", ServiceReport::badStatusCode, {QStringLiteral("503")});
        // With no message text, the report is only a space, the caller and the line: " Caller(_:):
        // N".
        reportServiceMessage("Caller(_:)", std::nullopt);
        // An empty stored token makes storedTokenOrReport return empty and record "токен не
        // найден" with its own caller line.
        StorageUser().setAppToken(QString());
        const int tokenLine = __LINE__ + 1;
        QVERIFY(storedTokenOrReport("Caller(_:)").isEmpty());
        const QStringList reports = test::crashReportsSince(before);
        QCOMPARE(reports, (QStringList{QStringLiteral("неверный статус код: 503. Caller(_:): %1").arg(line),
                                       QStringLiteral(" Caller(_:): %1").arg(line + 1),
                                       QStringLiteral("токен не найден. Caller(_:): %1").arg(tokenLine)}));
    }
};

TSY_TEST_MAIN(TestServiceReports)
#include "tst_servicereports.moc"
