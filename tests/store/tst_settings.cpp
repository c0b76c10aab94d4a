/*
 * Tests StorageUser, which reads and writes through QSettings and keeps the app token in
 * SecretStore instead. Before every test, init empties the settings file, removes the stored token
 * and sets a US English default locale, so each test starts from the defaults. Most tests write
 * through one StorageUser and read through a fresh one, which shows the values live in shared
 * storage and not in the object. The cases cover defaults, round trips, stored values of the wrong
 * type, text left by an earlier run, what reset clears, where the token lives and with which file
 * modes, the locale-based date format, and when SettingsNotifier::changed fires.
 */
#include "TestEnv.h"
#include "platform/SecretStore.h"
#include "store/StorageUser.h"

#include <QSettings>
#include <QSignalSpy>
#include <QThread>

using namespace tsy;

namespace
{

// Mode 0600 as Qt flags; the Owner and User pairs are both expected because the test process owns
// the files it checks.
constexpr QFile::Permissions ownerReadWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// The file QSettings uses for the organization and application names set in initTestCase, so it is
// only meaningful after that slot has run.
QString settingsPath()
{
    return QSettings().fileName();
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        // These names choose the settings file, so the test's writes stay apart from any other
        // application's settings.
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_settings"));
    }

    // Runs before every test. clear() cannot reach the token, which tokenLivesOnlyInTheSecretStore
    // shows is kept outside the settings file, so SecretStore is emptied on its own. The locale is
    // pinned because the default date format depends on it.
    void init()
    {
        QSettings settings;
        settings.clear();
        // Writes the emptied state to disk, so tests that read the file's bytes or overwrite it
        // see no leftovers from the test before.
        settings.sync();
        SecretStore::remove(keyAppToken);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // With nothing stored, each getter returns its default. Not every default is zero or empty:
    // uid gives ten zeros and lastSyncNotesError gives 1.
    void defaultsWithNothingStored()
    {
        const StorageUser user;
        QCOMPARE(user.appToken(), QString());
        QCOMPARE(user.uid(), QStringLiteral("0000000000"));
        QCOMPARE(user.signInMethod(), 0);
        QCOMPARE(user.tsLastSyncNotes(), 0);
        QCOMPARE(user.tsLastSyncStoragePosition(), 0);
        QCOMPARE(user.lastSyncNotesError(), 1);
        QCOMPARE(user.tsRateAsked(), 0);
        QCOMPARE(user.userEmail(), QString());
        QCOMPARE(user.emailIsConfirmed(), 0);
        QCOMPARE(user.userExceededFilesLimit(), false);
        QCOMPARE(user.storageLimit(), 0);
        QCOMPARE(user.storageUsage(), 0);
        QCOMPARE(readDefaultString(keyInstallId, QString()), QString());
        QCOMPARE(readDefaultString(keyDeviceModel, QString()), QString());
    }

    void writesReadBack()
    {
        StorageUser user;
        user.setUid(QStringLiteral("AbCdEfGhIj"));
        // This value is above the 32-bit range, so the round trip shows the timestamp keeps all of
        // its 19 digits.
        user.setTsLastSyncNotes(1712345678901234567LL);
        user.setLastSyncNotesError(13);
        user.setUserExceededFilesLimit(true);
        // The negative limit is expected back unchanged: the write is not range-checked.
        user.setStorageLimit(-5);
        const StorageUser other; // no state of its own: a fresh view sees every write
        QCOMPARE(other.uid(), QStringLiteral("AbCdEfGhIj"));
        QCOMPARE(other.tsLastSyncNotes(), 1712345678901234567LL);
        QCOMPARE(other.lastSyncNotesError(), 13);
        QCOMPARE(other.userExceededFilesLimit(), true);
        QCOMPARE(other.storageLimit(), -5);
    }

    // Each row stores a value of the wrong type under a key, bypassing the typed setters, and
    // expects the getter to return that key's default instead of converting.
    void wrongTypeReadsDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        const QVariant zero = QVariant::fromValue<qint64>(0);
        QTest::newRow("text under an Int") << keyStorageLimit << QVariant(QStringLiteral("lots")) << zero;
        // 2.5 is neither rounded nor truncated to 2. The default is 1, as in
        // defaultsWithNothingStored.
        QTest::newRow("fraction under an Int")
            << keyLastSyncNotesError << QVariant(2.5) << QVariant::fromValue<qint64>(1);
        QTest::newRow("fraction text under an Int")
            << keyLastSyncNotesError << QVariant(QStringLiteral("2.5")) << QVariant::fromValue<qint64>(1);
        // true is not read as the number 1.
        QTest::newRow("Bool under an Int") << keyTsRateAsked << QVariant(true) << zero;
        QTest::newRow("list under an Int") << keyStorageUsage << QVariant(QStringList{QStringLiteral("1")}) << zero;
        // 42 is not turned into the text "42". The uid default of ten zeros comes back instead.
        QTest::newRow("number under a String") << keyUid << QVariant(42) << QVariant(QStringLiteral("0000000000"));
        QTest::newRow("Bool under a String") << keyUserEmail << QVariant(true) << QVariant(QString());
        QTest::newRow("text under a Bool")
            << keyUserExceededFilesLimit << QVariant(QStringLiteral("yes")) << QVariant(false);
        // The number 1 is not taken as true.
        QTest::newRow("number under a Bool") << keyUserExceededFilesLimit << QVariant(1) << QVariant(false);
    }

