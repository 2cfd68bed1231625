// The real installer executable, started as a process under the test display.
#include "support/ProcessRunner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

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

    // On a bare X server the first key after a focus change is sometimes lost: press again until it ends.
    auto exited = false;

    for (int attempt = 0; attempt < 10 && ! exited; ++attempt)
    {
        auto box = installer.waitForWindow ("Something went wrong", attempt == 0 ? 20000 : 1000);
        ASSERT_TRUE (box.isNotEmpty() || attempt > 0) << installer.getOutput();

        if (box.isNotEmpty())
            installer.pressReturn (box);

        exited = installer.waitForExit (2000);
    }

    ASSERT_TRUE (exited) << installer.getOutput();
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

    auto window = installer.waitForWindow ("Plugstall");
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    // Asked again only if the window was not yet listening on a busy machine.
    auto exited = false;

    for (int attempt = 0; attempt < 10 && ! exited; ++attempt)
    {
        installer.requestClose (window);
        exited = installer.waitForExit (2000);
    }

    ASSERT_TRUE (exited) << installer.getOutput();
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

// A window manager (or anything else) that forces another size on the window must not squeeze the page:
// the window is not resizable, and it takes its 800 x 600 client area back.
TEST (Installer, TheWindowTakesItsSizeBackWhenResizedFromOutside)
{
    TestPrefix prefix;
    InstallerProcess installer (fixtureInstaller ("complete"), prefix);

    auto window = installer.waitForWindow ("Plugstall");
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
    ASSERT_EQ (waitForSize (window, "800x600", 10000), "800x600");

    for (auto* size : { "125 140", "1000 700" })
    {
        auto wh = juce::StringArray::fromTokens (size, false);
        runCommand ({ "xdotool", "windowsize", window, wh[0], wh[1] });
        juce::Thread::sleep (300);
        EXPECT_EQ (waitForSize (window, "800x600", 5000), "800x600") << "after being resized to " << size;
    }

    auto exited = false;

    for (int attempt = 0; attempt < 10 && ! exited; ++attempt)
    {
        installer.requestClose (window);
        exited = installer.waitForExit (2000);
    }

    EXPECT_TRUE (exited);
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
