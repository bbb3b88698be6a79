/*
 * Installs a process-wide Xlib error handler that swallows every X error.
 */
#include "DesktopWindows.h"

#include <X11/Xlib.h>

namespace kgmtest
{
namespace
{
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void allowDesktopWindows()
{
    XSetErrorHandler (ignoreError);
}
} // namespace kgmtest
