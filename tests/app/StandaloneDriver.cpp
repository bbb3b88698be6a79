// Drives the running standalone program's window from outside, as a player would, and reads the
// settings file it leaves (standalone-ends.sh).
//
//   standalone_driver turn-knob              turns the window's Input knob up with the wheel and
//                                            waits until the value below it shows it
//   standalone_driver move-window DX DY      drags the window by its title bar and waits until it
//                                            has moved; prints its new place "X Y"
//   standalone_driver close                  clicks the window's close button
//   standalone_driver place                  prints the window's place "X Y"
//   standalone_driver open WHAT              opens the window's Options menu (menu), its audio
//                                            settings dialog from the banner (dialog) or the
//                                            save chooser from the menu (chooser), or finds
//                                            the alert the program opened as it started
//                                            (alert); waits until it shows
//   standalone_driver read-settings FILE     prints what the settings file keeps, a line each:
//                                            "input=<dB>" (the state's Input knob), "blocks=<count>"
//                                            (the chain's), "windowX=", "windowY=",
//                                            "audioSetup=yes|no", "shouldMuteInput="
//
// The window is the one titled "NAM Kragmoor" on the display in DISPLAY, framed by a window
// manager or not; places are on the screen. The framework takes a
// press or a wheel turn only once it has seen the pointer arrive, and nothing it shows tells
// when it has: each step is done again until the window shows its effect (a step that came too
// early does nothing). CTest's timeout bounds a program that never shows it. Exit status 0, or
// 1 with a message.

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* programTitle = "NAM Kragmoor";

// The framework's window around the editor, without a window manager: a border, its own title
// bar, and the banner of a muted input (shown unless the player unmuted it) above the editor.
constexpr int windowBorder = 4;
constexpr int titleBarHeight = 26;
constexpr int bannerHeight = 30;

// The editor's design: 820 pixels high, its Input knob (the first of the header's five) 66 by
// 80 at 359 pixels from the design's right edge to its centre, 22 from the top.
constexpr double designHeight = 820.0;
constexpr double knobFromRight = 359.0;
constexpr double knobTop = 22.0, knobWidth = 66.0, knobHeight = 80.0;
constexpr double valueBoxHeight = 18.0; // its value's text, at the foot of those 80

struct Area
{
    int x, y, width, height;
};

/** A window that went away meanwhile answers with an error, which would end this program. */
int carryOnPastErrors (Display*, XErrorEvent*)
{
    return 0;
}

[[noreturn]] void fail (const std::string& message)
{
    std::cerr << "standalone_driver: " << message << std::endl;
    std::exit (1);
}

void pause()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
}

/** True once `shown` holds, looking again for about two seconds: the time after which a step
    that shows nothing is done again. */
bool shows (const std::function<bool()>& shown)
{
    for (int look = 0; look < 40; ++look)
    {
        if (shown())
            return true;
        pause();
    }
    return shown();
}

class Screen
{
public:
    Screen()
        : display (XOpenDisplay (nullptr))
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (display == nullptr || ! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
            fail ("the display does not answer or has no XTEST");

        XSetErrorHandler (carryOnPastErrors);
    }

    ~Screen() { XCloseDisplay (display); }

    Screen (const Screen&) = delete;
    Screen& operator= (const Screen&) = delete;

    /** The program's window, once it shows; looks again until it does. */
    Window window()
    {
        for (;;)
        {
            if (auto found = findWindow())
                return *found;
            pause();
        }
    }

    bool isShowing (Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable;
    }

    Area areaOf (Window window)
    {
        // On the screen, also inside a window manager's frame.
        XWindowAttributes attributes {};
        Window child = 0;
        int x = 0, y = 0;
        if (! XGetWindowAttributes (display, window, &attributes)
            || ! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
            fail ("the window went away");
        return { x, y, attributes.width, attributes.height };
    }

    /** The titles of the windows on the display that show, framed or not. */
    std::vector<std::pair<Window, std::string>> shownWindows()
    {
        std::vector<std::pair<Window, std::string>> found;
        collectShown (DefaultRootWindow (display), 0, found);
        return found;
    }

    std::vector<unsigned long> pixels (const Area& area)
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), area.x, area.y, (unsigned) area.width, (unsigned) area.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            fail ("the screen cannot be read");

        std::vector<unsigned long> values;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                values.push_back (XGetPixel (image, x, y));

        XDestroyImage (image);
        return values;
    }

    void moveTo (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XSync (display, False);
    }

    void button (unsigned int number, bool down)
    {
        XTestFakeButtonEvent (display, number, down ? True : False, CurrentTime);
        XSync (display, False);
    }

    void click (unsigned int number)
    {
        button (number, true);
        button (number, false);
    }

    /** Presses and lets go of a key; it goes to the window with the keyboard focus. */
    void press (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
    }

