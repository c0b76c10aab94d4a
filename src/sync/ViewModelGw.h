#pragma once

#include "platform/WebSocketClient.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace tsy
{

// The client of the service's push gateway "/api/gw", and the screens' view of
// it. The app shell owns one, on the main thread; every method is called there
// and the WebSocket client delivers its events there.
//
// It opens the connection with the stored token, pings every 5 s while
// connected, reconnects after 1..4 s whenever the connection drops or cannot
// be opened, runs a synchronisation (and a profile refresh) whenever a
// connection opens, runs one on the text "sync_notes" and refreshes the
// profile on "sync_profile". A 401 refusal clears the token and raises
// isSigninWsConnect401, on which the app shell shows the sign-in screen; a
// connection asked for with a stored token lowers it, so that every refusal
// raises it again.
class ViewModelGw : public QObject
{
    Q_OBJECT
    Q_PROPERTY(WsStatus isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(bool isSigninWsConnect401 READ isSigninWsConnect401 NOTIFY isSigninWsConnect401Changed)

  public:
    enum class WsStatus {
        connecting, // nothing has opened or failed since the process started
        connected,  // the last event was an opened connection
        failed,     // the last event was a closed connection or a failed attempt
    };
    Q_ENUM(WsStatus)

    // Ping interval while connected; a connection that hears nothing for
    // three intervals is taken for dead.
    static constexpr int pingIntervalMs = 5000;
    static constexpr int idleTimeoutMs = 3 * pingIntervalMs;
    // Bound on opening a connection (TCP, TLS and the upgrade).
    static constexpr int openTimeoutMs = 10000;

    explicit ViewModelGw(QObject *parent = nullptr);
    ~ViewModelGw() override;

    WsStatus isConnected() const { return m_isConnected; }
    bool isSyncing() const { return m_isSyncing; }
    bool isSigninWsConnect401() const { return m_isSigninWsConnect401; }
    // The reconnect delay in seconds: 0 after a connection opened, else 1..4.
    qint64 sleepCounter() const { return m_sleepCounter; }
    // The connection made by the latest connect(), if any.
    const WebSocketClient *socket() const { return m_socket.get(); }

    // Opens a new connection with the stored token, replacing (silently
    // dropping) any current one. With no token it only logs.
    void connect();
    // Logs the reason and asks the current connection to close with 1000.
    void disconnect(const QString &reason);
    // Leaving an account: from now on no reconnect is scheduled and no
    // synchronisation is requested, whatever the connection does.
    void pause();
    // Undoes pause(); opens a new connection when none is open.
    void resume();
    bool isPaused() const { return m_paused; }

    // Events of the WebSocket client.
    void onGatewayConnected();
    void onGatewayDisconnected(const std::optional<WebSocketError> &error);
    void onGatewayText(const QString &text);
    void onGatewayData(const QByteArray &data);

  Q_SIGNALS:
    void isConnectedChanged(tsy::ViewModelGw::WsStatus value);
    void isSyncingChanged(bool value);
    void isSigninWsConnect401Changed(bool value);

  private:
    void setIsConnected(WsStatus value);
    void setIsSyncing(bool value);
    void setIsSigninWsConnect401(bool value);
    // Runs fn after the current event (on the main thread), unless this
    // object is gone by then.
    void post(std::function<void()> fn);
    // Asks the service for the profile; the outcome is the profile service's.
    void refreshProfile();
    // The run a "sync_notes" message asks for: now, or once the wait after
    // runs that failed alike is over (SyncOutcome::waitBeforeUnaskedRun()).
    void syncOnMessage();

    WsStatus m_isConnected = WsStatus::connecting;
    bool m_isSyncing = false;
    bool m_isSigninWsConnect401 = false;
    std::unique_ptr<WebSocketClient> m_socket;
    QTimer m_pingTimer;
    QTimer m_reconnectTimer;
    QTimer m_pacedSyncTimer;
    qint64 m_sleepCounter = 1;
    bool m_failureLogged = false; // a failure since the last opened connection was logged
    bool m_paused = false;
};

using WsStatus = ViewModelGw::WsStatus;

} // namespace tsy
