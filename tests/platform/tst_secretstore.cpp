/*
 * Checks SecretStore's file backend. Values are stored per key under fileFolder() and kept private
 * on disk, and writing an empty value removes one. Keys that could name a path outside the folder
 * are refused, and each value stays whole under concurrent writers. QtTest runs the slots in
 * declaration order, so the first slot forces the file backend before anything else uses the
 * store.
 */
#include "TestEnv.h"
#include "platform/SecretStore.h"

#include <QDir>
#include <QThread>

using namespace tsy;

namespace
{
constexpr QFile::Permissions ownerReadWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
// Read and write for the owner only; the folder variant adds execute so the owner can enter it.
constexpr QFile::Permissions ownerOnlyFolder = ownerReadWrite | QFile::ExeOwner | QFile::ExeUser;
} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_secretstore"));
    }

    // Runs first: the backend is chosen once, at the first use in the process.
    void withoutAReachableSecretServiceSecretsGoToTheFile()
    {
        qunsetenv("TSY_SECRET_BACKEND");
        // A session bus address pointing at a path where no bus listens leaves the Secret Service
        // unreachable, so the store falls back to files.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QFile::encodeName(QStringLiteral("unix:path=") + test::isolatedRoot() + QStringLiteral("/no-bus")));
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::File);
    }

    void roundTrip()
    {
        QCOMPARE(SecretStore::read(QStringLiteral("appToken")), QString());
        QVERIFY(SecretStore::write(QStringLiteral("appToken"), QStringLiteral("first")));
        // Overwriting replaces the value, and text outside ASCII comes back unchanged.
        QVERIFY(SecretStore::write(QStringLiteral("appToken"), QStringLiteral("второй ✓")));
        QCOMPARE(SecretStore::read(QStringLiteral("appToken")), QStringLiteral("второй ✓"));
        QVERIFY(SecretStore::write(QStringLiteral("other"), QStringLiteral("x")));
        QCOMPARE(SecretStore::read(QStringLiteral("appToken")), QStringLiteral("второй ✓"));

        QVERIFY(SecretStore::write(QStringLiteral("appToken"), QString())); // empty removes
        QCOMPARE(SecretStore::read(QStringLiteral("appToken")), QString());
        QVERIFY(!QFile::exists(SecretStore::fileFolder() + QStringLiteral("/appToken")));
        QVERIFY(SecretStore::remove(QStringLiteral("appToken"))); // nothing to remove is fine
        QCOMPARE(SecretStore::read(QStringLiteral("other")), QStringLiteral("x"));
    }

    void filesArePrivate()
    {
        const QString folder = SecretStore::fileFolder();
        QDir().mkpath(folder);
        // The folder is first opened to group and other access, so the write below must tighten it
        // again rather than find it already private.
        QFile::setPermissions(folder, ownerOnlyFolder | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther);
        QVERIFY(SecretStore::write(QStringLiteral("appToken"), QStringLiteral("t")));
        QCOMPARE(QFile::permissions(folder), ownerOnlyFolder);
        QCOMPARE(QFile::permissions(folder + QStringLiteral("/appToken")), ownerReadWrite);
        QVERIFY(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    }

    void keysNeverLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("climbs out") << QStringLiteral("../escaped");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("empty") << QString();
    }

    void keysNeverLeaveTheFolder()
    {
        QFETCH(QString, key);
        QVERIFY(!SecretStore::write(key, QStringLiteral("v")));
        QCOMPARE(SecretStore::read(key), QString());
        // Nothing named escaped may appear beside the folder, which is where the first row's key
        // would point.
        QVERIFY(!QFile::exists(QFileInfo(SecretStore::fileFolder()).absolutePath() + QStringLiteral("/escaped")));
    }

    void concurrentWritersLeaveOneWholeValue()
    {
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int i = 0; i < 10; ++i)
                    SecretStore::write(QStringLiteral("appToken"), QStringLiteral("value-%1").arg(t).repeated(100));
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(30000));
        const QString value = SecretStore::read(QStringLiteral("appToken"));
        // Eight threads each write their own value ten times. Each value is a seven-character word
        // such as value-3 repeated 100 times, so every whole value is 700 characters.
        QCOMPARE(value.size(), 700);
        // Equal to its first seven characters repeated, so the stored value is one writer's whole
        // text, not pieces of two.
        QCOMPARE(value, value.left(7).repeated(100));
    }
};

TSY_TEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
