#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace kgm
{
/** Holds a T that is built once and never destroyed: for tables shared by every instance of
    the plug-in, which code on a host's thread may still read while the library's static
    objects are torn down at exit. The holder itself is trivially destructible, so a static one
    registers no destructor. Its memory belongs to the process until it ends. */
template <typename T>
class NeverDestroyed
{
public:
    template <typename... Args>
    explicit NeverDestroyed (Args&&... args)
    {
        ::new (static_cast<void*> (storage)) T (std::forward<Args> (args)...);
    }

    NeverDestroyed (const NeverDestroyed&) = delete;
    NeverDestroyed& operator= (const NeverDestroyed&) = delete;

    [[nodiscard]] const T& get() const noexcept { return *std::launder (reinterpret_cast<const T*> (storage)); }

private:
    alignas (T) unsigned char storage[sizeof (T)];
};

static_assert (std::is_trivially_destructible_v<NeverDestroyed<int>>);
} // namespace kgm
