#include "DisplayAtoms.h"

#include <dlfcn.h>
#include <initializer_list>

namespace kgmtest
{
bool prepareDisplayForWindows()
{
    static const bool ready = []
    {
        // Loaded by name, as the framework does, so the tests need no link to the library.
        auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        auto sync = reinterpret_cast<Sync> (dlsym (library, "XSync"));
        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
            return false;

        auto* display = openDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            internAtom (display, name, 0);

        sync (display, 0);
        return true; // the connection stays open until the process ends
    }();

    return ready;
}
} // namespace kgmtest
