#include "SingleInstance.h"

#include "NoteLinkLimits.h"
#include "platform/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QVariant>
#include <unistd.h>

namespace tsy
{

namespace
{
constexpr qint64 maxMessageBytes = 64 * 1024;
const QByteArray activateLine = "activate";
const QByteArray ackLine = "ok\n";
} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    // The socket lives in a folder only this user can enter, so no other local
    // user can put a socket of their own in its place and receive our links.
    // Qt's runtime location checks the owner and the mode of that folder
    // (XDG_RUNTIME_DIR, or its private fallback under the temporary folder).
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty() || QFileInfo(base).ownerId() != ::getuid())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString folder = base + QStringLiteral("/tessary");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + QStringLiteral("/instance");
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    // Ask first: listening would replace the socket of a running instance.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000))
            return false;
    }
    QLocalServer::removeServer(path); // a stale socket left by a process that died
    if (!m_server->listen(path))
        qCWarning(lcMain, "single instance: cannot listen on %s: %s", qUtf8Printable(path),
                  qUtf8Printable(m_server->errorString()));
    return true; // without the socket this process still runs, only on its own
}

bool SingleInstance::forward(const QStringList &urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString &url : urls)
        message += url.toUtf8().replace('\n', ' ') + '\n';
    if (urls.isEmpty())
        message += activateLine + '\n';
    message += '\n'; // end of message
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer == ackLine;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            if (socket->property("answered").toBool()) {
                socket->readAll(); // the rest of a message over the limit
                return;
            }
            buffer->append(socket->readAll());
            const bool whole = buffer->endsWith("\n\n") || *buffer == "\n";
            const bool tooLong = buffer->size() > maxMessageBytes;
            if (!whole && !tooLong)
                return;
            if (tooLong) {
                // Too long: the whole lines within the limit are taken, as
                // the link cap takes the first links, and the rest is dropped.
                buffer->truncate(buffer->lastIndexOf('\n', maxMessageBytes - 1) + 1);
                qCWarning(lcMain,
                          "single instance: a hand-over over %lld bytes was cut; only its links within the "
                          "limit are opened",
                          maxMessageBytes);
            }
            const QList<QByteArray> lines = buffer->split('\n');
            buffer->clear();
            socket->setProperty("answered", true);
            socket->write(ackLine);
            socket->flush();
            QStringList urls;
            bool activate = false;
            for (const QByteArray &line : lines) {
                if (line == activateLine)
                    activate = true;
                else if (line.left(4).toLower() == "tsy:")
                    urls << QString::fromUtf8(line);
            }
            if (activate)
                Q_EMIT activationRequested();
            for (const QString &url : noteLinksToOpen(urls))
                Q_EMIT urlReceived(url);
        });
    }
}

} // namespace tsy
