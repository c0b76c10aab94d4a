#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace tsy
{

// Keeps Tessary to one process per user. The first process listens on a
// local socket in the user's runtime folder (reachable by the user only);
// a later one hands its "tsy:" links to it and exits. Of one hand-over at
// most maxNoteLinksPerMessage links are taken (NoteLinkLimits.h).
class SingleInstance : public QObject
{
    Q_OBJECT
  public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: $XDG_RUNTIME_DIR/tessary/instance, or a per-user
    // name in the temporary folder without a runtime folder.
    static QString socketPath();

    // Becomes the listening instance; false when another one already runs.
    bool listen();
    // Hands the links (none: just bring a window forward) to the running
    // instance and waits for its answer. False when none answered.
    static bool forward(const QStringList &urls, int timeoutMs = 3000);

  Q_SIGNALS:
    void urlReceived(const QString &url);
    void activationRequested();

  private:
    void onConnection();
    QLocalServer *m_server;
};

} // namespace tsy
