#pragma once

#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
        #define KGM_LEAK_CHECKED 1
    #endif
#endif

#if defined(__SANITIZE_ADDRESS__) && ! defined(KGM_LEAK_CHECKED)
    #define KGM_LEAK_CHECKED 1
#endif

#if defined(KGM_LEAK_CHECKED)
    #include <sanitizer/lsan_interface.h>
#endif

namespace kgm
{
/** Holds a T that is built once and never destroyed: for tables shared by every instance of
    the plug-in, which code on a host's thread may still read while the library's static
    objects are torn down at exit. The holder itself is trivially destructible, so a static one
    registers no destructor. Its memory belongs to the process until it ends, even after the
    plug-in module is unloaded (a few hundred bytes per table). */
template <typename T>
class NeverDestroyed
{
public:
    /** Builds the value from what `make()` returns. */
    template <typename Make, typename = std::enable_if_t<std::is_invocable_r_v<T, Make>>>
    explicit NeverDestroyed (Make&& make)
    {
#if defined(KGM_LEAK_CHECKED)
        // What the value allocates is kept on purpose: once a host unloads the plug-in module,
        // nothing points to it any more, which the leak checker would report. So the value is
        // built entirely in here.
        const __lsan::ScopedDisabler keptOnPurpose;
#endif
        ::new (static_cast<void*> (storage)) T (std::forward<Make> (make)());
    }

    NeverDestroyed (const NeverDestroyed&) = delete;
    NeverDestroyed& operator= (const NeverDestroyed&) = delete;

    [[nodiscard]] const T& get() const noexcept { return *std::launder (reinterpret_cast<const T*> (storage)); }

private:
    alignas (T) unsigned char storage[sizeof (T)];
};

static_assert (std::is_trivially_destructible_v<NeverDestroyed<std::vector<int>>>);
} // namespace kgm