    void wrongTypeReadsDefault()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        // writeSetting stores the raw QVariant, so the file holds exactly the row's mistyped
        // value.
        writeSetting(key, stored);
        const StorageUser user;
        // Maps each key used by the data rows to its typed getter, wrapped in a QVariant so one
        // QCOMPARE fits every row. Every row's key has an entry here.
        const QHash<QString, std::function<QVariant()>> getters = {
            {keyStorageLimit, [&] { return QVariant::fromValue(user.storageLimit()); }},
            {keyStorageUsage, [&] { return QVariant::fromValue(user.storageUsage()); }},
            {keyLastSyncNotesError, [&] { return QVariant::fromValue(user.lastSyncNotesError()); }},
            {keyTsRateAsked, [&] { return QVariant::fromValue(user.tsRateAsked()); }},
            {keyUid, [&] { return QVariant(user.uid()); }},
            {keyUserEmail, [&] { return QVariant(user.userEmail()); }},
            {keyUserExceededFilesLimit, [&] { return QVariant(user.userExceededFilesLimit()); }},
        };
        QCOMPARE(getters.value(key)(), expected);
    }

    // The settings file keeps no types: values written by an earlier run come
    // back as text and must still read as their settings' types.
    void valuesFromAnEarlierRun()
    {
        // The file is written by hand, before any StorageUser exists, to copy what an earlier run
        // left on disk.
        QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // storageLimit needs more than 32 bits. tsRateAsked holds non-numeric text, so it must
        // read as its default of 0.
        file.write("[General]\nuid=0123456789\nstorageLimit=10737418240\nuserExceededFilesLimit=true\n"
                   "lastSyncNotesError=13\ntsRateAsked=soon\n");
        file.close();
        const StorageUser user;
        QCOMPARE(user.uid(), QStringLiteral("0123456789"));
        QCOMPARE(user.storageLimit(), 10737418240LL);
        QCOMPARE(user.userExceededFilesLimit(), true);
        QCOMPARE(user.lastSyncNotesError(), 13);
        QCOMPARE(user.tsRateAsked(), 0);
    }

    void resetClearsTheAccountAndKeepsTheRest()
    {
        StorageUser user;
        user.setAppToken(QStringLiteral("token-1"));
        user.setUid(QStringLiteral("AbCdEfGhIj"));
        user.setSignInMethod(2);
        user.setTsLastSyncNotes(111);
        user.setTsLastSyncStoragePosition(222);
        user.setLastSyncNotesError(13);
        user.setTsRateAsked(333);
        user.setUserEmail(QStringLiteral("a@b.c"));
        user.setEmailIsConfirmed(1);
        user.setUserExceededFilesLimit(true);
        user.setStorageLimit(444);
        user.setStorageUsage(555);
        user.setEditDateFormatCustom(QStringLiteral("yyyy-MM-dd"));
        writeSetting(keyInstallId, QStringLiteral("install-uuid"));
        writeSetting(keyDeviceModel, QStringLiteral("host"));
        writeSetting(keyPreferredColorScheme, 2);

        // reset clears only the account fields. The second group of checks below shows which
        // settings it leaves alone.
        user.reset();

        const StorageUser after;
        QCOMPARE(after.appToken(), QString());
        QCOMPARE(after.uid(), QString()); // written empty, so not the default
        QCOMPARE(after.tsLastSyncNotes(), 0);
        QCOMPARE(after.tsLastSyncStoragePosition(), 0);
        QCOMPARE(after.userEmail(), QString());
        QCOMPARE(after.emailIsConfirmed(), 0);
        QCOMPARE(after.userExceededFilesLimit(), false);
        QCOMPARE(after.storageLimit(), 0);
        QCOMPARE(after.storageUsage(), 0);

        // Sign-in method, last sync error, rate-asked time, the custom date format and the install
        // and device keys all survive reset.
        QCOMPARE(after.signInMethod(), 2);
        QCOMPARE(after.lastSyncNotesError(), 13);
        QCOMPARE(after.tsRateAsked(), 333);
        QCOMPARE(after.editDateFormatCustom(), QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(readDefaultString(keyInstallId, QString()), QStringLiteral("install-uuid"));
        QCOMPARE(readDefaultString(keyDeviceModel, QString()), QStringLiteral("host"));
        QCOMPARE(readDefaultInt(keyPreferredColorScheme, 0), 2);
    }

    void tokenLivesOnlyInTheSecretStore()
    {
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.c2VjcmV0.c2lnbmF0dXJl");
        StorageUser user;
        // Writing a setting first makes the settings file exist, so it can be opened and searched
        // below.
        user.setUid(QStringLiteral("AbCdEfGhIj")); // the settings file exists as well
        user.setAppToken(token);
        QCOMPARE(StorageUser().appToken(), token);
        // readDefaultString also returns the token for keyAppToken, even though the file bytes
        // checked below contain neither the token nor its key.
        QCOMPARE(readDefaultString(keyAppToken, QString()), token);

        QFile settingsFile(settingsPath());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settingsBytes = settingsFile.readAll();
        QVERIFY(!settingsBytes.contains(token.toUtf8()));
        QVERIFY(!settingsBytes.contains("appToken"));

        // This environment uses the file backend. The secret is a file named after the key, 0600,
        // inside a folder that is 0700.
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::File);
        const QString secretFile = SecretStore::fileFolder() + QStringLiteral("/appToken");
        QCOMPARE(QFile::permissions(secretFile), ownerReadWrite);
        QCOMPARE(QFile::permissions(SecretStore::fileFolder()), ownerReadWrite | QFile::ExeOwner | QFile::ExeUser);

        // reset also deletes the token's file, not just its value.
        user.reset();
        QCOMPARE(StorageUser().appToken(), QString());
        QVERIFY(!QFile::exists(secretFile));
    }

    void settingsFileIsPrivate()
    {
        // Any write brings the settings file to 0600.
        StorageUser().setUserEmail(QStringLiteral("a@b.c"));
        QCOMPARE(QFile::permissions(settingsPath()), ownerReadWrite);
        // Loosened by someone else: the next write makes it private again.
        QFile::setPermissions(settingsPath(), ownerReadWrite | QFile::ReadGroup | QFile::ReadOther);
        StorageUser().setStorageUsage(7);
        QCOMPARE(QFile::permissions(settingsPath()), ownerReadWrite);
    }

    // Expected default patterns per locale. For example, de_DE gives "dd.MM.yy", where en_US gives
    // "M/d/yy".
    void dateFormatFollowsTheLocaleWhileUnset_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "M/d/yy";
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "dd/MM/y";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "dd.MM.yy";
        QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << "y/MM/dd";
    }

    void dateFormatFollowsTheLocaleWhileUnset()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, pattern);
        // init cleared the settings, so no custom format is stored and editDateFormatCustom falls
        // back to the locale's pattern.
        QLocale::setDefault(locale);
        QCOMPARE(StorageUser::defaultEditDateFormat(), pattern);
        QCOMPARE(StorageUser().editDateFormatCustom(), pattern);

        // Once a format is stored, a later change of locale no longer affects it.
        StorageUser().setEditDateFormatCustom(QStringLiteral("d MMM y"));
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(StorageUser().editDateFormatCustom(), QStringLiteral("d MMM y"));
    }

    // A write on a worker thread must emit changed on the main thread. The direct-connected lambda
    // records the thread the signal is actually emitted on.
    void writeOnWorkerThreadNotifiesOnMainThread()
    {
        QThread *notifiedOn = nullptr;
        QString notifiedKey;
        QSignalSpy spy(&SettingsNotifier::shared(), &SettingsNotifier::changed);
        auto connection = connect(
            &SettingsNotifier::shared(), &SettingsNotifier::changed, this,
            [&](const QString &key) {
                notifiedOn = QThread::currentThread();
                notifiedKey = key;
            },
            Qt::DirectConnection);
        // The worker's StorageUser is a fresh object on that thread, so the write, not object
        // affinity, is what triggers the notification.
        std::unique_ptr<QThread> worker(QThread::create([] { StorageUser().setTsLastSyncNotes(99); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        // The worker has finished, but the signal has not arrived yet. spy.wait runs the main
        // event loop, and the notification only lands while that loop runs.
        QVERIFY(spy.wait(5000));
        // The lambda captures locals by reference, so it is disconnected before they go out of
        // scope.
        disconnect(connection);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(notifiedKey, keyTsLastSyncNotes);
        QCOMPARE(notifiedOn, QCoreApplication::instance()->thread());
        QCOMPARE(StorageUser().tsLastSyncNotes(), 99);
    }

    // On the main thread each write emits at once and in write order, with no event loop. The
    // token write notifies too, although it goes to SecretStore.
    void writeOnMainThreadNotifiesAtOnce()
    {
        QSignalSpy spy(&SettingsNotifier::shared(), &SettingsNotifier::changed);
        StorageUser().setAppToken(QStringLiteral("t"));
        StorageUser().setStorageLimit(5);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), keyAppToken);
        QCOMPARE(spy.at(1).at(0).toString(), keyStorageLimit);
    }
};

TSY_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
