// Drives the running standalone program's window from outside, as a player would, and reads the
// settings file it leaves (standalone-ends.sh).
//
//   standalone_driver turn-knob              turns the window's Input knob up with the wheel and
//                                            waits until the value below it shows it
//   standalone_driver move-window DX DY      drags the window by its title bar and waits until it
//                                            has moved; prints its new place "X Y"
//   standalone_driver close                  clicks the window's close button
//   standalone_driver read-settings FILE     prints what the settings file keeps, a line each:
//                                            "input=<dB>" (the state's Input knob), "blocks=<count>"
//                                            (the chain's), "windowX=", "windowY=",
//                                            "audioSetup=yes|no", "shouldMuteInput="
//
// The window is the one titled "NAM Kragmoor" on the display in DISPLAY. The framework takes a
// press or a wheel turn only once it has seen the pointer arrive, and nothing it shows tells
// when it has: each step is done again until the window shows its effect (a step that came too
// early does nothing). CTest's timeout bounds a program that never shows it. Exit status 0, or
// 1 with a message.

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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
        XWindowAttributes attributes {};
        if (! XGetWindowAttributes (display, window, &attributes))
            fail ("the window went away");
        return { attributes.x, attributes.y, attributes.width, attributes.height };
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
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (! XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
            return {};

        std::optional<Window> found;

        for (unsigned int i = 0; i < count && ! found; ++i)
            if (isShowing (children[i]) && titleOf (children[i]) == programTitle)
                found = children[i];

        if (children != nullptr)
            XFree (children);

        return found;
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

    std::cerr << "usage: standalone_driver turn-knob | move-window DX DY | close | read-settings FILE" << std::endl;
    return 2;
}
