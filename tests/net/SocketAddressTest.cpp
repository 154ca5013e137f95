/*
 * Checks which address a connection would use. PickAddress is run over hand-built addrinfo lists
 * for the mixes of IPv6, IPv4 and an IPv4-only transport, and Domain2IP is run with IPv4 required
 * on an IPv6 literal and on localhost. The first part needs no resolver; the second needs
 * localhost to resolve to IPv4.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <string>

#include "net/Socket.h"

namespace {

// A resolved name's address list as getaddrinfo gives it, built by hand: a name with both
// address kinds cannot be counted on in a test machine's resolver.
struct AddressList {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    addrinfo a4{};
    addrinfo a6{};
    // The nodes and pHead point into this same object, so a list has to stay where it was built: a
    // copy would still lead to the original's members. With both flags false the list is empty and
    // pHead stays null.
    AddressList(bool bV6, bool bV4) {
        v4.sin_family = AF_INET;
        inet_pton(AF_INET, "192.0.2.7", &v4.sin_addr);
        v6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, "2001:db8::7", &v6.sin6_addr);
        a4.ai_family = AF_INET;
        a4.ai_addr = reinterpret_cast<sockaddr*>(&v4);
        a6.ai_family = AF_INET6;
        a6.ai_addr = reinterpret_cast<sockaddr*>(&v6);
        a6.ai_next = bV4 ? &a4 : nullptr;
        pHead = bV6 ? &a6 : (bV4 ? &a4 : nullptr);
    }
    addrinfo* pHead = nullptr;
};

}  // namespace

TEST(SocketAddress, PickTakesIPv4WhenTheTransportNeedsIt) {
    struct Case {
        const char* szName;
        bool bV6, bV4, bIPv4Only;
        const char* szAddress;  // nullptr: nothing usable
        bool bIPv6;
    };
    const Case kCases[] = {
        {"dual stack, any kind: IPv6 first", true, true, false, "2001:db8::7", true},
        {"dual stack, IPv4 transport", true, true, true, "192.0.2.7", false},
        {"IPv6 only, IPv4 transport", true, false, true, nullptr, false},
        {"IPv4 only", false, true, false, "192.0.2.7", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        AddressList list(c.bV6, c.bV4);
        // Both outputs start with wrong values on purpose. The third row expects an empty address
        // and false, so a failed pick has to reset them too.
        std::string address = "stale";
        bool bIPv6 = true;
        EXPECT_EQ(NetDriver::Socket::PickAddress(list.pHead, c.bIPv4Only, address, bIPv6), c.szAddress != nullptr);
        EXPECT_EQ(address, c.szAddress != nullptr ? c.szAddress : "");
        EXPECT_EQ(bIPv6, c.bIPv6);
    }
}

TEST(SocketAddress, IPv4OnlyResolutionRefusesAnIPv6Literal) {
    std::string address;
    bool bIPv6 = false;
    EXPECT_FALSE(NetDriver::Socket::Domain2IP("::1", address, bIPv6, true));
    EXPECT_TRUE(address.empty());
    ASSERT_TRUE(NetDriver::Socket::Domain2IP("localhost", address, bIPv6, true));
    EXPECT_FALSE(bIPv6);
    in_addr v4{};
    // inet_pton gives 1 only for well-formed dotted IPv4 text, so a host name or an IPv6 address
    // left in the output fails here.
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &v4), 1) << address;
}
