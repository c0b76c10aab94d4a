/*
 * Builds and registers a resource at run time. Each entry's bytes go into a file in a process-wide
 * temporary folder, a .qrc lists those files under their resource paths, rcc compiles the list
 * into a binary resource, and that binary is registered. Each successful call adds its binary to a
 * static list, which a post routine unregisters at shutdown.
 */
#include "TestResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QStringList>
#include <QTemporaryDir>

namespace tsy::test
{

QString registerTestResources(const QMap<QString, QByteArray> &files)
{
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    if (!QFile::exists(rcc))
        return QStringLiteral("rcc not found at ") + rcc;

    static QTemporaryDir folder; // kept for the life of the test: the resource is mapped from it
    static QStringList registered;
    // The set name comes from the count of successful calls, so a second set writes
    // "set1-file0.bin" and so on. A failed call leaves the count unchanged, and the next call
    // reuses its name.
    const QString name = QStringLiteral("set%1").arg(registered.size());
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    int index = 0;
    // QMap iterates in key order, so the file numbers follow the sorted resource paths.
    for (auto it = files.cbegin(); it != files.cend(); ++it, ++index) {
        const QString local = QStringLiteral("%1-file%2.bin").arg(name).arg(index);
        QFile out(folder.filePath(local));
        if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size())
            return QStringLiteral("cannot write ") + out.fileName();
        // ":/assets/pp" becomes the alias "assets/pp" under prefix "/", which gives back the same
        // resource path.
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(it.key().mid(2), local); // without ":/"
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    QFile qrcFile(folder.filePath(name + QStringLiteral(".qrc")));
    if (!qrcFile.open(QIODevice::WriteOnly) || qrcFile.write(qrc.toUtf8()) < 0)
        return QStringLiteral("cannot write the resource list");
    qrcFile.close();

    const QString binary = folder.filePath(name + QStringLiteral(".rcc"));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(rcc, {QStringLiteral("--binary"), qrcFile.fileName(), QStringLiteral("-o"), binary});
    // A run longer than 30 seconds or a non-zero exit code fails with rcc's error output.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("rcc failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    if (!QResource::registerResource(binary))
        return QStringLiteral("cannot register ") + binary;
    // Unregistered when the application object goes, so nothing is left behind.
    if (registered.isEmpty()) {
        qAddPostRoutine([] {
            for (const QString &file : std::as_const(registered))
                QResource::unregisterResource(file);
        });
    }
    registered.append(binary);
    return {};
}

} // namespace tsy::test
