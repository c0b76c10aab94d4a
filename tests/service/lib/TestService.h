#pragma once

// The loopback test service: a real HTTPS and WSS server on 127.0.0.1 with a
// certificate from a test CA made at start, a model of the service's state
// that answers every endpoint, a record of every request, per-endpoint
// scripting and gateway control.
//
//     tsy::testservice::TestService service;
//     QVERIFY(service.start());
//     service.exportEnvironment();  // TSY_SERVICE_URL and TSY_CA_FILE for the client
//     const auto account = service.model().createAccount("a@example.com", "secret");
//     const QString token = service.model().signIn(account.userId);
//     service.script("POST", "/api/sync_notes", Answer::json(500, QByteArray("oops")));
//     ... run the client ...
//     QVERIFY(service.waitForRequests("/api/sync_notes", 1));
//     const auto request = service.requests("/api/sync_notes").first();
//
// Every member may be called from any thread. The waits keep the calling
// thread's Qt event loop running while they wait.

#include "Answer.h"
#include "Model.h"
#include "Recording.h"
#include "Tokens.h"

#include <QString>
#include <functional>
#include <memory>

namespace tsy::testservice
{

class Server;

class TestService
{
  public:
    struct Options {
        quint16 port = 0; // 0: any free port
        // CA certificate and key files. When both exist they are reused; when
        // given and missing, a new CA is written there. When empty, a new CA
        // is written to a temporary folder that lives as long as the service.
        QString caCertFile;
        QString caKeyFile;
        bool logRequests = false; // one line per request on standard error
    };

    TestService();
    explicit TestService(Options options);
    ~TestService(); // stops
    TestService(const TestService &) = delete;
    TestService &operator=(const TestService &) = delete;

    // Listens on 127.0.0.1 only and serves on a thread of its own.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;

    QString url() const; // "https://127.0.0.1:<port>"
    quint16 port() const;
    QString caFile() const; // the CA certificate, PEM
    // Sets TSY_SERVICE_URL to url() and TSY_CA_FILE to caFile().
    void exportEnvironment() const;

    // The state behind every endpoint that no script answers.
    Model &model();

    // Recorded requests -----------------------------------------------------
    // Every request in arrival order, gateway upgrades included.
    QList<RecordedRequest> requests() const;
    // Only those for one path ("/api/sync_notes").
    QList<RecordedRequest> requests(const QString &path) const;
    void clearRequests();
    // Waits until at least count requests (for that path) are recorded.
    bool waitForRequests(qsizetype count, int timeoutMs = 5000) const;
    bool waitForRequests(const QString &path, qsizetype count, int timeoutMs = 5000) const;

    // Scripting -------------------------------------------------------------
    // Queues an answer for the next request of (method, path) not yet
    // answered by an earlier script; once the queue is empty the model
    // answers again.
    void script(const QByteArray &method, const QString &path, const Answer &answer);
    void clearScripts();
    // Answers scripted with held() wait until released; release() frees the
    // answers of that endpoint held at the moment it is called.
    int heldCount() const;
    bool waitForHeld(int count, int timeoutMs = 5000) const;
    void release(const QByteArray &method, const QString &path);
    void releaseAll();

    // Tokens of the shape the service hands out, for any user id; a minted
    // token opens no session (model().signIn() does).
    QString mintToken(const QString &userId, TokenShape shape = TokenShape::Valid) const;

    // Gateway "/api/gw" ---------------------------------------------------------
    // Queues the outcome of the next upgrade (refuse with a status, delay).
    void scriptGateway(const GatewayAnswer &answer);
    // Every accepted connection, in order of acceptance.
    QList<GatewayConnection> gatewayConnections() const;
    // Waits until at least count connections have been accepted in all.
    bool waitForGatewayConnections(int count, int timeoutMs = 5000) const;
    // How many connections of the user (of anybody when empty) are open.
    int openGatewayConnections(const QString &userId = {}) const;
    // Sends a text or binary frame to every open connection of the user;
    // returns how many connections it went to.
    int pushText(const QString &userId, const QString &text);
    int pushBinary(const QString &userId, const QByteArray &bytes);
    // Closes the user's connections with a close frame (everybody's when empty).
    void closeGateway(const QString &userId = {}, int code = 1000);
    // Drops the TCP connections of the user (everybody's when empty) without a close frame.
    void dropGateway(const QString &userId = {});

    // Waits, keeping the Qt event loop of this thread running, until the
    // condition holds; false on time-out.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

  private:
    std::unique_ptr<Server> d;
};

} // namespace tsy::testservice
