// The desktop entries that make "tsy:" links and note shortcut files open
// Tessary: the installed program's (cmake --install) and the one
// scripts/run registers (scripts/register-links). Each passes
// desktop-file-validate, and its Exec line read as plain words, as
// xdg-open's generic launcher reads it, names a program that is there.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

QString entryText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Exec line's words, split at spaces and nothing else.
QStringList execWords(const QString &path)
{
    for (const QString &line : entryText(path).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

// desktop-file-validate's verdict: "" when the entry is valid.
QString validationErrors(const QString &path)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        return QStringLiteral("desktop-file-validate is missing (scripts/install-deps installs it)");
    QProcess validate;
    validate.start(validator, {path});
    if (!validate.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not end");
    const QString said = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    return validate.exitCode() == 0 && !said.contains(QLatin1String("error")) ? QString() : said;
}

// Runs a program to its end; its output when it failed, "" when it succeeded.
QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000))
        return program + QStringLiteral(" did not end");
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? QString()
               : program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll());
}

} // namespace

class TestDesktopEntries : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    // The installed entry starts the installed program by its absolute path,
    // whether or not its folder is on the session's PATH.
    void installedEntryNamesTheInstalledProgram()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QString failed =
            run(QStringLiteral(TSY_CMAKE), {QStringLiteral("--install"), QStringLiteral(TSY_BUILD_DIR),
                                            QStringLiteral("--prefix"), prefix.path()});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString entry = prefix.path() + QStringLiteral("/share/applications/tessary.desktop");
        const QString errors = validationErrors(entry);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        const QStringList words = execWords(entry);
        QCOMPARE(words, (QStringList{prefix.path() + QStringLiteral("/bin/tessary"), QStringLiteral("%U")}));
        QVERIFY(QFileInfo(words.first()).isExecutable());
    }

    // scripts/run's entry, under a name of its own; an entry an earlier
    // scripts/run wrote under the installed program's name goes, an installed
    // program's entry stays.
    void runEntryIsPlainWordsUnderItsOwnName_data()
    {
        QTest::addColumn<QString>("earlierEntry"); // tessary.desktop's Exec line before, "" for none
        QTest::addColumn<bool>("earlierStays");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("an earlier scripts/run entry")
            << QStringLiteral("Exec=env TSY_RUN_OPEN=1 \"TSY_PRESET=dev\" \"/src/tessary/scripts/run\" %U") << false;
        QTest::newRow("an installed program's entry") << QStringLiteral("Exec=/opt/x/bin/tessary %U") << true;
    }
    void runEntryIsPlainWordsUnderItsOwnName()
    {
        QFETCH(QString, earlierEntry);
        QFETCH(bool, earlierStays);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString applications = home.path() + QStringLiteral("/data/applications");
        const QString earlier = applications + QStringLiteral("/tessary.desktop");
        if (!earlierEntry.isEmpty()) {
            QVERIFY(QDir().mkpath(applications));
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("[Desktop Entry]\nType=Application\nName=Tessary\n" + earlierEntry + "\n").toUtf8());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        const QString source = QStringLiteral(TSY_SOURCE_DIR);
        const QString failed =
            run(source + QStringLiteral("/scripts/register-links"), {QStringLiteral("dev")}, environment);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const QString entry = applications + QStringLiteral("/tessary-run.desktop");
        const QString errors = validationErrors(entry);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        const QStringList words = execWords(entry);
        QCOMPARE(words,
                 (QStringList{QStringLiteral("env"), QStringLiteral("TSY_RUN_OPEN=1"), QStringLiteral("TSY_PRESET=dev"),
                              source + QStringLiteral("/scripts/run"), QStringLiteral("%U")}));
        QVERIFY(QFileInfo(words.at(3)).isExecutable());
        QCOMPARE(QFileInfo::exists(earlier), earlierStays);
        // Where no xdg-mime runs, the script names its entry the handler itself.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
            const QString defaults = entryText(home.path() + QStringLiteral("/config/mimeapps.list"));
            QVERIFY2(defaults.contains(QLatin1String("x-scheme-handler/tsy=tessary-run.desktop")),
                     qPrintable(defaults));
        }
    }

    // A word no launcher reads alike unquoted stops the entry from being written.
    void wordWithASpaceIsRefused()
    {
        QTemporaryDir out;
        const QString entry = out.path() + QStringLiteral("/tessary.desktop");
        const QString failed =
            run(QStringLiteral(TSY_CMAKE),
                {QStringLiteral("-DTEMPLATE=" TSY_SOURCE_DIR "/resources/app/tessary.desktop"),
                 QStringLiteral("-DOUTPUT=") + entry, QStringLiteral("-DCOMMAND=/home/my notes/bin/tessary"),
                 QStringLiteral("-P"), QStringLiteral(TSY_SOURCE_DIR "/cmake/DesktopEntry.cmake")});
        QVERIFY(!failed.isEmpty());
        QVERIFY2(failed.contains(QLatin1String("cannot carry unquoted")), qPrintable(failed));
        QVERIFY(!QFileInfo::exists(entry));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "tst_desktopentries.moc"
