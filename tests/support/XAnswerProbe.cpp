// Asks a JUCE window every 100 ms for an answer that only its message loop gives, and prints how long the
// longest answer took: a window whose program does not serve its loop answers late or not at all.
//
//   plugstall_xprobe <window id> <stop file>
//
// The question is a drag-and-drop position (XdndPosition), which JUCE answers with XdndStatus at once from
// its loop, whether or not anything is dragged. JUCE answers the window manager's _NET_WM_PING too, but to
// the root window, where no other client can see it. The probe runs until the stop file exists, then prints
// "answers <count> longest <ms> unanswered <count>".
#include <X11/Xlib.h>

#include <poll.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
    double nowMs()
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    bool exists (const char* path)
    {
        struct stat info;
        return stat (path, &info) == 0;
    }

    void sendTo (Display* display, Window target, Window source, Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }

    /** Waits until the status message comes or the time is up; true when it came. */
    bool waitForStatus (Display* display, Window source, Atom status, double until)
    {
        for (;;)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == ClientMessage && event.xclient.window == source && event.xclient.message_type == status)
                    return true;
            }

            auto left = until - nowMs();

            if (left <= 0)
                return false;

            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            poll (&fd, 1, (int) std::max (1.0, left));
        }
    }
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: plugstall_xprobe <window id> <stop file>\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return 1;

    auto target = (Window) std::strtoul (argv[1], nullptr, 0);
    auto source = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    auto enter = XInternAtom (display, "XdndEnter", False);
    auto position = XInternAtom (display, "XdndPosition", False);
    auto status = XInternAtom (display, "XdndStatus", False);
    auto leave = XInternAtom (display, "XdndLeave", False);
    auto copy = XInternAtom (display, "XdndActionCopy", False);

    // A type that JUCE does not take: nothing is ever offered to its components.
    auto type = XInternAtom (display, "application/x-plugstall-probe", False);

    // Version 3, the types in the message itself.
    sendTo (display, target, source, enter, 3L << 24, (long) type, 0, 0);

    int answers = 0, unanswered = 0;
    auto started = nowMs();
    double longest = 0;
    constexpr double intervalMs = 100, giveUpMs = 10000;

    while (! exists (argv[2]))
    {
        auto sent = nowMs();

        // A point near the window's top left corner, in root coordinates; always the same one.
        sendTo (display, target, source, position, 0, (10L << 16) | 10L, CurrentTime, (long) copy);

        if (waitForStatus (display, source, status, sent + giveUpMs))
        {
            ++answers;
            auto took = nowMs() - sent;
            longest = std::max (longest, took);

            // Each slow answer with its moment, for finding what held the window up.
            if (took >= 100)
                std::fprintf (stderr, "slow answer: %.0f ms at %.1f s\n", took, (sent - started) / 1000.0);
        }
        else
        {
            ++unanswered;
            longest = std::max (longest, giveUpMs);
        }

        auto next = sent + intervalMs;

        if (auto wait = next - nowMs(); wait > 0)
        {
            timespec pause { 0, (long) (wait * 1.0e6) };
            nanosleep (&pause, nullptr);
        }
    }

    sendTo (display, target, source, leave, 0, 0, 0, 0);
    XDestroyWindow (display, source);
    XCloseDisplay (display);

    std::printf ("answers %d longest %.0f unanswered %d\n", answers, longest, unanswered);
    return 0;
}
