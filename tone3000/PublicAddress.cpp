#include "tone3000/PublicAddress.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace t3k
{
namespace
{
/** An IPv4 address's 32 bits, most significant first. */
std::uint32_t ipv4Bits (const std::uint8_t* bytes) noexcept
{
    return ((std::uint32_t) bytes[0] << 24) | ((std::uint32_t) bytes[1] << 16) | ((std::uint32_t) bytes[2] << 8) | (std::uint32_t) bytes[3];
}

bool isPublicIPv4 (std::uint32_t address) noexcept
{
    struct Range
    {
        std::uint32_t network;
        int prefixBits;
    };

    static constexpr Range notPublic[] = {
        { 0x00000000, 8 },  // "this network", with the unspecified address
        { 0x0a000000, 8 },  // private
        { 0x64400000, 10 }, // shared by carrier-grade NAT
        { 0x7f000000, 8 },  // loopback
        { 0xa9fe0000, 16 }, // link-local
        { 0xac100000, 12 }, // private
        { 0xc0000000, 24 }, // protocol assignments
        { 0xc0000200, 24 }, // documentation
        { 0xc0586300, 24 }, // former 6to4 relays
        { 0xc0a80000, 16 }, // private
        { 0xc6120000, 15 }, // benchmarking
        { 0xc6336400, 24 }, // documentation
        { 0xcb007100, 24 }, // documentation
        { 0xe0000000, 4 },  // multicast
        { 0xf0000000, 4 },  // reserved, with the broadcast address
    };

    for (const auto& range : notPublic)
        if ((address >> (32 - range.prefixBits)) == (range.network >> (32 - range.prefixBits)))
            return false;

    return true;
}

bool startsWith (const std::uint8_t* bytes, std::initializer_list<std::uint8_t> prefix) noexcept
{
    return std::memcmp (bytes, prefix.begin(), prefix.size()) == 0;
}

bool isPublicIPv6 (const std::uint8_t* bytes) noexcept
{
    // Forms that carry an IPv4 address in their last four bytes: IPv4-compatible (::/96, with
    // :: and ::1), IPv4-mapped (::ffff:0:0/96), translated (::ffff:0:0:0/96) and NAT64's
    // well-known prefix (64:ff9b::/96).
    if (startsWith (bytes, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 })
        || startsWith (bytes, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff })
        || startsWith (bytes, { 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0 })
        || startsWith (bytes, { 0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0 }))
        return isPublicIPv4 (ipv4Bits (bytes + 12));

    // 6to4 (2002::/16) carries it right after the prefix.
    if (startsWith (bytes, { 0x20, 0x02 }))
        return isPublicIPv4 (ipv4Bits (bytes + 2));

    // Only global unicast (2000::/3) is public: the rest holds fc00::/7, fe80::/10, fec0::/10,
    // multicast and NAT64's local prefix (64:ff9b:1::/48).
    if ((bytes[0] & 0xe0) != 0x20)
        return false;

    const bool protocolAssignments = bytes[0] == 0x20 && bytes[1] == 0x01 && bytes[2] < 0x02; // 2001::/23, Teredo with it
    const bool documentation = startsWith (bytes, { 0x20, 0x01, 0x0d, 0xb8 })                 // 2001:db8::/32
                               || (bytes[0] == 0x3f && bytes[1] == 0xff && bytes[2] < 0x10);  // 3fff::/20
    return ! protocolAssignments && ! documentation;
}
} // namespace

bool isPublicAddress (const sockaddr* address, size_t length) noexcept
{
    if (address == nullptr || length < offsetof (sockaddr, sa_family) + sizeof (sa_family_t))
        return false;

    sa_family_t family = 0;
    std::memcpy (&family, reinterpret_cast<const char*> (address) + offsetof (sockaddr, sa_family), sizeof (family));

    if (family == AF_INET && length >= sizeof (sockaddr_in))
    {
        sockaddr_in in {};
        std::memcpy (&in, address, sizeof (in));
        return isPublicIPv4 (ipv4Bits (reinterpret_cast<const std::uint8_t*> (&in.sin_addr)));
    }

    if (family == AF_INET6 && length >= sizeof (sockaddr_in6))
    {
        sockaddr_in6 in6 {};
        std::memcpy (&in6, address, sizeof (in6));
        return isPublicIPv6 (in6.sin6_addr.s6_addr);
    }

    return false;
}
} // namespace t3k
