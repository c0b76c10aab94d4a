#include "StandInPortal.h"

#include <QDBusError>
#include <QDBusMessage>

namespace tsy::test
{

namespace
{
const QString connectionName = QStringLiteral("stand-in portal");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
} // namespace

StandInPortal::StandInPortal(const QString &busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, connectionName))
{
    // ExportAllSlots is what makes ReadOne and Read callable over the bus; switchTo is a plain
    // method and stays local.
    m_bus.registerObject(portalPath, this, QDBusConnection::ExportAllSlots);
    m_bus.registerService(portalService);
}

StandInPortal::~StandInPortal()
{
    m_bus.unregisterService(portalService);
    m_bus.unregisterObject(portalPath);
    // The connection was opened under connectionName, so it is dropped by that name after the
    // service and object are released.
    QDBusConnection::disconnectFromBus(connectionName);
}

bool StandInPortal::connected() const
{
    return m_bus.isConnected();
}

void StandInPortal::switchTo(uint scheme, const QString &key)
{
    // Only a color-scheme switch changes what later reads answer; any other key is signalled but
    // stored nowhere.
    if (key == colorSchemeKey)
        colorScheme = scheme;
    QDBusMessage changed = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    // Arguments go as group, key, value; the value is wrapped in QDBusVariant so it travels as a
    // D-Bus variant holding the uint.
    changed << appearanceGroup << key << QVariant::fromValue(QDBusVariant(scheme));
    m_bus.send(changed);
}

QDBusVariant StandInPortal::ReadOne(const QString &group, const QString &key, const QDBusMessage &message)
{
    calls << QStringLiteral("ReadOne");
    if (!hasReadOne) {
        // With a delayed reply Qt sends nothing for the slot's return, so the error below is the
        // only answer and the empty return is discarded; a client can then fall back to Read, as
        // calls becomes ReadOne then Read.
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        return {};
    }
    if (!isColorScheme(group, key, message))
        return {};
    // ReadOne answers the bare scheme: one variant holding the uint.
    return QDBusVariant(colorScheme);
}

QDBusVariant StandInPortal::Read(const QString &group, const QString &key, const QDBusMessage &message)
{
    calls << QStringLiteral("Read");
    if (!isColorScheme(group, key, message))
        return {};
    // Nested: a D-Bus variant whose content is again a variant holding the uint.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
}

bool StandInPortal::isColorScheme(const QString &group, const QString &key, const QDBusMessage &message)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        return true;
    // The NotFound error becomes the answer, and false makes the caller return an empty value that
    // is never sent.
    message.setDelayedReply(true);
    m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                        QStringLiteral("Requested setting not found")));
    return false;
}

} // namespace tsy::test
