// An event that the display has already delivered while the program was busy talking to it (raising a box,
// painting) must still be handled at once, not at the next mouse move or key press.
#include <gtest/gtest.h> // first: the X headers' macros clash with its names

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/Platform.h"
#include "support/ProcessRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>

namespace
{
    struct WindowThatCountsCloseRequests final : public juce::DocumentWindow
    {
        WindowThatCountsCloseRequests()
            : DocumentWindow ("Close requests", juce::Colours::black, allButtons, true)
        {
            setUsingNativeTitleBar (true);
            centreWithSize (200, 100);
            setVisible (true);
        }

        void closeButtonPressed() override { ++closeRequests; }

        int closeRequests = 0;
    };

    /** Keeps the message loop turning: JUCE's Linux loop returns only once it has dispatched something, and
        this dispatches nothing that touches the display. */
    struct Heartbeat final : private juce::Timer
    {
        Heartbeat() { startTimer (20); }
        ~Heartbeat() override { stopTimer(); }
        void timerCallback() override {}
    };

    bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs)
    {
        Heartbeat heartbeat;
        auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return condition();
    }
}

TEST (WindowEvents, ACloseRequestThatArrivesDuringAnotherCallToTheDisplayIsHandled)
{
    platform::WindowEventPump pump;
    WindowThatCountsCloseRequests window;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);

    // Mapped, exposed and painted: nothing more comes from the display by itself.
    runMessageLoopUntil ([] { return false; }, 500);

    // From a connection of its own, as a window manager sends it; done once the program has ended.
    runCommand ({ PLUGSTALL_XCLOSE, juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle()) });

    {
        // A round trip of the program's own, as raising a window makes: it reads the request off the socket.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);

        pollfd socket { ConnectionNumber (display), POLLIN, 0 };
        ASSERT_GT (XEventsQueued (display, QueuedAlready), 0) << "the request did not arrive during the round trip";
        ASSERT_EQ (poll (&socket, 1, 0), 0) << "the socket still has data, which would wake the loop by itself";
    }

    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.closeRequests == 1; }, 2000))
        << "the close request still waits, " << window.closeRequests << " handled";
}
