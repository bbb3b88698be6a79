#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kgmtest
{
/** Sets an environment variable (or unsets it, for a null value) for the life of the object,
    then gives it back its earlier value. */
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToSet, const char* value)
        : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
            previous = old;

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace kgmtest
