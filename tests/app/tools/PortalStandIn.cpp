// portal_standin: a stand-in XDG desktop portal on the session bus, for
// looking at Tessary's light/dark switch by hand. It answers the colour
// scheme and switches it on each line read from standard input: "dark",
// "light" or "none".
#include "../StandInPortal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    tsy::test::StandInPortal portal(address);
    if (address.isEmpty() || !portal.connected()) {
        std::fprintf(stderr, "portal_standin: no session bus\n");
        return 1;
    }
    std::printf("portal_standin: serving on %s\n", qPrintable(address));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        if (line == "dark")
            portal.switchTo(tsy::test::StandInPortal::dark);
        else if (line == "light")
            portal.switchTo(tsy::test::StandInPortal::light);
        else if (line == "none")
            portal.switchTo(tsy::test::StandInPortal::noPreference);
    });
    return QCoreApplication::exec();
}
