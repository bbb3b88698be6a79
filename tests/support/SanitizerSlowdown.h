#pragma once

namespace kgmtest
{
/** How many times a bound on how long something may take is stretched in a sanitizer build:
    its code runs several times slower, and more so on a machine busy with other builds and
    tests. A bound so stretched still tells a hang or a search without end. */
#if defined(KGM_SANITIZER_BUILD) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double sanitizerSlowdown = 5.0;
#else
constexpr double sanitizerSlowdown = 1.0;
#endif
} // namespace kgmtest
