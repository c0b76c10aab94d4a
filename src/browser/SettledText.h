#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace tsy
{

// A text typed into a search field, passed on once the typing pauses: every
// set() starts the wait again, and when it ends settled() tells the text
// unless it told that text last (the first text it always tells); paused()
// follows either way.
class SettledText : public QObject
{
    Q_OBJECT
  public:
    explicit SettledText(int pauseMs, QObject *parent = nullptr);

    void set(const QString &text);
    // Whether a text set is still waiting for the typing to pause.
    bool isWaiting() const { return m_pause.isActive(); }

  Q_SIGNALS:
    void settled(const QString &text);
    // Each time the typing paused, after settled() if it was told.
    void paused();

  private:
    QTimer m_pause;
    QString m_text;
    std::optional<QString> m_told;
};

} // namespace tsy
