// Asks a JUCE window every 100 ms for an answer that only its message loop gives, and prints how long the
// longest answer took: a window whose program does not serve its loop answers late or not at all.
//
//   plugstall_xprobe <window id> <stop file>
//   plugstall_xprobe <window id> --from-a-window-that-is-gone
//
// The question is a drag-and-drop position (XdndPosition), which JUCE answers with XdndStatus at once from
// its loop, whether or not anything is dragged. JUCE answers the window manager's _NET_WM_PING too, but to
// the root window, where no other client can see it. The probe runs until the stop file exists, then prints
// "answers <count> longest <ms> unanswered <count>".
//
// What counts is what the program controls: each answer's time less the time that the window's message
// thread (the main thread of the process that owns the window, _NET_WM_PID) and the probe itself stood
// ready to run but waited for a processor (the second figure of /proc/.../schedstat). Time blocked on the
// disk still counts, as it does for Windows' "Not Responding"; other processes' load does not. The second form asks once for a window that no longer
// exists: JUCE's answer to it is refused by the display with BadWindow, an error it must still be told of.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    double nowMs()
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    /** Milliseconds the thread has stood ready to run but waited for a processor, in all; 0 when unknown. */
    double waitedForAProcessorMs (const char* schedstat)
    {
        unsigned long long running = 0, waiting = 0;

        if (auto* file = std::fopen (schedstat, "r"))
        {
            if (std::fscanf (file, "%llu %llu", &running, &waiting) != 2)
                waiting = 0;

            std::fclose (file);
        }

        return (double) waiting / 1.0e6;
    }

    /** The process id that the window's owner put on it, or 0. */
    long ownerOf (Display* display, Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = 0;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                &type, &format, &items, &after, &data) == Success && data != nullptr)
        {
            if (items == 1 && format == 32)
                pid = (long) *reinterpret_cast<unsigned long*> (data);

            XFree (data);
        }

        return pid;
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

    if (std::strcmp (argv[2], "--from-a-window-that-is-gone") == 0)
    {
        XDestroyWindow (display, source);
        XSync (display, False);
        sendTo (display, target, source, enter, 3L << 24, (long) type, 0, 0);
        sendTo (display, target, source, position, 0, (10L << 16) | 10L, CurrentTime, (long) copy);
        XSync (display, False);
        XCloseDisplay (display);
        return 0;
    }

    // Version 3, the types in the message itself.
    sendTo (display, target, source, enter, 3L << 24, (long) type, 0, 0);

    auto owner = ownerOf (display, target);

    if (owner <= 0)
    {
        std::fprintf (stderr, "plugstall_xprobe: the window names no process (_NET_WM_PID)\n");
        return 1;
    }

    char messageThread[64], probeThread[64];
    std::snprintf (messageThread, sizeof (messageThread), "/proc/%ld/task/%ld/schedstat", owner, owner);
    std::snprintf (probeThread, sizeof (probeThread), "/proc/self/task/%ld/schedstat", (long) getpid());

    int answers = 0, unanswered = 0;
    auto started = nowMs();
    double longest = 0, longestWall = 0;

    // Often enough that an answer waits nearly as long as the longest time the loop went unserved.
    constexpr double intervalMs = 20, giveUpMs = 10000;

    while (! exists (argv[2]))
    {
        auto sent = nowMs();
        auto waitedBefore = waitedForAProcessorMs (messageThread) + waitedForAProcessorMs (probeThread);

        // A point near the window's top left corner, in root coordinates; always the same one.
        sendTo (display, target, source, position, 0, (10L << 16) | 10L, CurrentTime, (long) copy);

        if (waitForStatus (display, source, status, sent + giveUpMs))
        {
            ++answers;
            auto wall = nowMs() - sent;
            auto waited = waitedForAProcessorMs (messageThread) + waitedForAProcessorMs (probeThread) - waitedBefore;
            auto took = std::max (0.0, wall - waited);
            longest = std::max (longest, took);
            longestWall = std::max (longestWall, wall);

            // Each slow answer with its moment, for finding what held the window up.
            if (took >= 100)
                std::fprintf (stderr, "slow answer: %.0f ms at %.1f s (%.0f ms in all, %.0f ms waiting for a processor)\n",
                              took, (sent - started) / 1000.0, wall, waited);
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

    std::printf ("longest in all %.0f ms, waiting for a processor included\n", longestWall);
    std::printf ("answers %d longest %.0f unanswered %d\n", answers, longest, unanswered);
    return 0;
}
