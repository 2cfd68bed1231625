// The real installer executable, started as a process under the test display.
#include "support/ProcessRunner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <X11/Xlib.h> // last: its macros clash with names in the headers above

namespace
{
    struct FailureCase
    {
        const char* fixture;
        int exitCode;
    };

    class StartupFailure : public testing::TestWithParam<FailureCase>
    {
    };
}

// The first failed check shows its box; once it is answered the quit request is pending, so the boxes of
// later failed checks close at once, and each check's code overwrites the one before.
TEST_P (StartupFailure, ShowsTheBoxThenExitsWithTheLastFailedChecksCode)
{
    TestPrefix prefix;
    InstallerProcess installer (fixtureInstaller (GetParam().fixture), prefix);

    ASSERT_TRUE (installer.answer ("Something went wrong")) << installer.getOutput();
    ASSERT_TRUE (installer.waitForExit (10000)) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, asSeenByTheSystem (GetParam().exitCode)) << installer.getOutput();
}

INSTANTIATE_TEST_SUITE_P (Installer, StartupFailure,
                          testing::Values (FailureCase { "no-product-name", 2000 },
                                           FailureCase { "no-edition", 2001 },
                                           FailureCase { "no-version", 2002 },
                                           FailureCase { "no-licence", 2003 },
                                           FailureCase { "no-logo", 2004 },
                                           FailureCase { "no-name-no-version", 2002 },
                                           FailureCase { "not-a-zip", 2004 },
                                           FailureCase { "truncated-zip", 2004 }),
                          [] (const auto& testInfo) { return juce::String (testInfo.param.fixture).replace ("-", "_").toStdString(); });

TEST (Installer, ClosingTheWindowExitsWithZero)
{
    TestPrefix prefix;
    InstallerProcess installer (fixtureInstaller ("complete"), prefix);

    auto window = installer.waitForMainWindow();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    installer.requestClose (window);
    ASSERT_TRUE (installer.waitForExit (10000)) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);
}

TEST (Installer, WithoutADisplaySaysSoAndFails)
{
    TestPrefix prefix;
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "env", "-u", "DISPLAY", PLUGSTALL_INSTALLER },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

    auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (10000));
    EXPECT_NE (child.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("display")) << output;

    // Debug builds of JUCE announce their version first; apart from that the message stands alone.
    auto lines = juce::StringArray::fromLines (output.trim());
    lines.removeString ("JUCE v7.0.5");
    EXPECT_EQ (lines.size(), 1) << output;
}

namespace
{
    /** The size X gives a window, as "800x600". */
    juce::String sizeOfWindow (const juce::String& windowId)
    {
        auto info = juce::StringArray::fromLines (runCommand ({ "xwininfo", "-id", windowId }));
        juce::String width, height;

        for (auto& line : info)
        {
            if (line.trim().startsWith ("Width:"))
                width = line.fromFirstOccurrenceOf (":", false, false).trim();

            if (line.trim().startsWith ("Height:"))
                height = line.fromFirstOccurrenceOf (":", false, false).trim();
        }

        return width + "x" + height;
    }

    juce::String waitForSize (const juce::String& windowId, const juce::String& size, int timeoutMs)
    {
        auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        auto seen = sizeOfWindow (windowId);

        while (seen != size && juce::Time::getMillisecondCounter() < end)
        {
            juce::Thread::sleep (100);
            seen = sizeOfWindow (windowId);
        }

        return seen;
    }
}

namespace
{
    /** Forces the size on the window from a connection of the test's own, as a window manager would, and
        returns the sizes X then gives the window, in order ("125x140"), until it is 800 x 600 again or the
        time is up. */
    juce::StringArray sizesAfterForcing (const juce::String& windowId, int width, int height, int timeoutMs)
    {
        juce::StringArray sizes;
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return sizes;

        auto window = (Window) windowId.getLargeIntValue();
        XSelectInput (display, window, StructureNotifyMask);
        XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
        XFlush (display);

        for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             ! sizes.contains ("800x600") && juce::Time::getMillisecondCounter() < end;)
        {
            if (XPending (display) == 0)
            {
                pollfd fd { ConnectionNumber (display), POLLIN, 0 };
                poll (&fd, 1, 100);
                continue;
            }

            XEvent event;
            XNextEvent (display, &event);

            if (event.type == ConfigureNotify && event.xconfigure.window == window)
            {
                auto size = juce::String (event.xconfigure.width) + "x" + juce::String (event.xconfigure.height);

                if (sizes.isEmpty() || sizes[sizes.size() - 1] != size)
                    sizes.add (size);
            }
        }

        XCloseDisplay (display);
        return sizes;
    }
}

// A window manager (or anything else) that forces another size on the window must not squeeze the page:
// the window is not resizable, and it takes its 800 x 600 client area back. X reports the forced size
// first, then 800 x 600.
TEST (Installer, TheWindowTakesItsSizeBackWhenResizedFromOutside)
{
    TestPrefix prefix;
    InstallerProcess installer (fixtureInstaller ("complete"), prefix);

    auto window = installer.waitForMainWindow();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    for (auto [width, height] : { std::pair (125, 140), std::pair (1000, 700) })
    {
        auto forced = juce::String (width) + "x" + juce::String (height);
        auto sizes = sizesAfterForcing (window, width, height, 5000);
        EXPECT_EQ (sizes, juce::StringArray (forced, "800x600")) << "after being resized to " << forced;
        EXPECT_EQ (waitForSize (window, "800x600", 1000), "800x600") << "after being resized to " << forced;
    }

    installer.requestClose (window);
    EXPECT_TRUE (installer.waitForExit (10000));
}

// A program the tests drive from outside that is missing fails the test with its name and the package to
// install, before its absence can show as some other fault.
TEST (TestTools, AMissingProgramFailsTheTestWithItsNameAndPackage)
{
    auto emptyFolder = juce::File::createTempFile ("path");
    ASSERT_TRUE (emptyFolder.createDirectory());
    auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);

    juce::String output ("unchanged");
    EXPECT_NONFATAL_FAILURE (output = runCommand ({ "import", "-window", "root", "shot.png" }),
                             "needs the program \"import\", which is not on the PATH: install the Debian package imagemagick");
    EXPECT_TRUE (output.isEmpty());
    EXPECT_NONFATAL_FAILURE (requireTool ("plugstall-no-such-program"), "\"plugstall-no-such-program\"");

    setenv ("PATH", path.toRawUTF8(), 1);
    emptyFolder.deleteRecursively();

    EXPECT_TRUE (requireTool ("sh"));
}
