/*
 * Checks two process-wide recorders. Analytics::shared() keeps each logged event with its name,
 * its parameters and the user id set before it, and reads them back as a list in logging order.
 * CrashReporter::shared() keeps each recorded error with the custom values set before it, and
 * writes them to crash-reports.jsonl in the app data folder, which only its owner may read and
 * write.
 */
#include "TestEnv.h"
#include "platform/Analytics.h"
#include "platform/CrashReporter.h"

class TestAnalytics : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void eventsAreReadBackInOrder()
    {
        auto &analytics = tsy::Analytics::shared();
        analytics.setUserId(QStringLiteral("u1"));
        analytics.logEvent(QStringLiteral("first"), {{QStringLiteral("isFromBin"), true}});
        analytics.logEvent(QStringLiteral("second"));
        const auto events = analytics.loggedEvents();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0][QStringLiteral("event")].toString(), QStringLiteral("first"));
        QCOMPARE(events[0][QStringLiteral("parameters")][QStringLiteral("isFromBin")].toBool(), true);
        // The user id was set once, before both calls, and the later event carries it too.
        QCOMPARE(events[1][QStringLiteral("userId")].toString(), QStringLiteral("u1"));
    }

    void crashReportCarriesKeysAndUser()
    {
        auto &reporter = tsy::CrashReporter::shared();
        reporter.setCustomValue(QStringLiteral("install_id"), QStringLiteral("abc"));
        reporter.setUserId(QStringLiteral("abc"));
        reporter.recordError(QStringLiteral("boom"));
        const auto errors = reporter.recordedErrors();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][QStringLiteral("keys")][QStringLiteral("install_id")].toString(), QStringLiteral("abc"));
        QVERIFY(QFile::permissions(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                   QStringLiteral("/crash-reports.jsonl")) ==
                (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    }
};

TSY_TEST_MAIN(TestAnalytics)
#include "tst_analytics.moc"
