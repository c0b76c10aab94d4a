#include "Reachability.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tsy
{

namespace
{

// -1: no override, 0: forced offline, 1: forced online.
std::atomic<int> overrideState{-1};

// Connecting a UDP socket only makes the kernel pick a route; no packet leaves.
bool hasRoute(const sockaddr *address, socklen_t length)
{
    const int fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool routed = ::connect(fd, address, length) == 0;
    ::close(fd);
    return routed;
}

// nullopt when `text` is not a literal address.
std::optional<bool> probeLiteral(const QByteArray &text)
{
    sockaddr_in in4{};
    if (::inet_pton(AF_INET, text.constData(), &in4.sin_addr) == 1) {
        if ((ntohl(in4.sin_addr.s_addr) >> 24) == 127)
            return true;
        in4.sin_family = AF_INET;
        in4.sin_port = htons(443);
        return hasRoute(reinterpret_cast<sockaddr *>(&in4), sizeof(in4));
    }
    sockaddr_in6 in6{};
    if (::inet_pton(AF_INET6, text.constData(), &in6.sin6_addr) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr))
            return true;
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(443);
        return hasRoute(reinterpret_cast<sockaddr *>(&in6), sizeof(in6));
    }
    return std::nullopt;
}

} // namespace

bool isNetworkReachable(const QString &host)
{
    const int forced = overrideState.load();
    if (forced >= 0)
        return forced == 1;

    QString name = host;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (const auto literal = probeLiteral(name.toLatin1()))
        return *literal;
    // A host name: any global route will do (documentation addresses, never contacted).
    return *probeLiteral("203.0.113.1") || *probeLiteral("2001:db8::1");
}

void setReachabilityOverride(std::optional<bool> reachable)
{
    overrideState.store(reachable ? (*reachable ? 1 : 0) : -1);
}

} // namespace tsy
