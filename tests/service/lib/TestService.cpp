/*
 * Public facade over a Server owned through d. Most members forward to it directly; the rest
 * filter or count its recorded requests and gateway connections, build Server::Outgoing messages
 * for the push calls, or poll a condition through waitUntil. The destructor stops the server
 * before the unique_ptr destroys it.
 */
#include "TestService.h"

#include "Server.h"

#include <QCoreApplication>
#include <QThread>
#include <thread>

namespace tsy::testservice
{

// Default options: any free port and a CA in a temporary folder.
TestService::TestService() : TestService(Options()) {}

TestService::TestService(Options options) : d(std::make_unique<Server>(std::move(options))) {}

TestService::~TestService()
{
    d->stop();
}

bool TestService::start(QString *error)
{
    return d->start(error);
}

void TestService::stop()
{
    d->stop();
}

bool TestService::isRunning() const
{
    return d->isRunning();
}

QString TestService::url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(d->port());
}

quint16 TestService::port() const
{
    return d->port();
}

QString TestService::caFile() const
{
    return d->caFile();
}

void TestService::exportEnvironment() const
{
    qputenv("TSY_SERVICE_URL", url().toUtf8());
    // QFile::encodeName turns the path into the local 8-bit file name encoding; the variables
    // apply to this process and to processes it starts afterwards.
    qputenv("TSY_CA_FILE", QFile::encodeName(caFile()));
}

Model &TestService::model()
{
    return d->model();
}

QList<RecordedRequest> TestService::requests() const
{
    return d->requests();
}

// Works on a snapshot and compares the path exactly and case-sensitively, keeping arrival order.
QList<RecordedRequest> TestService::requests(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : d->requests())
        if (r.path == path)
            out.append(r);
    return out;
}

void TestService::clearRequests()
{
    d->clearRequests();
}

bool TestService::waitForRequests(qsizetype count, int timeoutMs) const
{
    // Capturing count by reference is fine because waitUntil returns before this function does.
    return waitUntil([&] { return d->requestCount() >= count; }, timeoutMs);
}

bool TestService::waitForRequests(const QString &path, qsizetype count, int timeoutMs) const
{
    // Rebuilds the filtered list on every poll.
    return waitUntil([&] { return requests(path).size() >= count; }, timeoutMs);
}

void TestService::script(const QByteArray &method, const QString &path, const Answer &answer)
{
    d->script(method, path, answer);
}

void TestService::clearScripts()
{
    d->clearScripts();
}

int TestService::heldCount() const
{
    return d->heldCount();
}

bool TestService::waitForHeld(int count, int timeoutMs) const
{
    return waitUntil([&] { return d->heldCount() >= count; }, timeoutMs);
}

void TestService::release(const QByteArray &method, const QString &path)
{
    d->release(method, path, false);
}

void TestService::releaseAll()
{
    // Empty method and path with the flag set release every held answer.
    d->release({}, {}, true);
}

QString TestService::mintToken(const QString &userId, TokenShape shape) const
{
    return d->model().mintToken(userId, shape);
}

void TestService::scriptGateway(const GatewayAnswer &answer)
{
    d->scriptGateway(answer);
}

QList<GatewayConnection> TestService::gatewayConnections() const
{
    return d->gatewayConnections();
}

bool TestService::waitForGatewayConnections(int count, int timeoutMs) const
{
    return waitUntil([&] { return d->gatewayConnections().size() >= count; }, timeoutMs);
}

int TestService::openGatewayConnections(const QString &userId) const
{
    int open = 0;
    // An empty userId counts every open connection regardless of user.
    for (const GatewayConnection &c : d->gatewayConnections())
        if (c.open && (userId.isEmpty() || c.userId == userId))
            ++open;
    return open;
}

int TestService::pushText(const QString &userId, const QString &text)
{
    // The text is sent as UTF-8; the return is the number of connections the frame went to.
    return d->push(userId, QString(), Server::Outgoing{Server::Outgoing::Text, text.toUtf8(), 0});
}

int TestService::pushBinary(const QString &userId, const QByteArray &bytes)
{
    return d->push(userId, QString(), Server::Outgoing{Server::Outgoing::Binary, bytes, 0});
}

void TestService::closeGateway(const QString &userId, int code)
{
    // The close code is carried in the Outgoing's third field; its return value is discarded.
    d->push(userId, QString(), Server::Outgoing{Server::Outgoing::Close, {}, code}, true);
}

void TestService::dropGateway(const QString &userId)
{
    d->push(userId, QString(), Server::Outgoing{Server::Outgoing::Drop, {}, 0}, true);
}

// Checks the condition before the deadline, so an already-true condition returns true even with a
// zero timeout. On the application's main thread each round processes events for up to 5 ms, then
// sleeps 2 ms; on other threads it only sleeps.
bool TestService::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Without a QCoreApplication instance no events are processed and the loop just sleeps.
    const bool onEventThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        if (onEventThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace tsy::testservice
