// The Linux layer used for development and tests: Windows as seen inside a Wine prefix, and the X11
// display that JUCE's own Linux code leaves rough.
#include "platform/Platform.h"
#include "platform/PlatformNative.h"

#if JUCE_LINUX

 // JUCE's X11 window system, for its connection to the display.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>

 #include <poll.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <X11/Xlib.h>
 #include <X11/Xproto.h>
 #include <X11/Xutil.h>

namespace juce
{
    // The step of JUCE's message loop (juce_events, not in its headers): dispatches what is waiting and,
    // when told to, returns at once if nothing is.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace platform
{
namespace
{
    juce::File getWinePrefix()
    {
        auto prefix = juce::SystemStats::getEnvironmentVariable ("WINEPREFIX", {});

        if (prefix.isNotEmpty())
            return juce::File::getCurrentWorkingDirectory().getChildFile (prefix);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".wine");
    }

    juce::File getUserProfile()
    {
        return getDriveC().getChildFile ("users").getChildFile (juce::SystemStats::getLogonName());
    }

    bool isInside (const juce::File& file, const juce::File& folder)
    {
        return file == folder || file.isAChildOf (folder);
    }
}

juce::File getDriveC()
{
    return getWinePrefix().getChildFile ("drive_c");
}

juce::File getSpecialLocation (juce::File::SpecialLocationType type)
{
    switch (type)
    {
        case juce::File::globalApplicationsDirectory:
            return getDriveC().getChildFile (isOperatingSystem64Bit() ? "Program Files (x86)" : "Program Files");

        case juce::File::commonApplicationDataDirectory:
            return getDriveC().getChildFile ("ProgramData");

        case juce::File::userApplicationDataDirectory:
            return getUserProfile().getChildFile ("AppData").getChildFile ("Roaming");

        default:
            return juce::File::getSpecialLocation (type);
    }
}

juce::File getDefaultProgramFiles64()
{
    return getDriveC().getChildFile ("Program Files");
}

namespace native
{
WowAnswers readWowAnswers()
{
    // Wine writes this marker at the top of system.reg in prefixes made with WINEARCH=win32.
    juce::StringArray lines;
    getWinePrefix().getChildFile ("system.reg").readLines (lines);

    for (auto& line : lines)
        if (line.trim() == "#arch=win32")
            return { true, machine::unknown, machine::x86, false };

    // What Wine 8 answers in a 64-bit prefix.
    return { true, machine::x86, machine::x64, true };
}
} // namespace native

juce::String getDriveRoot (const juce::File& file)
{
    return isInside (file, getDriveC()) ? "C:\\" : "Z:\\";
}

juce::String getVolumeLabel (const juce::File& file)
{
    if (! isInside (file, getDriveC()))
        return {};

    return getDriveC().getChildFile (".windows-label").loadFileAsString().trimEnd();
}

juce::File getSettingsFile (const juce::PropertiesFile::Options& options)
{
    auto base = getSpecialLocation (options.commonToAllUsers ? juce::File::commonApplicationDataDirectory
                                                             : juce::File::userApplicationDataDirectory);

    auto folder = options.folderName.isNotEmpty() ? options.folderName : options.applicationName;
    auto name = options.applicationName;

    if (options.filenameSuffix.isNotEmpty())
        name << (options.filenameSuffix.startsWithChar ('.') ? "" : ".") << options.filenameSuffix;

    return base.getChildFile (folder).getChildFile (name);
}

void wakeMessageLoop()
{
    // A pipe of our own among the loop's file descriptors: once written, the loop's next poll returns
    // and it checks for the quit, which no posted message can do once the quit has been requested.
    static int wakePipe[2] = { -1, -1 };

    if (wakePipe[0] < 0)
    {
        if (pipe (wakePipe) != 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (wakePipe[0], [] (int fd)
        {
            char buffer[16];
            [[maybe_unused]] auto bytesRead = read (fd, buffer, sizeof (buffer));
        });
    }

    const char byte = 1;
    [[maybe_unused]] auto bytesWritten = write (wakePipe[1], &byte, 1);
}

void fixWindowSize (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    auto bounds = peer->getBounds();

    if (auto* hints = XAllocSizeHints())
    {
        // Position and size as JUCE gives them, plus the limits it drops.
        hints->flags = USPosition | USSize | PMinSize | PMaxSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = hints->min_width = hints->max_width = bounds.getWidth();
        hints->height = hints->min_height = hints->max_height = bounds.getHeight();
        XSetWMNormalHints (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), hints);
        XFree (hints);
    }

    XFlush (display);
    XCloseDisplay (display);
}

bool canOpenDisplay (juce::String& reason)
{
    auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    if (name.isEmpty())
    {
        reason = "Plugstall needs a graphical display, but DISPLAY is not set.";
        return false;
    }

    if (auto* display = XOpenDisplay (name.toRawUTF8()))
    {
        XCloseDisplay (display);
        return true;
    }

    reason = "Plugstall needs a graphical display, but the display \"" + name + "\" cannot be opened.";
    return false;
}

namespace
{
    XErrorHandler juceErrorHandler = nullptr;

