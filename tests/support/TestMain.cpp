#include "app/MyLookAndFeel.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h> // last: its macros clash with names in the headers above

namespace
{
    // Without a window manager Xlib's default handler would end the process at the first BadAtom.
    int ignoreXErrors (Display*, XErrorEvent*)
    {
        return 0;
    }

    // JUCE only looks the window-manager atoms up; on a bare server nobody has made them yet, and the
    // windows would then ignore close requests. The connection stays open so the server keeps them.
    Display* makeWindowManagerAtoms()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display != nullptr)
            for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                XInternAtom (display, name, False);

        return display;
    }
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXErrors);
    auto* atomKeeper = makeWindowManagerAtoms();

    juce::ScopedJuceInitialiser_GUI juce;

    // Every box is drawn by the installer's own look and feel, as in the application.
    MyLookAndFeel lookAndFeel;
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    auto result = RUN_ALL_TESTS();
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    return result;
}
