#include "DisplayAtoms.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <thread>

namespace kgmtest
{
namespace
{
/** The extra connection to the display: open from the first call until the process ends, then
    closed, so that nothing of it is left behind. */
class AtomConnection
{
public:
    AtomConnection()
    {
        // Loaded by name, as the framework does, so the tests need no link to the library.
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        auto sync = reinterpret_cast<Sync> (dlsym (library, "XSync"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr || closeDisplay == nullptr)
            return;

        // A busy virtual display may refuse a connection for a moment: a few tries before it
        // counts as none.
        const char* const displayName = std::getenv ("DISPLAY");

        for (int attempt = 0; display == nullptr && displayName != nullptr && *displayName != 0 && attempt < 20; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));

            display = openDisplay (nullptr);
        }

        if (display == nullptr)
        {
            if (displayName != nullptr && *displayName != 0)
                std::fprintf (stderr, "The display \"%s\" does not answer.\n", displayName);

            return;
        }

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            internAtom (display, name, 0);

        sync (display, 0);
    }

    ~AtomConnection()
    {
        if (display != nullptr)
            closeDisplay (display);

        // The library stays loaded: the framework uses it too.
    }

    [[nodiscard]] bool isOpen() const noexcept { return display != nullptr; }

    AtomConnection (const AtomConnection&) = delete;
    AtomConnection& operator= (const AtomConnection&) = delete;

private:
    using CloseDisplay = int (*) (void*);

    void* library = nullptr;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
};
} // namespace

bool prepareDisplayForWindows()
{
    // The connection stays open until the process ends (static objects are destroyed after
    // the test main has shut the framework down).
    static const AtomConnection connection;
    return connection.isOpen();
}

bool displayAvailable()
{
    const char* const display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && prepareDisplayForWindows();
}
} // namespace kgmtest
