#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

class QWidget;

namespace tsy::test
{

// One event of the accessibility bus, as a screen reader gets it: its kind
// ("object:text-changed:insert", "object:state-changed:focused", "focus:"),
// the object it names, its two numbers and the text it carries, if any.
struct BusEvent {
    QString sender;
    QString path;
    QString kind;
    int detail1 = 0;
    int detail2 = 0;
    QString text;
};

// A listener on the desktop's accessibility bus, in the test's own process:
// it registers for every object and focus event, as a reader does, keeps
// what it hears, and asks objects what a reader asks them.
class AtspiListener : public QObject
{
    Q_OBJECT
  public:
    QList<BusEvent> events;

    // Connects and registers; an empty answer, or what went wrong.
    QString start();
    // Waits until the program sends its events (it hears of the
    // registration on its own): false if it never does.
    bool waitForTheProgram();

    // The events of a kind (or of kinds starting so).
    QList<BusEvent> of(const QString &kindStart) const;
    // The bus name events of this program come from.
    QString programName() const;
    // Where the bus finds the accessible object of a widget.
    static QString pathOf(QWidget *widget);

    // A call on an object of this program, answered without blocking this
    // thread (the object answers from its loop); every answer argument.
    QVariantList ask(const QString &path, const QString &interface, const QString &method,
                     const QVariantList &args = {});
    QString nameOf(const QString &path);
    uint roleOf(const QString &path);
    // Where its parent lists it (-1: nowhere, and a reader takes it for gone).
    int indexOf(const QString &path);

  private Q_SLOTS:
    void heard(const QDBusMessage &message);

  private:
    QDBusConnection m_bus{QString()};
    QString m_program;
};

} // namespace tsy::test
