/*
 * Checks that installLogHandler writes Qt log lines to tessary.log in the app data folder, which
 * only its owner may read and write. Each line ends in the category, the level and the message.
 */
#include "TestEnv.h"
#include "platform/Log.h"

#include <QStandardPaths>

class TestLog : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        // These names decide the app data folder where the log file is looked for.
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_log"));
    }

    void linesGoToAPrivateLogFile()
    {
        tsy::installLogHandler();
        // Release builds turn debug lines off by default; this test wants them.
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
        qCCritical(lcMain, "%s, %s", "boom", "");
        qCDebug(lcMain) << "trace line";
        // Restoring the default handler keeps later messages out of the file, so it holds just the
        // two lines above.
        qInstallMessageHandler(nullptr);

        const QString path =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tessary.log");
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // A qCCritical line carries the word error, and the empty second argument leaves a
        // trailing space after the comma.
        QVERIFY2(lines[0].endsWith(QStringLiteral(" app.tessary.main error: boom, ")), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(QStringLiteral(" app.tessary.main debug: trace line")), qPrintable(lines[1]));
    }
};

TSY_TEST_MAIN(TestLog)
#include "tst_log.moc"
