// Drives the running standalone program's window from outside, as a player would, and reads the
// settings file it leaves (standalone-ends.sh).
//
//   standalone_driver turn-knob [input|output]
//                                            turns one of the window's header knobs (the Input
//                                            knob unless named) up with the wheel and waits until
//                                            the value below it shows it
//   standalone_driver drop FILE...           drops the files onto the window's middle, as from a
//                                            file manager (XDND), and waits until the window has
//                                            taken them
//   standalone_driver save-state NAME        chooses "Save current state" in the Options menu,
//                                            types NAME into the chooser's name box and confirms
//   standalone_driver load-state             chooses "Load a saved state" in the Options menu,
//                                            confirms the file the chooser offers (the last one)
//                                            and waits until the Input knob shows another value
//                                            (the state's, which must differ from the one shown)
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
//                                            "audioSetup=yes|no", "shouldMuteInput=", and
//                                            "output=<dB>", "file=<path>" (a block's),
//                                            "lastStateFile=", "deviceType=" where it keeps them
//   standalone_driver read-state FILE        prints what a saved state file keeps, as above
//
// The window is the one titled "NAM Kragmoor" on the display in DISPLAY, framed by a window
// manager or not, in English (LANGUAGE=en names the choosers); places are on the screen. The
// framework takes a
// press or a wheel turn only once it has seen the pointer arrive, and nothing it shows tells
// when it has: each step is done again until the window shows its effect (a step that came too
// early does nothing). CTest's timeout bounds a program that never shows it. Exit status 0, or
// 1 with a message.

#include "../support/FakeKeyboard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <numeric>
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

// The editor's design: 820 pixels high and, with the browser column closed, 1240 wide; its
// Input knob (the first of the header's five) 66 by 80 at 359 pixels from the design's right edge
// to its centre, 22 from the top, each next knob 66 further right.
constexpr double designHeight = 820.0, designWidth = 1240.0;
constexpr double knobFromRight = 359.0, knobSpacing = 66.0;
constexpr double knobTop = 22.0, knobWidth = 66.0, knobHeight = 80.0;
constexpr double valueBoxHeight = 18.0; // its value's text, at the foot of those 80

// The framework's Options button: 60 pixels wide (or as its text needs) from 8 pixels in, in
// the title bar.
constexpr int optionsButtonX = 30;

// The framework's file chooser: the row of buttons at its foot is 46 pixels high, and the name
// box (22 high) ends 4 pixels above it.
constexpr int nameBoxFromFoot = 46 + 4 + 11;

