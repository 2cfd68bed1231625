// The real installer ended while it writes a large plug-in, as a power cut, the Task Manager or a crash ends
// it, and then run again to the end.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace
{
    // "I Agree" and "Install Now!" share the lower right of the 800 x 600 window.
    constexpr int lowerRightX = 405 + 385 / 2, lowerRightY = 510 + 80 / 2;
    const juce::String confirmation ("Please confirm the installation settings:");
    constexpr juce::int64 pluginSize = 256 * 1024 * 1024;

    /** Agrees, clicks "Install Now!" until the confirmation is shown (clicks can be lost on a busy X server,
        and the button takes none before the start-up scan is done), and confirms it with Return until it has
        gone. */
    bool startInstallation (InstallerProcess& installer, const juce::String& window)
    {
        for (int attempt = 0; attempt < 60; ++attempt)
        {
            installer.click (window, lowerRightX, lowerRightY);

            if (auto box = installer.waitForWindow (confirmation, 1000); box.isNotEmpty())
            {
                for (int press = 0; press < 10; ++press)
                {
                    installer.pressReturn (box);

                    for (int look = 0; look < 10; ++look)
                        if (installer.waitForWindow (confirmation, 1).isEmpty())
                            return true;
                }

                return false;
            }
        }

        return false;
    }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }
}

TEST (InterruptedInstallation, AKilledWriteLeavesNothingAHostLoadsAndTheNextRunRemovesIt)
{
    std::unique_ptr<TestPrefix> prefix;
    juce::File folder, leftover;

    // The process is stopped the moment its temporary file appears, then killed. A run whose write ended
    // before the stop (a busy machine can delay the stop) is tried again in a new prefix.
    for (int attempt = 0; attempt < 3 && leftover == juce::File(); ++attempt)
    {
        prefix = nullptr;
        prefix = std::make_unique<TestPrefix>();
        folder = prefix->programFiles().getChildFile ("VSTPlugins/Vantrel");
        InstallerProcess installer (fixtureInstaller ("large-plugin"), *prefix);

        auto window = installer.waitForWindow ("Plugstall");
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
        auto pid = runCommand ({ "xdotool", "getwindowpid", window }).trim().getIntValue();
        ASSERT_GT (pid, 0);
        ASSERT_TRUE (startInstallation (installer, window)) << installer.getOutput();

        for (auto end = juce::Time::getMillisecondCounter() + 120000;
             namesIn (folder).isEmpty() && juce::Time::getMillisecondCounter() < end;)
            juce::Thread::sleep (1);

        ASSERT_EQ (kill (pid, SIGSTOP), 0);
        auto names = namesIn (folder);

        if (names.size() == 1 && names[0] != "Brivance.dll")
            leftover = folder.getChildFile (names[0]);

        ASSERT_EQ (kill (pid, SIGKILL), 0);
        ASSERT_TRUE (installer.waitForExit (10000));
    }

    ASSERT_NE (leftover, juce::File()) << "every write ended before the process was stopped";

    // Half a plug-in, under a name that no host scanning the folder takes for one.
    EXPECT_GT (leftover.getSize(), 0);
    EXPECT_LT (leftover.getSize(), pluginSize);
    EXPECT_FALSE (leftover.hasFileExtension (".dll;.vst3;.clap;.aaxplugin")) << leftover.getFileName();

    InstallerProcess again (fixtureInstaller ("large-plugin"), *prefix);
    auto window = again.waitForWindow ("Plugstall");
    ASSERT_TRUE (window.isNotEmpty()) << again.getOutput();
    ASSERT_TRUE (startInstallation (again, window)) << again.getOutput();

    auto exited = false;

    for (int attempt = 0; attempt < 10 && ! exited; ++attempt)
    {
        auto box = again.waitForWindow ("Installation has finished!", attempt == 0 ? 120000 : 1000);
        ASSERT_TRUE (box.isNotEmpty() || attempt > 0) << again.getOutput();

        if (box.isNotEmpty())
            again.pressReturn (box);

        exited = again.waitForExit (2000);
    }

    ASSERT_TRUE (exited) << again.getOutput();
    EXPECT_EQ (again.exitCode, 0u);
    EXPECT_EQ (namesIn (folder), juce::StringArray ("Brivance.dll")) << "the leftover is gone";
    EXPECT_EQ (folder.getChildFile ("Brivance.dll").getSize(), pluginSize);
}
