#pragma once

// The server behind TestService: state shared between the test's threads and
// the server thread. The networking itself lives in Server.cpp.

#include "Answer.h"
#include "Model.h"
#include "Recording.h"
#include "TestService.h"

#include <QTemporaryDir>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace tsy::testservice
{

class Server
{
  public:
    struct Outgoing {
        enum Kind { Text, Binary, Close, Drop } kind = Text;
        QByteArray data;
        int code = 0;
    };

    explicit Server(TestService::Options options);
    ~Server();

    bool start(QString *error);
    void stop();
    bool isRunning() const;
    quint16 port() const { return port_; }
    QString caFile() const { return caFile_; }
    Model &model() { return model_; }

    QList<RecordedRequest> requests() const;
    qsizetype requestCount() const;
    void clearRequests();

    void script(const QByteArray &method, const QString &path, const Answer &answer);
    void clearScripts();
    int heldCount() const;
    void release(const QByteArray &method, const QString &path, bool all);

    void scriptGateway(const GatewayAnswer &answer);
    QList<GatewayConnection> gatewayConnections() const;
    // Queues a frame (or a close or drop) for the user's open connections whose
    // token is not exceptToken; all users when userId is empty and anyUser.
    int push(const QString &userId, const QString &exceptToken, const Outgoing &out, bool anyUserWhenEmpty = false);

    struct Net; // Asio and Beast state, Server.cpp only

  private:
    friend struct Net;
    TestService::Options options_;
    Model model_;
    QTemporaryDir tempDir_;
    QString caFile_;
    quint16 port_ = 0;
    std::unique_ptr<Net> net_;

    mutable std::mutex mutex_;
    QList<RecordedRequest> requests_;
    int inFlight_ = 0;
    std::map<QPair<QByteArray, QString>, std::deque<Answer>> scripts_;
    std::deque<GatewayAnswer> gatewayScripts_;
    QList<GatewayConnection> gateway_;
};

} // namespace tsy::testservice