private:
    /** The window's title: the framework sets WM_NAME in UTF-8. */
    std::string titleOf (Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* name = nullptr;
        std::string title;

        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &items, &left, &name) == Success && name != nullptr)
        {
            if (format == 8)
                title.assign (reinterpret_cast<const char*> (name), items);
            XFree (name);
        }

        return title;
    }

    std::optional<Window> findWindow()
    {
        for (const auto& [window, title] : shownWindows())
            if (title == programTitle)
                return window;

        return {};
    }

    /** The titled windows that show below `parent`: a window manager's frame (untitled) holds
        the program's window a level or two down. */
    void collectShown (Window parent, int depth, std::vector<std::pair<Window, std::string>>& found)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;

        if (depth > 3 || ! XQueryTree (display, parent, &root, &up, &children, &count))
            return;

        for (unsigned int i = 0; i < count; ++i)
        {
            if (! isShowing (children[i]))
                continue;

            if (auto title = titleOf (children[i]); ! title.empty())
                found.emplace_back (children[i], std::move (title));
            else
                collectShown (children[i], depth + 1, found);
        }

        if (children != nullptr)
            XFree (children);
    }

    Display* display;
};

int turnKnob()
{
    Screen screen;
    const auto area = screen.areaOf (screen.window());

    // The editor fills the window below the title bar and the banner, at the design's aspect.
    const int editorRight = area.x + area.width - windowBorder;
    const int editorBottom = area.y + area.height - windowBorder;
    const int editorHeight = area.height - 2 * windowBorder - titleBarHeight - bannerHeight;
    const double scale = editorHeight / designHeight;
    const int editorTop = editorBottom - editorHeight;

    const Area knob { editorRight - (int) ((knobFromRight + knobWidth / 2.0) * scale), editorTop + (int) (knobTop * scale),
                      (int) (knobWidth * scale), (int) (knobHeight * scale) };
    const int centreX = knob.x + knob.width / 2, centreY = knob.y + knob.height * 2 / 5;

    // The value below the knob ("0.0 dB"), right of the knob's middle: the knob's tooltip opens
    // left of the pointer there, and nothing else is painted over it.
    const int valueHeight = (int) (valueBoxHeight * scale);
    const Area value { centreX - 4, knob.y + knob.height - valueHeight, knob.x + knob.width - (centreX - 4), valueHeight };

    // The window shows before the program has painted it: the value's text comes with the rest.
    const auto painted = [&]
    {
        const auto shown = screen.pixels (value);
        return std::any_of (shown.begin(), shown.end(), [&] (auto pixel)
                            { return pixel != shown.front(); });
    };

    while (! painted())
        pause();

    const auto before = screen.pixels (value);

    // Painted anew once the program took a turn.
    do
    {
        screen.moveTo (centreX, centreY);
        screen.click (4);
    } while (! shows ([&]
                      { return screen.pixels (value) != before; }));

    std::cout << "turned the knob at " << centreX << " " << centreY << std::endl;
    return 0;
}

int moveWindow (int dx, int dy)
{
    Screen screen;
    const auto window = screen.window();

    for (;;)
    {
        // Held on the title bar's middle, moved there in steps, as a hand does.
        const auto start = screen.areaOf (window);
        const int x = start.x + start.width / 2, y = start.y + windowBorder + titleBarHeight / 2;
        screen.moveTo (x, y);
        screen.button (1, true);

        for (int step = 1; step <= 8; ++step)
            screen.moveTo (x + dx * step / 8, y + dy * step / 8);

        screen.button (1, false);

        // A drag the program took too late still lands here, and the next one then begins
        // beside the title bar and moves nothing.
        Area now {};
        if (shows ([&]
                   {
                       now = screen.areaOf (window);
                       return now.x == start.x + dx && now.y == start.y + dy;
                   }))
        {
            std::cout << now.x << " " << now.y << std::endl;
            return 0;
        }
    }
}

int close()
{
    Screen screen;
    const auto window = screen.window();

    // The close button is the title bar's last, about as wide as the bar is high. The window
    // goes out of sight at once when the program begins to end.
    while (screen.isShowing (window))
    {
        const auto area = screen.areaOf (window);
        screen.moveTo (area.x + area.width - windowBorder - titleBarHeight * 2 / 3, area.y + windowBorder + titleBarHeight / 2);
        screen.click (1);

        if (shows ([&]
                   { return ! screen.isShowing (window); }))
            break;
    }

    return 0;
}

int place()
{
    Screen screen;
    const auto area = screen.areaOf (screen.window());
    std::cout << area.x << " " << area.y << std::endl;
    return 0;
}

