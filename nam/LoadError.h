#pragma once

#include <stdexcept>

namespace nam
{
/** Why a model file could not be loaded, as an English sentence a player can read
    (a missing key, an unsupported version, a wrong weight count, an unreadable file...). */
class LoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
} // namespace nam
