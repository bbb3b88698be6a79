#pragma once

#include <cstddef>

/** Fills `destination` with `numBytes` bytes from the operating system's cryptographically
    secure random source (getrandom). Returns false when the source fails; callers must then
    give up rather than fall back to a weaker generator. Any thread. */
[[nodiscard]] bool fillSecureRandom (void* destination, std::size_t numBytes) noexcept;