/** Opens a menu, a dialog, a chooser or (already open) an alert of the program, and waits
    until it shows: a menu is the framework's window titled "menu", the others a window of a
    title of its own. */
int open (const std::string& what)
{
    Screen screen;
    const auto window = screen.window();

    std::string opened;
    const auto isOpen = [&]
    {
        for (const auto& [shown, title] : screen.shownWindows())
        {
            if (what == "menu" ? title == "menu" : (title != programTitle && title != "menu" && title != "tooltip"))
            {
                opened = title;
                return true;
            }
        }
        return false;
    };

    // The Options button, left in the title bar; the banner's settings button, right in the
    // banner below it.
    const auto clickOptions = [&]
    {
        const auto area = screen.areaOf (window);
        screen.moveTo (area.x + 8 + 20, area.y + 6 + (titleBarHeight - 8) / 2);
        screen.click (1);
    };

    const auto menuShows = [&]
    {
        const auto shown = screen.shownWindows();
        return std::any_of (shown.begin(), shown.end(), [] (const auto& entry)
                            { return entry.second == "menu"; });
    };

    while (! isOpen())
    {
        if (what == "menu")
        {
            clickOptions();
        }
        else if (what == "dialog")
        {
            const auto area = screen.areaOf (window);
            screen.moveTo (area.x + area.width - windowBorder - 5 - 20, area.y + windowBorder + titleBarHeight + bannerHeight / 2);
            screen.click (1);
        }
        else if (what == "chooser")
        {
            // Its second command, by the keys: the menu takes them from the window.
            while (! menuShows())
            {
                clickOptions();
                shows (menuShows);
            }
            screen.press (XK_Down);
            screen.press (XK_Down);
            screen.press (XK_Return);
        }
        else if (what != "alert")
        {
            fail ("nothing called " + what + " to open");
        }

        shows (isOpen);
    }

    std::cout << "opened the " << what << ": \"" << opened << "\"" << std::endl;
    return 0;
}

int readSettings (const char* path)
{
    const juce::File file (juce::String::fromUTF8 (path));
    const auto settings = juce::XmlDocument::parse (file);

    if (settings == nullptr || ! settings->hasTagName ("PROPERTIES"))
        fail ("no settings in " + file.getFullPathName().toStdString());

    auto value = [&] (const char* name) -> std::optional<juce::String>
    {
        for (auto* entry : settings->getChildWithTagNameIterator ("VALUE"))
            if (entry->getStringAttribute ("name") == name)
                return entry->hasAttribute ("val") ? entry->getStringAttribute ("val") : entry->getAllSubText();
        return {};
    };

    if (const auto state = value ("filterState"))
    {
        juce::MemoryBlock bytes;
        std::unique_ptr<juce::XmlElement> document;

        if (bytes.fromBase64Encoding (*state))
            document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());

        if (document == nullptr)
            fail ("the settings' state cannot be read");

        // The parameter tree's PARAM elements and the chain's blocks, wherever the state
        // document holds them.
        int blocks = 0;
        std::function<void (const juce::XmlElement&)> look = [&] (const juce::XmlElement& element)
        {
            if (element.hasTagName ("PARAM") && element.getStringAttribute ("id") == "input")
                std::cout << "input=" << element.getStringAttribute ("value") << "\n";

            if (element.hasTagName ("Block"))
                ++blocks;

            for (auto* child : element.getChildIterator())
                look (*child);
        };
        look (*document);
        std::cout << "blocks=" << blocks << "\n";
    }

    for (const auto* name : { "windowX", "windowY", "shouldMuteInput" })
        if (const auto kept = value (name))
            std::cout << name << "=" << *kept << "\n";

    // The audio setup is XML in a value of its own, or a child element in the framework's form.
    const bool audioSetup = value ("audioSetup").has_value() || settings->getChildByAttribute ("name", "audioSetup") != nullptr;
    std::cout << "audioSetup=" << (audioSetup ? "yes" : "no") << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    if (command == "turn-knob" && argc == 2)
        return turnKnob();
    if (command == "move-window" && argc == 4)
        return moveWindow (std::atoi (argv[2]), std::atoi (argv[3]));
    if (command == "close" && argc == 2)
        return close();
    if (command == "read-settings" && argc == 3)
        return readSettings (argv[2]);
    if (command == "place" && argc == 2)
        return place();
    if (command == "open" && argc == 3)
        return open (argv[2]);

    std::cerr << "usage: standalone_driver turn-knob | move-window DX DY | close | place | open menu|dialog|chooser|alert | read-settings FILE" << std::endl;
    return 2;
}
