/*
 * Checks the app-information helpers against fixed inputs. The version is compared with the one
 * declared in the top-level CMakeLists.txt, assets are read from Qt resources that the slot
 * registers, and the public-toggle allow list is read from QSettings with a built-in fallback.
 * Random strings are checked for shape and for an even spread over 62 characters, and the time and
 * analytics helpers are checked against the clock and the logged events. Slots share only
 * QSettings and the analytics log, and publicToggleAllowList removes its key again when done.
 */
#include "TestEnv.h"
#include "TestResources.h"
#include "platform/Analytics.h"
#include "store/AnalyticsEvents.h"
#include "store/AppInfo.h"
#include "store/StorageUser.h"

#include <QRegularExpression>
#include <QSettings>

using namespace tsy;

class TestAppInfo : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        // Naming the organization and application gives the default QSettings() a store of its own
        // for this test.
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_appinfo"));
    }

    void appVersionIsTheProjectVersion()
    {
        // The top-level CMakeLists.txt of the source tree this test was built
        // from (the source folder as CMake names it: __FILE__ may be relative
        // to the build folder when the compiler cache rewrites paths).
        QFile cmake(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../CMakeLists.txt"));
        QVERIFY(cmake.open(QIODevice::ReadOnly));
        // Captures the dotted version after VERSION, e.g. "1.4.2" from "project(tessary VERSION
        // 1.4.2".
        const QRegularExpression project(QStringLiteral(R"(project\(\s*tessary\s+VERSION\s+([0-9.]+))"));
        const QRegularExpressionMatch match = project.match(QString::fromUtf8(cmake.readAll()));
        QVERIFY(match.hasMatch());
        QCOMPARE(appVersion(), match.captured(1));
    }

    void dataAssets()
    {
        // A non-empty result is a reason to skip the slot when the resources cannot be registered.
        const QString skip = tsy::test::registerTestResources({
            {QStringLiteral(":/assets/pp"), QStringLiteral("Политика конфиденциальности\n").toUtf8()},
            {QStringLiteral(":/assets/broken"), QByteArray("ok \xff\xfe bytes")},
            {QStringLiteral(":/assets/empty"), QByteArray()},
        });
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QCOMPARE(readDataAssetText(QStringLiteral("pp")), QStringLiteral("Политика конфиденциальности\n"));
        QCOMPARE(privacyPolicyText(), QStringLiteral("Политика конфиденциальности\n"));
        // Bytes that are not valid UTF-8 read as an empty string, the same as an empty or missing
        // asset.
        QCOMPARE(readDataAssetText(QStringLiteral("broken")), QString());
        QCOMPARE(readDataAssetText(QStringLiteral("empty")), QString());
        QCOMPARE(readDataAssetText(QStringLiteral("missing")), QString());
        QCOMPARE(termsText(), QString()); // not registered here
    }

    void publicToggleAllowList()
    {
        QSettings().remove(keyPublicToggleAllowedUserIds);
        const QSet<QString> builtIn = publicToggleAllowedUserIds();
        // With the setting removed the built-in list is used: four ids of ten letters or digits.
        QCOMPARE(builtIn.size(), 4);
        const QRegularExpression userId(QStringLiteral("^[a-zA-Z0-9]{10}$"));
        for (const QString &id : builtIn)
            QVERIFY2(userId.match(id).hasMatch(), qPrintable(id));

        writeSetting(keyPublicToggleAllowedUserIds,
                     QStringList{QStringLiteral("AAAAAAAAAA"), QStringLiteral("BBBBBBBBBB")});
        QCOMPARE(publicToggleAllowedUserIds(),
                 (QSet<QString>{QStringLiteral("AAAAAAAAAA"), QStringLiteral("BBBBBBBBBB")}));
        // A stored value that is not a list of strings is ignored, and the built-in list comes
        // back.
        writeSetting(keyPublicToggleAllowedUserIds, 17);
        QCOMPARE(publicToggleAllowedUserIds(), builtIn);
        QSettings().remove(keyPublicToggleAllowedUserIds);
    }

    void randomStringShape()
    {
        // Zero and negative lengths give an empty string.
        QCOMPARE(randomString(0), QString());
        QCOMPARE(randomString(-3), QString());
        const QRegularExpression shape(QStringLiteral("^[a-zA-Z0-9]{10}$"));
        for (int i = 0; i < 100; ++i) {
            const QString s = randomString(10);
            QVERIFY2(shape.match(s).hasMatch(), qPrintable(s));
        }
        QCOMPARE(randomString(1000).size(), 1000);
    }

    // Every character must be equally likely. A draw that takes a random byte
    // modulo 62 makes the first eight characters 25% more frequent, which
    // this chi-square test (61 degrees of freedom) rejects by a wide margin;
    // a fair draw fails it about once in a million runs.
    void randomStringIsUniform()
    {
        const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        QHash<QChar, qint64> counts;
        // 62000 strings of 10 give 620000 characters, so each of the 62 expects 620000 / 62 =
        // 10000. A character seen 10100 times adds 100² / 10000 = 1 to the sum.
        const int draws = 62000;
        for (int i = 0; i < draws; ++i)
            for (const QChar c : randomString(10))
                ++counts[c];
        // Together with the shape test, exactly 62 distinct characters means every alphabet
        // character appeared and nothing else did.
        QCOMPARE(counts.size(), 62);
        const double expected = draws * 10.0 / 62.0;
        double chiSquare = 0;
        for (const QChar c : alphabet) {
            const double d = counts.value(c) - expected;
            chiSquare += d * d / expected;
        }
        QVERIFY2(chiSquare < 130.0, qPrintable(QStringLiteral("chi-square %1").arg(chiSquare)));
    }

    void msSinceCountsFromNow()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 now = nowMs();
        QVERIFY(now >= before && now - before < 5000);
        // A time one minute back gives about 60000 ms, and the 5 s margin allows for a slow run.
        const qint64 elapsed = msSince(now - 60000);
        QVERIFY(elapsed >= 60000 && elapsed < 65000);
    }

    void analyticsEvents()
    {
        Analytics::shared().setUserId(QStringLiteral("AbCdEfGhIj"));
        logClickSaveLocationNote(true, false);
        logSignUp();
        logLogin();
        const QList<QJsonObject> events = Analytics::shared().loggedEvents();
        // Earlier slots may have logged events too, so only the last three, logged just above, are
        // checked, in order.
        QVERIFY(events.size() >= 3);
        const QJsonObject save = events[events.size() - 3];
        QCOMPARE(save[QStringLiteral("event")].toString(), QStringLiteral("click_save_location_note"));
        QCOMPARE(save[QStringLiteral("parameters")].toObject(),
                 (QJsonObject{{QStringLiteral("onStorage"), true}, {QStringLiteral("hasParent"), false}}));
        QCOMPARE(save[QStringLiteral("userId")].toString(), QStringLiteral("AbCdEfGhIj"));
        // sign_up and login carry the same single parameter, with no other members.
        const QJsonObject method{{QStringLiteral("method"), QStringLiteral("Apple")}};
        QCOMPARE(events[events.size() - 2][QStringLiteral("event")].toString(), QStringLiteral("sign_up"));
        QCOMPARE(events[events.size() - 2][QStringLiteral("parameters")].toObject(), method);
        QCOMPARE(events.last()[QStringLiteral("event")].toString(), QStringLiteral("login"));
        QCOMPARE(events.last()[QStringLiteral("parameters")].toObject(), method);
    }
};

TSY_TEST_MAIN(TestAppInfo)
#include "tst_appinfo.moc"
