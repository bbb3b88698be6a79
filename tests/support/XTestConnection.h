#pragma once

namespace kgmtest
{
/** A connection to the test's display with the XTEST extension, through which the fake
    devices send their events as a device would. Programs that use it link X11 and Xtst. */
class XTestConnection
{
public:
    XTestConnection();
    ~XTestConnection();

    /** Whether the display answers and has the extension. */
    [[nodiscard]] bool isOpen() const noexcept { return display != nullptr; }

    /** Xlib's Display, kept out of this header with its macros; null when not open. */
    [[nodiscard]] void* get() const noexcept { return display; }

    XTestConnection (const XTestConnection&) = delete;
    XTestConnection& operator= (const XTestConnection&) = delete;

private:
    void* display = nullptr;
};
} // namespace kgmtest
