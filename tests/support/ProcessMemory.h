#pragma once

#include <fstream>
#include <string>

namespace kgmtest
{
/** A line of /proc/self/status in bytes: "VmRSS" (the resident memory now), "VmHWM" (its peak
    so far); 0 when it cannot be read. Linux. */
inline double statusBytes (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (key + ":", 0) == 0)
            return std::stod (line.substr (key.size() + 1)) * 1024.0;

    return 0.0;
}
} // namespace kgmtest
