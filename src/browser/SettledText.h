#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace tsy
{

// A text typed into a search field, passed on once the typing pauses: every
// set() starts the wait again, and when it ends settled() tells the text
// unless it told that text last (the first text it always tells).
class SettledText : public QObject
{
    Q_OBJECT
  public:
    explicit SettledText(int pauseMs, QObject *parent = nullptr);

    void set(const QString &text);

  Q_SIGNALS:
    void settled(const QString &text);

  private:
    QTimer m_pause;
    QString m_text;
    std::optional<QString> m_told;
};

} // namespace tsy
