#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>

class QDBusMessage;

namespace tsy::test
{

// The Settings interface of an XDG desktop portal
// (org.freedesktop.portal.Desktop), as far as the colour scheme goes, on the
// bus at `busAddress`. `hasReadOne` false plays a portal before version 2,
// which has only Read.
class StandInPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
  public:
    // org.freedesktop.appearance color-scheme values.
    static constexpr uint noPreference = 0;
    static constexpr uint dark = 1;
    static constexpr uint light = 2;

    explicit StandInPortal(const QString &busAddress);
    ~StandInPortal() override;
    bool connected() const;

    uint colorScheme = dark;
    bool hasReadOne = true;
    QStringList calls; // the methods called, in order

    // What a desktop's portal sends when the user switches the scheme (or,
    // with another key, another appearance setting).
    void switchTo(uint scheme, const QString &key = QStringLiteral("color-scheme"));

  public Q_SLOTS:
    QDBusVariant ReadOne(const QString &group, const QString &key, const QDBusMessage &message);
    // The older call answers with the value wrapped in one more variant.
    QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message);

  private:
    bool isColorScheme(const QString &group, const QString &key, const QDBusMessage &message);
    QDBusConnection m_bus;
};

} // namespace tsy::test