// The framework's title of a popup menu's window, and those of the state choosers, in English.
constexpr const char* menuTitle = "menu";
constexpr const char* saveChooserTitle = "Save current state";
constexpr const char* loadChooserTitle = "Load a saved state";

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

    /** The program's window (or another top-level window titled `title`), once it shows;
        looks again until it does. */
    Window window (const std::string& title = programTitle)
    {
        for (;;)
        {
            if (auto found = findWindow (title))
                return *found;
            pause();
        }
    }

    /** A top-level window titled `title` that shows now, if there is one. */
    std::optional<Window> find (const std::string& title) { return findWindow (title); }

    Display* get() const noexcept { return display; }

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

    std::optional<Window> findWindow (const std::string& title)
    {
        for (const auto& [window, shownTitle] : shownWindows())
            if (shownTitle == title)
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

/** Where one of the header's knobs is on the screen: where the wheel turns it, and the value
    below it ("0.0 dB"), right of the knob's middle: the knob's tooltip opens left of the pointer
    there, and nothing else is painted over it. */
struct KnobPlace
{
    int centreX, centreY;
    Area value;
};

KnobPlace placeOfKnob (Screen& screen, int index)
{
    const auto area = screen.areaOf (screen.window());

    // The editor fills the window below the title bar and the banner, at the design's aspect;
    // without the banner (an unmuted input) it has the design's aspect in the whole window.
    const int editorRight = area.x + area.width - windowBorder;
    const int editorBottom = area.y + area.height - windowBorder;
    const int unbannered = area.height - 2 * windowBorder - titleBarHeight;
    const bool banner = std::abs (unbannered / designHeight * designWidth - (area.width - 2 * windowBorder)) > 4.0;
    const int editorHeight = unbannered - (banner ? bannerHeight : 0);
    const double scale = editorHeight / designHeight;
    const int editorTop = editorBottom - editorHeight;

    const double fromRight = knobFromRight - knobSpacing * index;
    const Area knob { editorRight - (int) ((fromRight + knobWidth / 2.0) * scale), editorTop + (int) (knobTop * scale),
                      (int) (knobWidth * scale), (int) (knobHeight * scale) };
    const int centreX = knob.x + knob.width / 2, centreY = knob.y + knob.height * 2 / 5;

    const int valueHeight = (int) (valueBoxHeight * scale);
    return { centreX, centreY, { centreX - 4, knob.y + knob.height - valueHeight, knob.x + knob.width - (centreX - 4), valueHeight } };
}

/** The knob's value as painted, once the program has painted it (the window shows before). */
std::vector<unsigned long> paintedValue (Screen& screen, const KnobPlace& knob)
{
    for (;;)
    {
        const auto shown = screen.pixels (knob.value);

        if (std::any_of (shown.begin(), shown.end(), [&] (auto pixel)
                         { return pixel != shown.front(); }))
            return shown;

        pause();
    }
}

int turnKnob (int index)
{
    Screen screen;
    const auto knob = placeOfKnob (screen, index);
    const auto before = paintedValue (screen, knob);

    // Painted anew once the program took a turn.
    do
    {
        screen.moveTo (knob.centreX, knob.centreY);
        screen.click (4);
    } while (! shows ([&]
                      { return screen.pixels (knob.value) != before; }));

    std::cout << "turned the knob at " << knob.centreX << " " << knob.centreY << std::endl;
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

/** Clicks the Options button, left in the window's title bar. */
void clickOptionsButton (Screen& screen, Window window)
{
    const auto area = screen.areaOf (window);
    screen.moveTo (area.x + optionsButtonX, area.y + windowBorder + titleBarHeight / 2);
    pause();
    screen.click (1);
}

/** Chooses a command of the window's Options menu by its keys (each Down moves to the next
    command, from before the first; Return chooses) and waits for the chooser titled
    `chooserTitle` that it opens. A menu that did not open, or a key it took too early, is
    closed with Escape and everything done again. */
Window chooseFromOptionsMenu (Screen& screen, kgmtest::FakeKeyboard& keyboard, int downs, const char* chooserTitle)
{
    const auto window = screen.window();

    for (;;)
    {
        clickOptionsButton (screen, window);

        // The menu is a window of its own, titled "menu", and modal: the keys go to it.
        if (shows ([&]
                   { return screen.find (menuTitle).has_value(); }))
        {
            for (int down = 0; down < downs; ++down)
                keyboard.pressDown();
            keyboard.pressReturn();

            std::optional<Window> chooser;
            if (shows ([&]
                       { return (chooser = screen.find (chooserTitle)).has_value(); }))
                return *chooser;
        }

        keyboard.pressEscape();
        shows ([&]
               { return ! screen.find (menuTitle).has_value(); });
    }
}

/** Opens a menu, a dialog, a chooser or (already open) an alert of the program, and waits
    until it shows: a menu is the framework's window titled "menu", the others a window of a
    title of its own. */
int open (const std::string& what)
{
    Screen screen;
    kgmtest::FakeKeyboard keyboard;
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

    const auto report = [&what] (const std::string& title)
    {
        std::cout << "opened the " << what << ": \"" << title << "\"" << std::endl;
        return 0;
    };

    // The save chooser is the Options menu's second command.
    if (what == "chooser")
    {
        chooseFromOptionsMenu (screen, keyboard, 2, saveChooserTitle);
        return report (saveChooserTitle);
    }

    while (! isOpen())
    {
        if (what == "menu")
        {
            clickOptionsButton (screen, window);
        }
        else if (what == "dialog")
        {
            // The banner's settings button, right in the banner below the title bar.
            const auto area = screen.areaOf (window);
            screen.moveTo (area.x + area.width - windowBorder - 5 - 20, area.y + windowBorder + titleBarHeight + bannerHeight / 2);
            screen.click (1);
        }
        else if (what != "alert")
        {
            fail ("nothing called " + what + " to open");
        }

        shows (isOpen);
    }

    return report (opened);
}

/** Prints what a state in the framework's binary form keeps: the Input and Output knobs, a
    block's file, and the count of the chain's blocks; fails on one that cannot be read. */
void printState (const void* bytes, size_t size)
{
    const auto document = juce::AudioProcessor::getXmlFromBinary (bytes, (int) size);

    if (document == nullptr)
        fail ("the state cannot be read");

    // The parameter tree's PARAM elements and the chain's blocks, wherever the state
    // document holds them.
    int blocks = 0;
    std::function<void (const juce::XmlElement&)> look = [&] (const juce::XmlElement& element)
    {
        if (element.hasTagName ("PARAM"))
            for (const auto* id : { "input", "output" })
                if (element.getStringAttribute ("id") == id)
                    std::cout << id << "=" << element.getStringAttribute ("value") << "\n";

        if (element.hasTagName ("Block"))
        {
            ++blocks;

            if (const auto file = element.getStringAttribute ("file"); file.isNotEmpty())
                std::cout << "file=" << file << "\n";
        }

        for (auto* child : element.getChildIterator())
            look (*child);
    };
    look (*document);
    std::cout << "blocks=" << blocks << "\n";
}

int readState (const char* path)
{
    juce::MemoryBlock bytes;

    if (! juce::File (juce::String::fromUTF8 (path)).loadFileAsData (bytes))
        fail (std::string ("no state in ") + path);

    printState (bytes.getData(), bytes.getSize());
    std::cout << std::flush;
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

        if (! bytes.fromBase64Encoding (*state))
            fail ("the settings' state cannot be read");

        printState (bytes.getData(), bytes.getSize());
    }

    for (const auto* name : { "windowX", "windowY", "shouldMuteInput", "lastStateFile" })
        if (const auto kept = value (name))
            std::cout << name << "=" << *kept << "\n";

    // The audio setup is XML in a value of its own, or a child element in the framework's form.
    const auto setup = value ("audioSetup");
    const bool audioSetup = setup.has_value() || settings->getChildByAttribute ("name", "audioSetup") != nullptr;

    if (setup.has_value())
        if (const auto device = juce::parseXML (*setup); device != nullptr && device->hasAttribute ("deviceType"))
            std::cout << "deviceType=" << device->getStringAttribute ("deviceType") << "\n";

    std::cout << "audioSetup=" << (audioSetup ? "yes" : "no") << std::endl;
    return 0;
}

//==============================================================================

/** Puts `name` into the chooser's name box in place of what it holds (all of it selected, then
    typed over, so that doing it again changes nothing), and confirms with Return; waits until
    the chooser has closed. Keys that went nowhere (the box did not have the keys yet; a click
    on it before the framework saw the pointer arrive) leave the box as it was: it is done
    again. The box counts as changed when more of it changed than its blinking caret can. */
void confirmChooser (Screen& screen, kgmtest::FakeKeyboard& keyboard, Window chooser, const std::string& name)
{
    // The box's row, right of its label, from the name's start.
    const auto area = screen.areaOf (chooser);
    const Area box { area.x + area.width / 10, area.y + area.height - nameBoxFromFoot - 8, area.width * 8 / 10, 16 };
    const auto before = screen.pixels (box);
    const auto caretPixels = (std::ptrdiff_t) 2 * 3 * box.height; // a caret 3 wide, shown or not at two places

    auto changedPixels = [&]
    {
        const auto now = screen.pixels (box);
        return std::inner_product (now.begin(), now.end(), before.begin(), std::ptrdiff_t { 0 }, std::plus<>(), std::not_equal_to<>());
    };

    while (! name.empty())
    {
        screen.moveTo (box.x + box.width / 2, box.y + box.height / 2);
        pause();
        screen.click (1);
        keyboard.selectAll();
        keyboard.type (name.c_str());

        if (shows ([&]
                   { return changedPixels() > caretPixels; }))
            break;
    }

    do
        keyboard.pressReturn();
    while (! shows ([&]
                    { return ! screen.isShowing (chooser); }));
}

int saveState (const std::string& name)
{
    Screen screen;
    kgmtest::FakeKeyboard keyboard;

    if (! keyboard.isOpen())
        fail ("the display has no XTEST");

    // Options: audio settings, save, load, reset.
    confirmChooser (screen, keyboard, chooseFromOptionsMenu (screen, keyboard, 2, saveChooserTitle), name);
    return 0;
}

int loadState()
{
    Screen screen;
    kgmtest::FakeKeyboard keyboard;

    if (! keyboard.isOpen())
        fail ("the display has no XTEST");

    const auto input = placeOfKnob (screen, 0);
    const auto before = paintedValue (screen, input);

    confirmChooser (screen, keyboard, chooseFromOptionsMenu (screen, keyboard, 3, loadChooserTitle), {});

    // The state is read and put in place in the background; the Input knob then shows its value.
    while (screen.pixels (input.value) == before)
        pause();

    return 0;
}

//==============================================================================
/** The files as a text/uri-list: a "file://" URI a line, each byte outside the unreserved
    characters and "/" escaped. */
std::string uriList (const std::vector<std::string>& paths)
{
    std::string list;

    for (const auto& path : paths)
    {
        list += "file://";

        for (const auto byte : path)
        {
            const auto c = (unsigned char) byte;

            if (std::isalnum (c) || std::strchr ("/-._~", c) != nullptr)
            {
                list += (char) c;
            }
            else
            {
                static constexpr const char* hex = "0123456789ABCDEF";
                list += '%';
                list += hex[c >> 4];
                list += hex[c & 15];
            }
        }

        list += "\r\n";
    }

    return list;
}

/** Drops the files onto the middle of the program's window as a file manager does (XDND,
    version 3): a source window of this program owns the drag's selection, tells the window
    that a drag enters and where it is, hands the file list over when asked, drops once the
    window has accepted and its list is handed over, and waits until the window says it has
    finished. A window that answers nothing for about two seconds is told again. */
int drop (const std::vector<std::string>& paths)
{
    Screen screen;
    auto* display = screen.get();
    const auto target = screen.window();
    const auto area = screen.areaOf (target);
    const long x = area.x + area.width / 2, y = area.y + area.height / 2;
    const auto list = uriList (paths);

    auto atom = [display] (const char* name)
    { return XInternAtom (display, name, False); };
    const Atom enter = atom ("XdndEnter"), position = atom ("XdndPosition"), status = atom ("XdndStatus"),
               dropped = atom ("XdndDrop"), finished = atom ("XdndFinished"), selection = atom ("XdndSelection"),
               copy = atom ("XdndActionCopy"), uriListType = atom ("text/uri-list");

    const auto source = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner (display, selection, source, CurrentTime);

    auto send = [&] (Atom type, long second, long third, long fourth, long fifth)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = second;
        event.xclient.data.l[2] = third;
        event.xclient.data.l[3] = fourth;
        event.xclient.data.l[4] = fifth;
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    };

    /** The next event, or none after about two seconds. */
    auto nextEvent = [display] () -> std::optional<XEvent>
    {
        if (XPending (display) == 0)
        {
            pollfd connection { ConnectionNumber (display), POLLIN, 0 };

            if (poll (&connection, 1, 2000) <= 0 || XPending (display) == 0)
                return {};
        }

        XEvent event {};
        XNextEvent (display, &event);
        return event;
    };

    bool told = false, accepted = false, handedOver = false, droppedYet = false;

    for (;;)
    {
        if (! told)
        {
            send (enter, 3L << 24, (long) uriListType, None, None);
            send (position, 0, (x << 16) | y, CurrentTime, (long) copy);
            told = true;
        }

        const auto event = nextEvent();

        if (! event.has_value())
        {
            // Nothing came: the window is told again from the start.
            told = accepted = handedOver = droppedYet = false;
            continue;
        }

        if (event->type == SelectionRequest)
        {
            const auto& request = event->xselectionrequest;
            XEvent answer {};
            answer.xselection.type = SelectionNotify;
            answer.xselection.requestor = request.requestor;
            answer.xselection.selection = request.selection;
            answer.xselection.target = request.target;
            answer.xselection.time = request.time;
            answer.xselection.property = None;

            if (request.target == uriListType && request.property != None)
            {
                XChangeProperty (display, request.requestor, request.property, uriListType, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (list.data()), (int) list.size());
                answer.xselection.property = request.property;
                handedOver = true;
            }

            XSendEvent (display, request.requestor, False, NoEventMask, &answer);
            XFlush (display);
        }
        else if (event->type == ClientMessage && event->xclient.message_type == status)
        {
            accepted = accepted || (event->xclient.data.l[1] & 1) != 0;
        }
        else if (event->type == ClientMessage && event->xclient.message_type == finished)
        {
            break;
        }

        if (accepted && handedOver && ! droppedYet)
        {
            send (dropped, 0, CurrentTime, 0, 0);
            droppedYet = true;
        }
    }

    XDestroyWindow (display, source);
    XSync (display, False);
    std::cout << "dropped " << paths.size() << " files at " << x << " " << y << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    if (command == "turn-knob" && (argc == 2 || (argc == 3 && (std::strcmp (argv[2], "input") == 0 || std::strcmp (argv[2], "output") == 0))))
        return turnKnob (argc == 3 && std::strcmp (argv[2], "output") == 0 ? 4 : 0);
    if (command == "drop" && argc >= 3)
        return drop (std::vector<std::string> (argv + 2, argv + argc));
    if (command == "save-state" && argc == 3)
        return saveState (argv[2]);
    if (command == "load-state" && argc == 2)
        return loadState();
    if (command == "read-state" && argc == 3)
        return readState (argv[2]);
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

    std::cerr << "usage: standalone_driver turn-knob [input|output] | drop FILE... | save-state NAME | load-state"
                 " | move-window DX DY | close | place | open menu|dialog|chooser|alert | read-settings FILE"
                 " | read-state FILE"
              << std::endl;
    return 2;
}
