#pragma once

#include <cstddef>

struct sockaddr;

namespace t3k
{
/** True when a connection to `address` (`length` bytes, as the socket layer hands it over)
    leaves the player's own machine and network for the public internet.

    Not public: every IPv4 address in 0/8, 10/8, 100.64/10 (shared by carrier-grade NAT),
    127/8, 169.254/16, 172.16/12, 192.0.0/24, the documentation and benchmarking ranges,
    192.88.99/24, 192.168/16, multicast (224/4) and the reserved rest up to the broadcast
    address (240/4); every IPv6 address outside global unicast (2000::/3), so ::, ::1, fc00::/7,
    fe80::/10, fec0::/10 and multicast, and within it the special 2001::/23 and the
    documentation ranges. An IPv6 address that carries an IPv4 address (IPv4-mapped,
    IPv4-compatible, the translated form, NAT64's well-known prefix, 6to4) counts as that IPv4
    address. Any other family is not public. Any thread; allocates nothing.
*/
[[nodiscard]] bool isPublicAddress (const sockaddr* address, size_t length) noexcept;
} // namespace t3k
