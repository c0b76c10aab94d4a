/*
 * Listens on the desktop accessibility bus for object and focus events, records each one as a
 * BusEvent in events, and queries objects of the program that sent them. start() must run first.
 * It asks the session bus for the accessibility bus address, opens its own connection, subscribes
 * heard() to six object signals and the focus signal, and registers both event families with the
 * registry. heard() also takes the first sender it hears as the program, and ask() and its helpers
 * send their calls there. waitForTheProgram() keeps that from staying empty by provoking events
 * until one arrives.
 */
#include "AtspiListener.h"

#include <QAccessible>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

namespace tsy::test
{

namespace
{

// The D-Bus interfaces whose signals carry object events and focus events.
const QString objectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString focusEvents = QStringLiteral("org.a11y.atspi.Event.Focus");

// "TextChanged" -> "text-changed", as readers name the kinds.
QString kindName(const QString &member)
{
    QString name = member;
    // A hyphen goes before each capital that follows a lowercase letter, so "TextCaretMoved"
    // becomes "Text-Caret-Moved" and then "text-caret-moved".
    name.replace(QRegularExpression(QStringLiteral("(?<=[a-z])([A-Z])")), QStringLiteral("-\\1"));
    return name.toLower();
}

QVariant unwrapped(QVariant value)
{
    // Variant arguments arrive wrapped in a QDBusVariant. Taking out the inner value lets event
    // data and property answers be read as plain strings and numbers.
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

QString AtspiListener::start()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (address.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("no accessibility bus: ") + address.errorMessage();
    m_bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("listener"));
    if (!m_bus.isConnected())
        return QStringLiteral("cannot reach the accessibility bus");
    // Empty service and path match any sender and any object, so events from every object of every
    // program reach heard().
    for (const char *member :
         {"StateChanged", "TextChanged", "TextCaretMoved", "TextSelectionChanged", "PropertyChange", "ChildrenChanged"})
        m_bus.connect(QString(), QString(), objectEvents, QString::fromLatin1(member), this, SLOT(heard(QDBusMessage)));
    m_bus.connect(QString(), QString(), focusEvents, QStringLiteral("Focus"), this, SLOT(heard(QDBusMessage)));
    // Registering tells the registry that a listener wants these events. A program hears of it on
    // its own and only then starts emitting, so waitForTheProgram() is still needed afterwards.
    for (const char *event : {"object:", "focus:"}) {
        QDBusMessage registration = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        registration << QString::fromLatin1(event);
        const QDBusMessage answer = m_bus.call(registration);
        // The first refused registration ends start() with its error, but the signal subscriptions
        // made above stay in place.
        if (answer.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("cannot register for events: ") + answer.errorMessage();
    }
    return {};
}

bool AtspiListener::waitForTheProgram()
{
    QWidget probe;
    probe.resize(50, 50);
    return QTest::qWaitFor(
        [&] {
            // Showing and hiding a probe on every poll keeps producing state changes, so an event
            // comes whenever the program starts emitting. qWaitFor processes events between polls,
            // which lets heard() run.
            probe.setVisible(!probe.isVisible());
            // Any showing event counts, whichever object it names. Polling gives up after 20
            // seconds.
            return !of(QStringLiteral("object:state-changed:showing")).isEmpty();
        },
        20000);
}

QList<BusEvent> AtspiListener::of(const QString &kindStart) const
{
    QList<BusEvent> found;
    // A prefix match: "object:text-changed" finds both ":insert" and ":delete", and an empty
    // prefix finds every event.
    for (const BusEvent &event : events)
        if (event.kind.startsWith(kindStart))
            found << event;
    return found;
}

QString AtspiListener::programName() const
{
    return m_program;
}

QString AtspiListener::pathOf(QWidget *widget)
{
    return QStringLiteral("/org/a11y/atspi/accessible/%1")
        .arg(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
}

QVariantList AtspiListener::ask(const QString &path, const QString &interface, const QString &method,
                                const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(programName(), path, interface, method);
    call.setArguments(args);
    // The call is asynchronous, and qWaitFor keeps this thread's loop running while it waits. The
    // answering objects live in this same process, so a blocking call could not be answered.
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call));
    // A timeout after 10 seconds or an error reply gives an empty list. The helpers below then get
    // value(0) as an invalid QVariant, which converts to "" or 0.
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000) || watcher.isError())
        return {};
    QVariantList answer;
    for (const QVariant &value : watcher.reply().arguments())
        answer << unwrapped(value);
    return answer;
}

QString AtspiListener::nameOf(const QString &path)
{
    // Properties.Get answers with a variant, which ask() unwraps, so the name comes out as a
    // string.
    return ask(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
               {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")})
        .value(0)
        .toString();
}

uint AtspiListener::roleOf(const QString &path)
{
    return ask(path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole")).value(0).toUInt();
}

int AtspiListener::indexOf(const QString &path)
{
    return ask(path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetIndexInParent")).value(0).toInt();
}

void AtspiListener::heard(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // Only the first sender is kept as the program. Events from other senders are still recorded.
    if (m_program.isEmpty())
        m_program = message.service();
    const bool focus = message.interface() == focusEvents;
    // Focus events are just "focus:". Object events get "object:" plus the signal name in kind
    // form, and a non-empty detail is appended, so StateChanged with "focused" becomes
    // "object:state-changed:focused".
    QString kind = (focus ? QStringLiteral("focus:") : QStringLiteral("object:") + kindName(message.member()));
    const QString detail = args.value(0).toString();
    if (!focus && !detail.isEmpty())
        kind += u':' + detail;
    // Event arguments are a detail string, two numbers and a variant. The variant is kept as text
    // only when it unwraps to a string.
    const QVariant data = unwrapped(args.value(3));
    events << BusEvent{message.service(),
                       message.path(),
                       kind,
                       args.value(1).toInt(),
                       args.value(2).toInt(),
                       data.typeId() == QMetaType::QString ? data.toString() : QString()};
}

} // namespace tsy::test
