#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tsy
{

// Whether a network route towards `host` exists right now. A loopback host
// is always reachable; for any other host the kernel is asked for a route
// (a UDP socket is connected, which sends nothing). This is what turns a
// failed connection into "not connected to the internet".
bool isNetworkReachable(const QString &host);

// Tests force the probe's answer (true online, false offline); nullopt
// returns to the real probe. Safe from any thread.
void setReachabilityOverride(std::optional<bool> reachable);

} // namespace tsy
