/*
 * Turns a host name or numeric address into address text plus an IPv6 flag. Domain2IP settles
 * numeric input itself and asks the system resolver only for names; PickAddress then chooses one
 * entry of the resolver's list. Both clear their outputs first, so a failure leaves an empty
 * address and a false flag.
 */
#include "net/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "util/EngineLogger.h"

namespace NetDriver {

bool Socket::PickAddress(const addrinfo* pList, bool bIPv4Only, std::string& address, bool& bIPv6) {
    address.clear();
    bIPv6 = false;
    const addrinfo* pPick = nullptr;
    // The family outranks the list order: for an IPv4 entry followed by an IPv6 one, the second is
    // picked, unless bIPv4Only skips this pass and the loop below takes the first.
    if (!bIPv4Only) {
        for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
            if (p->ai_family == AF_INET6) {
                pPick = p;
                break;
            }
        }
    }
    if (pPick == nullptr) {
        for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
            if (p->ai_family == AF_INET) {
                pPick = p;
                break;
            }
        }
    }
    // INET6_ADDRSTRLEN is the larger of the two address text sizes, so one buffer serves both
    // families.
    char text[INET6_ADDRSTRLEN] = {};
    if (pPick != nullptr && pPick->ai_addr != nullptr) {
        if (pPick->ai_family == AF_INET6) {
            const auto* sa = reinterpret_cast<const sockaddr_in6*>(pPick->ai_addr);
            if (inet_ntop(AF_INET6, &sa->sin6_addr, text, sizeof(text)) != nullptr) {
                address = text;
                bIPv6 = true;
            }
        } else {
            const auto* sa = reinterpret_cast<const sockaddr_in*>(pPick->ai_addr);
            if (inet_ntop(AF_INET, &sa->sin_addr, text, sizeof(text)) != nullptr) {
                address = text;
            }
        }
    }
    return !address.empty();
}

bool Socket::Domain2IP(const std::string& domain, std::string& address, bool& bIPv6, bool bIPv4Only) {
    address.clear();
    bIPv6 = false;
    if (domain.empty()) {
        return false;
    }
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, domain.c_str(), &v4) == 1) {
        address = domain;
        return true;
    }
    if (inet_pton(AF_INET6, domain.c_str(), &v6) == 1) {
        if (bIPv4Only) {
            MLOG_ERROR(std::string("Domain2IP Error ") + domain + " is an IPv6 address; this transport needs IPv4");
            return false;
        }
        address = domain;
        bIPv6 = true;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = bIPv4Only ? AF_INET : AF_UNSPEC;
    // Without a socket type the resolver may list the same address once per type; only the address
    // text is used, so this does not tie the caller to TCP.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    const int rc = getaddrinfo(domain.c_str(), nullptr, &hints, &pList);
    if (rc != 0) {
        MLOG_ERROR(std::string("Domain2IP Error ") + domain + " " + gai_strerror(rc));
        return false;
    }
    // The chosen address is copied out as text, so the list can be freed right after. It is freed
    // only on this path, as a failed getaddrinfo hands over no list.
    PickAddress(pList, bIPv4Only, address, bIPv6);
    freeaddrinfo(pList);
    return !address.empty();
}

}  // namespace NetDriver