    int ignoreMissingWindowManagerAtoms (Display* display, XErrorEvent* event)
    {
        auto request = event->request_code;

        if (event->error_code == BadAtom && (request == X_GetProperty || request == X_ChangeProperty || request == X_DeleteProperty))
            return 0;

        return juceErrorHandler != nullptr ? juceErrorHandler (display, event) : 0;
    }
}

void quietenHarmlessDisplayErrors()
{
    // JUCE sets its own handler as it opens the display; this one goes in front of it.
    juce::XWindowSystem::getInstance();
    auto previous = XSetErrorHandler (ignoreMissingWindowManagerAtoms);

    if (previous != ignoreMissingWindowManagerAtoms)
        juceErrorHandler = previous;
}

bool isKeyDown (int keyCode)
{
    if (juce::KeyPress::isKeyCurrentlyDown (keyCode))
        return true;

    // JUCE reads the keypad's Enter as Return, but looks up only the main Return key.
    constexpr auto keypadEnter = XK_KP_Enter & 0xff;
    return keyCode == juce::KeyPress::returnKey
           && juce::KeyPress::isKeyCurrentlyDown ((juce::KeyPress::numberPad0 & ~0xff) | keypadEnter);
}

bool isKeyUpWithNoKeyEventWaiting (int keyCode)
{
    // Seen under load: a release that never reaches JUCE while the keyboard passes from one window to
    // another (JUCE drops the events of windows it did not make).
    auto* ours = juce::XWindowSystem::getInstance()->getDisplay();

    if (ours == nullptr)
        return false;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        pollfd unread { ConnectionNumber (ours), POLLIN, 0 };

        if (XEventsQueued (ours, QueuedAlready) > 0 || poll (&unread, 1, 0) != 0)
            return false;
    }

    // Asked on a connection of its own: a question on JUCE's would read its events without JUCE noticing.
    static Display* keyboard = XOpenDisplay (nullptr);

    if (keyboard == nullptr)
        return false;

    char keys[32] {};
    XQueryKeymap (keyboard, keys);

    auto isDownOnTheKeyboard = [&] (KeySym symbol)
    {
        auto code = XKeysymToKeycode (keyboard, symbol);
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };

    if (keyCode == juce::KeyPress::returnKey)
        return ! isDownOnTheKeyboard (XK_Return) && ! isDownOnTheKeyboard (XK_KP_Enter);

    return ! isDownOnTheKeyboard ((KeySym) keyCode);
}

void reportKeyRepeatsAsHeldKeys()
{
    // X sends a held key as a release and a press at every repeat, and JUCE takes such a pair for a
    // repeat only when both have already arrived: a late press would make the key look let go. Asked to,
    // X sends the presses alone, as Windows does.
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XkbSetDetectableAutoRepeat (display, True, nullptr);
    }
}

bool raiseCurrentThreadToNormalPriority()
{
    return true;
}

WindowEventPump::WindowEventPump()
{
    startTimer (10);
}

WindowEventPump::~WindowEventPump()
{
    stopTimer();

    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay(); display != nullptr && wakeWindow != 0)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XDestroyWindow (display, (Window) wakeWindow);
    }
}

void WindowEventPump::timerCallback()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    pollfd unread { ConnectionNumber (display), POLLIN, 0 };

    if (XEventsQueued (display, QueuedAlready) == 0 || poll (&unread, 1, 0) != 0)
        return;

    // Data on the socket wakes JUCE, which then takes every queued event: an event of our own, to a window
    // JUCE did not make and so drops.
    if (wakeWindow == 0)
    {
        wakeWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        wakeAtom = XInternAtom (display, "PLUGSTALL_WAKE", False);
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) wakeWindow;
    event.xclient.message_type = (Atom) wakeAtom;
    event.xclient.format = 32;
    XSendEvent (display, (Window) wakeWindow, False, NoEventMask, &event);
    XFlush (display);
}

namespace native
{
juce::uint32 readReparseTag (const juce::File& file)
{
    return file.isSymbolicLink() ? reparseTagSymbolicLink : 0;
}

bool isPlainFile (const juce::File& file)
{
    struct stat info;
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::optional<std::vector<RunningProgram>> listProgramsHoldingFiles (const juce::Array<juce::File>&)
{
    // Wine's Restart Manager lists no program either: here, as there, Windows cannot say.
    return std::nullopt;
}

void blockSessionEnd (void*, const juce::String&)
{
}

void allowSessionEnd (void*)
{
}

bool dispatchWaitingMessages()
{
    // JUCE's own step of its message loop; told not to wait, it polls its file descriptors (the display's
    // and the posted messages') once and runs what is ready.
    return juce::dispatchNextMessageOnSystemQueue (true);
}
} // namespace native

} // namespace platform

#endif
