#pragma once

#include <QStringList>

namespace tsy::test
{

// Every message written through Qt's logging while it lives (only what the
// logging rules let through: a test that counts debug lines enables them).
class LogCapture
{
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const;
    // How many lines contain text.
    int count(const QString &text) const;
};

} // namespace tsy::test
