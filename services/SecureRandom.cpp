/*
 * Fills the buffer from getrandom in a loop, since one call may deliver fewer bytes than asked or
 * be interrupted by a signal.
 */
#include "services/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>

bool fillSecureRandom (void* destination, std::size_t numBytes) noexcept
{
    auto* bytes = static_cast<unsigned char*> (destination);

    while (numBytes > 0)
    {
        const auto got = ::getrandom (bytes, numBytes, 0);

        if (got < 0)
        {
            // A signal cut the call short; ask again.
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += got;
        numBytes -= (std::size_t) got;
    }

    return true;
}
