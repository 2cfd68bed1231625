// The display's errors: on a display without a window manager JUCE asks for and sets window properties by
// atoms that only a window manager makes, and the installer lets those refusals pass in silence; every other
// error still reaches JUCE's handler. In this process, and in the real installer on a bare display of its own.
#include "support/DisplayErrors.h"
#include "support/ProcessRunner.h"
#include "support/TestPrefix.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h> // last: their macros clash with names in the headers above
#include <X11/Xlib.h>

TEST (DisplayErrors, OnlyBadAtomOnAWindowsPropertiesPassesInSilenceAndEveryOtherErrorReachesJuce)
{
    // A connection of the test's own: the handlers of the display's errors are the same for every one.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    const Atom noAtom = 0x7ffffff0;
    const auto root = DefaultRootWindow (display);
    Window gone = 0;

    gone = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow (display, gone);
    XSync (display, False);

    struct Case
    {
        const char* description;
        std::function<void()> request;
        juce::StringArray reachingJuce;
    };

    auto getProperty = [display] (Window window, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
            && data != nullptr)
            XFree (data);
    };

    const std::vector<Case> cases
    {
        { "a property asked for by a missing atom", [=] { getProperty (root, noAtom); }, {} },
        { "a property set by a missing atom",
          [=] { XChangeProperty (display, root, noAtom, XA_STRING, 8, PropModeReplace, (const unsigned char*) "x", 1); }, {} },
        { "a property deleted by a missing atom", [=] { XDeleteProperty (display, root, noAtom); }, {} },
        { "the name of a missing atom: another request",
          [=] { if (auto* name = XGetAtomName (display, noAtom)) XFree (name); },
          { "BadAtom (invalid Atom parameter) for operation X_GetAtomName" } },
        { "a property of a window that is gone: another error",
          [=] { getProperty (gone, XA_WM_NAME); },
          { "BadWindow (invalid Window parameter) for operation X_GetProperty" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        displayerrors::Recorder recorder;

        c.request();
        XSync (display, False);
        EXPECT_EQ (recorder.seen, c.reachingJuce);
    }

    XCloseDisplay (display);
}

namespace
{
    /** A virtual display of its own, with no window manager and no atom made by any other client, made the
        display of every program started while it lives. */
    class BareDisplay final
    {
    public:
        BareDisplay()
        {
            oldDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
            auto number = startOwnXvfb (server);

            if (number.isEmpty())
                return;

            setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);
            ready = true;
        }

        ~BareDisplay()
        {
            server.kill();
            setenv ("DISPLAY", oldDisplay.toRawUTF8(), 1);
        }

        bool ready = false;

    private:
        juce::ChildProcess server;
        juce::String oldDisplay;
    };
}

// The installer's own: started on a display that no other client has used, it shows its window with no
// "ERROR: X returned" line (a Debug build of JUCE prints one for each error that reaches it, and
// waitForExit fails on a BadAtom's); a question from a window that has gone still reaches JUCE as BadWindow.
TEST (DisplayErrors, TheInstallerOnABareDisplayPrintsNoErrorAndABadWindowStillReachesJuce)
{
    BareDisplay display;
    ASSERT_TRUE (display.ready) << "Xvfb did not start";

    TestPrefix prefix;
    InstallerProcess installer (fixtureInstaller ("complete"), prefix);
    auto window = installer.waitForMainWindow();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
    EXPECT_FALSE (installer.getOutput().contains ("ERROR: X returned")) << installer.getOutput();

    // JUCE answers a drag's position at once, to the window that asked: here one that no longer exists.
    runCommand ({ PLUGSTALL_XPROBE, window, "--from-a-window-that-is-gone" });
    const juce::String badWindow ("ERROR: X returned BadWindow (invalid Window parameter) for operation X_SendEvent");

    for (int i = 0; i < 100 && ! installer.getOutput().contains (badWindow); ++i)
        juce::Thread::sleep (100);

    // The window manager's close request means nothing here, where no atom for it was made before the
    // installer started: the licence page's "Cancel" ends it.
    installer.click (window, 10 + 385 / 2, 510 + 40);
    ASSERT_TRUE (installer.waitForExit (20000)) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);

    auto lines = juce::StringArray::fromLines (installer.getOutput());
    juce::StringArray errors;

    for (auto& line : lines)
        if (line.contains ("ERROR: X returned"))
            errors.addIfNotAlreadyThere (line.trim());

    EXPECT_EQ (errors, juce::StringArray (badWindow)) << installer.getOutput();
}
