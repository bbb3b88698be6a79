/*
 * Checks isPublicAddress, which takes a raw socket address and its length, at the edges of IPv4
 * and IPv6 special-purpose ranges. Each text is parsed with inet_pton into the matching sockaddr
 * structure, so the function sees what the socket layer would pass. IPv6 forms that embed an IPv4
 * address must be judged by that address. A wrong family, a short length or a null pointer must
 * not count as public.
 */
#include "tone3000/PublicAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
/** `text` as the socket layer hands an address over; false for a text that is no number. */
bool isPublic (const char* text)
{
    // The text is tried as IPv4, then as IPv6, and the size passed always matches the structure
    // that was filled.
    sockaddr_in in {};
    in.sin_family = AF_INET;

    if (::inet_pton (AF_INET, text, &in.sin_addr) == 1)
        return t3k::isPublicAddress (reinterpret_cast<const sockaddr*> (&in), sizeof (in));

    sockaddr_in6 in6 {};
    in6.sin6_family = AF_INET6;

    if (::inet_pton (AF_INET6, text, &in6.sin6_addr) == 1)
        return t3k::isPublicAddress (reinterpret_cast<const sockaddr*> (&in6), sizeof (in6));

    // The failure does not stop the test, so one bad table entry does not hide the results of the
    // rest.
    ADD_FAILURE() << "no number: " << text;
    return false;
}
} // namespace

TEST (PublicAddress, OnlyAddressesBeyondTheMachineAndItsNetworkArePublic)
{
    const std::pair<const char*, bool> cases[] = {
        // IPv4: the edges of each range, and their neighbours outside it.
        { "0.0.0.0", false },
        { "0.255.255.255", false },
        { "1.0.0.0", true },
        { "9.255.255.255", true },
        { "10.0.0.0", false },
        { "10.255.255.255", false },
        { "11.0.0.0", true },
        { "100.63.255.255", true },
        { "100.64.0.0", false },
        { "100.127.255.255", false },
        { "100.128.0.0", true },
        { "126.255.255.255", true },
        { "127.0.0.1", false },
        { "127.0.0.2", false },
        { "127.255.255.255", false },
        { "128.0.0.0", true },
        { "169.253.255.255", true },
        { "169.254.0.1", false },
        { "169.254.169.254", false },
        { "169.255.0.0", true },
        { "172.15.255.255", true },
        { "172.16.0.0", false },
        { "172.31.255.255", false },
        { "172.32.0.0", true },
        { "192.0.0.8", false },
        { "192.0.2.1", false },
        { "192.88.99.1", false },
        { "192.167.255.255", true },
        { "192.168.0.1", false },
        { "192.168.255.255", false },
        { "192.169.0.0", true },
        { "198.18.0.1", false },
        { "198.19.255.255", false },
        { "198.20.0.0", true },
        { "198.51.100.7", false },
        { "203.0.113.9", false },
        { "203.0.114.0", true },
        { "93.184.216.34", true },
        { "223.255.255.255", true },
        { "224.0.0.1", false },
        { "239.255.255.250", false },
        { "240.0.0.1", false },
        { "255.255.255.255", false },

        // IPv6 of its own.
        { "::", false },
        { "::1", false },
        { "fc00::1", false },
        { "fdff:ffff::1", false },
        { "fe80::1", false },
        { "febf:ffff::1", false },
        { "fec0::1", false },
        { "ff02::1", false },
        { "ff0e::1", false },
        { "100::1", false },
        { "64:ff9b:1::a00:1", false },
        { "2001::1", false },          // Teredo
        { "2001:1ff:ffff::1", false }, // protocol assignments
        { "2001:200::1", true },
        { "2001:db8::1", false },
        { "3fff::1", false },
        { "3fff:1000::1", true },
        { "2606:4700:4700::1111", true },
        { "2a00:1450:4001:80b::200e", true },
        { "4000::1", false },

        // IPv6 forms that carry an IPv4 address count as that address.
        { "::ffff:127.0.0.1", false },
        { "::ffff:10.1.2.3", false },
        { "::ffff:192.168.1.1", false },
        { "::ffff:93.184.216.34", true },
        { "::127.0.0.1", false },
        { "::10.0.0.1", false },
        { "::93.184.216.34", true },
        { "::ffff:0:172.16.0.1", false },
        { "::ffff:0:93.184.216.34", true },
        { "64:ff9b::10.0.0.1", false },
        { "64:ff9b::7f00:1", false },
        { "64:ff9b::93.184.216.34", true },
        { "2002:7f00:1::1", false },   // 6to4 of 127.0.0.1
        { "2002:c0a8:101::1", false }, // 6to4 of 192.168.1.1
        { "2002:5db8:d822::1", true }, // 6to4 of 93.184.216.34
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (isPublic (text), expected) << text;
}

TEST (PublicAddress, OtherFamiliesAndShortAddressesAreNotPublic)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    ASSERT_EQ (::inet_pton (AF_INET, "93.184.216.34", &in.sin_addr), 1);
    EXPECT_TRUE (t3k::isPublicAddress (reinterpret_cast<const sockaddr*> (&in), sizeof (in)));
    // One byte short of a full sockaddr_in is refused even though a public address is inside, so
    // the length is checked before the address counts.
    EXPECT_FALSE (t3k::isPublicAddress (reinterpret_cast<const sockaddr*> (&in), sizeof (in) - 1));
    // A null pointer with a plausible length also gives false.
    EXPECT_FALSE (t3k::isPublicAddress (nullptr, sizeof (in)));

    in.sin_family = AF_UNIX;
    // The same bytes under a family that is neither IPv4 nor IPv6 are refused.
    EXPECT_FALSE (t3k::isPublicAddress (reinterpret_cast<const sockaddr*> (&in), sizeof (in)));
}
