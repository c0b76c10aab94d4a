#include "ViewModelGw.h"

#include "SyncOutcome.h"
#include "api/ProfileServices.h"
#include "api/ServiceUrl.h"
#include "platform/Log.h"
#include "store/AppInfo.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

namespace tsy
{

namespace
{

const QString tagDidConnect = QStringLiteral("websocketDidConnect");
const QString tagDidReceiveMessage = QStringLiteral("websocketDidReceiveMessage");

} // namespace

ViewModelGw::ViewModelGw(QObject *parent) : QObject(parent)
{
    m_pingTimer.setInterval(pingIntervalMs);
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->ping();
    });
    m_pacedSyncTimer.setSingleShot(true);
    QObject::connect(&m_pacedSyncTimer, &QTimer::timeout, this, [this] {
        if (!m_paused)
            syncOnMessage();
    });
    // Room on the disk again after a run found it full: the run that tells
    // whether the service's notes now fit, without waiting for a message.
    QObject::connect(&SyncOutcome::shared(), &SyncOutcome::roomRegained, this, [this] {
        if (!m_paused && !StorageUser().appToken().isEmpty())
            syncOnMessage();
    });
    m_reconnectTimer.setSingleShot(true);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        m_pingTimer.stop();
        connect();
    });
}

ViewModelGw::~ViewModelGw() = default;

void ViewModelGw::connect()
{
    qCDebug(lcMain, "WS: new connection START (%lld)", QDateTime::currentSecsSinceEpoch());
    // A connection asked for now supersedes a pending delayed one.
    m_reconnectTimer.stop();

    const QString token = StorageUser().appToken();
    if (token.isEmpty()) {
        qCCritical(lcMain, "WS: new connection DISABLED because of empty token");
        return;
    }
    // A refusal was of the token before: this one may be refused anew, and
    // each refusal must bring the sign-in back.
    setIsSigninWsConnect401(false);

    WebSocketRequest request;
    request.url = serviceGatewayUrl(QStringLiteral("/api/gw"));
    request.timeout = std::chrono::milliseconds(openTimeoutMs);
    request.idleTimeout = std::chrono::milliseconds(idleTimeoutMs);
    request.headers = {
        {QByteArrayLiteral("AppVersion"), appVersion().toUtf8()},
        {QByteArrayLiteral("Platform"), QByteArrayLiteral("3")},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
    };

    // Replacing the pointer releases the previous connection: it is dropped
    // without a close frame and reports nothing more.
    m_socket = std::make_unique<WebSocketClient>(std::move(request));
    WebSocketClient *socket = m_socket.get();
    QObject::connect(socket, &WebSocketClient::connected, this, &ViewModelGw::onGatewayConnected);
    QObject::connect(socket, &WebSocketClient::disconnected, this, &ViewModelGw::onGatewayDisconnected);
    QObject::connect(socket, &WebSocketClient::textReceived, this, &ViewModelGw::onGatewayText);
    QObject::connect(socket, &WebSocketClient::binaryReceived, this, &ViewModelGw::onGatewayData);
    socket->open();
}

void ViewModelGw::disconnect(const QString &reason)
{
    qCDebug(lcMain, "%s", qUtf8Printable(reason));
    if (m_socket)
        m_socket->close(1000);
}

void ViewModelGw::pause()
{
    m_paused = true;
    m_reconnectTimer.stop();
    m_pacedSyncTimer.stop();
}

void ViewModelGw::resume()
{
    m_paused = false;
    if (m_isConnected != WsStatus::connected)
        connect();
}

void ViewModelGw::onGatewayConnected()
{
    qCDebug(lcMain, "WS: websocketDidConnect");
    m_sleepCounter = 0;
    m_failureLogged = false;
    post([this] { setIsConnected(WsStatus::connected); });

    m_pingTimer.start();
    if (m_paused)
        return;

    post([this] { setIsSyncing(true); });
    // The completion runs on the sync queue; the result reaches this object
    // on the main thread, if it still exists.
    QPointer<ViewModelGw> self(this);
    syncNotesAsync(tagDidConnect, [self](PackedResult result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (result == packedSuccess)
                    qCDebug(lcMain, "синк заметок прошел успешно");
                if (self)
                    self->setIsSyncing(false);
            },
            Qt::QueuedConnection);
    });
    refreshProfile();
}

void ViewModelGw::onGatewayDisconnected(const std::optional<WebSocketError> &error)
{
    // Said once while the service stays out of reach (the reconnects go on
    // at their pace): each further failure is a debug line only.
    const QString why = error ? error->description() : QStringLiteral("(no error)");
    if (!m_failureLogged) {
        m_failureLogged = true;
        qCCritical(lcMain, "WS: disconnected: %s", qUtf8Printable(why));
    } else {
        qCDebug(lcMain, "WS: still disconnected: %s", qUtf8Printable(why));
    }
    post([this] { setIsConnected(WsStatus::failed); });

    if (error && error->code == 401) {
        StorageUser().setAppToken(QString());
        setIsSigninWsConnect401(true);
        return;
    }

    if (m_paused)
        return;
    m_sleepCounter = m_sleepCounter + 1 < 5 ? m_sleepCounter + 1 : 1;
    m_reconnectTimer.start(int(m_sleepCounter * 1000));
}

void ViewModelGw::onGatewayText(const QString &text)
{
    qCDebug(lcMain, "WS: websocketDidReceiveMessage %s", qUtf8Printable(text));
    if (m_paused)
        return;
    if (text == QLatin1String("sync_notes"))
        syncOnMessage();
    if (text == QLatin1String("sync_profile"))
        refreshProfile();
}

void ViewModelGw::syncOnMessage()
{
    // A run that cannot store the service's answer keeps its changes and
    // sends them again; the service answers each with "sync_notes". Runs that
    // fail so wait, or they would follow each other without end.
    const std::chrono::milliseconds wait = SyncOutcome::shared().waitBeforeUnaskedRun();
    if (wait.count() > 0) {
        if (!m_pacedSyncTimer.isActive())
            m_pacedSyncTimer.start(wait);
        return;
    }
    m_pacedSyncTimer.stop();
    syncNotesAsync(tagDidReceiveMessage, [](PackedResult) {});
}

void ViewModelGw::onGatewayData(const QByteArray &data)
{
    qCDebug(lcMain, "WS: websocketDidReceiveData %lld bytes", qint64(data.size()));
}

void ViewModelGw::refreshProfile()
{
    getProfileData([](PackedResult) {});
}

void ViewModelGw::setIsConnected(WsStatus value)
{
    if (m_isConnected == value)
        return;
    m_isConnected = value;
    Q_EMIT isConnectedChanged(value);
}

void ViewModelGw::setIsSyncing(bool value)
{
    if (m_isSyncing == value)
        return;
    m_isSyncing = value;
    Q_EMIT isSyncingChanged(value);
}

void ViewModelGw::setIsSigninWsConnect401(bool value)
{
    if (m_isSigninWsConnect401 == value)
        return;
    m_isSigninWsConnect401 = value;
    Q_EMIT isSigninWsConnect401Changed(value);
}

void ViewModelGw::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

} // namespace tsy
