/*
 * Opens the default display, keeps it only if it offers XTEST, and closes it on destruction.
 */
#include "XTestConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kgmtest
{
XTestConnection::XTestConnection()
{
    auto* connection = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    // Without the extension the display is closed again, leaving display null.
    if (connection != nullptr && ! XTestQueryExtension (connection, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (connection);
        connection = nullptr;
    }

    display = connection;
}

XTestConnection::~XTestConnection()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
} // namespace kgmtest
