#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QMutex>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

namespace tsy::test {

namespace {
QMutex logMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        capturedLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

void nameTestApplication(const char *name)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
}

LogCapture::LogCapture()
{
    QMutexLocker lock(&logMutex);
    capturedLines.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previousHandler); }

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&logMutex);
    return capturedLines;
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &line : lines())
        if (line.contains(text))
            return true;
    return false;
}

QString registerTestResources(const QMap<QString, QByteArray> &files)
{
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    if (!QFile::exists(rcc))
        return QStringLiteral("rcc not found at ") + rcc;
    static QTemporaryDir folder; // the registered resource is mapped from here
    static int sets = 0;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    int index = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it, ++index) {
        const QString local = QStringLiteral("set%1-file%2.bin").arg(sets).arg(index);
        QFile out(folder.filePath(local));
        if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size())
            return QStringLiteral("cannot write ") + out.fileName();
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(it.key().mid(2), local);
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    const QString name = QStringLiteral("set%1").arg(sets++);
    QFile qrcFile(folder.filePath(name + QStringLiteral(".qrc")));
    if (!qrcFile.open(QIODevice::WriteOnly) || qrcFile.write(qrc.toUtf8()) < 0)
        return QStringLiteral("cannot write the resource list");
    qrcFile.close();
    const QString binary = folder.filePath(name + QStringLiteral(".rcc"));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(rcc, {QStringLiteral("--binary"), qrcFile.fileName(), QStringLiteral("-o"), binary});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("rcc failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    if (!QResource::registerResource(binary))
        return QStringLiteral("cannot register ") + binary;
    return {};
}

void tap(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace tsy::test
