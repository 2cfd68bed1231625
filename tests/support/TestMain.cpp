#include "app/MyLookAndFeel.h"
#include "platform/Platform.h"
#include "support/DisplayErrors.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h> // last: its macros clash with names in the headers above

namespace
{
    displayerrors::Recorder* recorder = nullptr;

    // Where JUCE's handler would be: without one, Xlib's default would end the process at the first error.
    int reachJucesHandler (Display* display, XErrorEvent* event)
    {
        char error[64] {}, request[64] {};
        XGetErrorText (display, event->error_code, error, sizeof (error));
        XGetErrorDatabaseText (display, "XRequest", std::to_string ((int) event->request_code).c_str(), "Unknown", request,
                               sizeof (request));
        auto text = juce::String (error) + " for operation " + juce::String (request);

        if (recorder != nullptr)
        {
            recorder->seen.add (text);
            return 0;
        }

        std::cerr << "ERROR: X returned " << text << std::endl;

        if (event->error_code == BadAtom)
            ADD_FAILURE() << "the display's BadAtom reached JUCE's handler: " << text;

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

displayerrors::Recorder::Recorder()
{
    recorder = this;
}

displayerrors::Recorder::~Recorder()
{
    recorder = nullptr;
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (reachJucesHandler);
    auto* atomKeeper = makeWindowManagerAtoms();

    juce::ScopedJuceInitialiser_GUI juce;

    // The program's own quieting, in front of the stand-in as it stands in front of JUCE's handler.
    platform::quietenHarmlessDisplayErrors();

    // Every box is drawn by the installer's own look and feel, as in the application.
    MyLookAndFeel lookAndFeel;
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    auto result = RUN_ALL_TESTS();
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    return result;
}
