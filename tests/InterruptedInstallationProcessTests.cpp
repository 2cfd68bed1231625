// The real installer while it writes a large plug-in: killed mid-write, as the Task Manager or a crash ends
// it, and then run again to the end; and a write refused in the middle of the file, as on a volume that fills
// up. A power cut, which also loses what the system had not yet put on the disk, is not what a kill does.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace
{
    // "Install Now!": the lower right of the 800 x 600 window.
    constexpr int lowerRightX = 405 + 385 / 2, lowerRightY = 510 + 80 / 2;
    const juce::String confirmation ("Please confirm the installation settings:");
    constexpr juce::int64 pluginSize = 256 * 1024 * 1024;

    /** From the main page to a confirmed installation. */
    testing::AssertionResult startInstallation (InstallerProcess& installer, const juce::String& window)
    {
        auto box = installer.clickAndWaitForWindow (window, lowerRightX, lowerRightY, confirmation);

        if (box.isEmpty())
            return testing::AssertionFailure() << "no confirmation came";

        return answerBox (box, "Return");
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

    // The process is stopped while it writes its temporary file, then killed. A run whose write ended
    // before the stop (a busy machine can delay the stop) is tried again in a new prefix.
    for (int attempt = 0; attempt < 3 && leftover == juce::File(); ++attempt)
    {
        prefix = nullptr;
        prefix = std::make_unique<TestPrefix>();
        folder = prefix->programFiles().getChildFile ("VSTPlugins/Vantrel");
        InstallerProcess installer (fixtureInstaller ("large-plugin"), *prefix);

        auto window = installer.agreeAndWaitForMainPage();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
        auto pid = runCommand ({ "xdotool", "getwindowpid", window }).trim().getIntValue();
        ASSERT_GT (pid, 0);
        ASSERT_TRUE (startInstallation (installer, window)) << installer.getOutput();

        // Stopped once the temporary file holds some bytes (a file only just created is still empty), or
        // once the write has ended.
        auto isWritingOrDone = [&]
        {
            auto names = namesIn (folder);
            return names.size() > 1 || names.contains ("Brivance.dll")
                   || (names.size() == 1 && folder.getChildFile (names[0]).getSize() > 0);
        };

        for (auto end = juce::Time::getMillisecondCounter() + 120000;
             ! isWritingOrDone() && juce::Time::getMillisecondCounter() < end;)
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
    auto window = again.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << again.getOutput();
    ASSERT_TRUE (startInstallation (again, window)) << again.getOutput();
    ASSERT_TRUE (again.answer ("Installation has finished!", "Return", 120000)) << again.getOutput();
    ASSERT_TRUE (again.waitForExit()) << again.getOutput();
    EXPECT_EQ (again.exitCode, 0u);
    EXPECT_EQ (namesIn (folder), juce::StringArray ("Brivance.dll")) << "the leftover is gone";
    EXPECT_EQ (folder.getChildFile ("Brivance.dll").getSize(), pluginSize);
}

// A volume that fills up in the middle of the plug-in (each file the process writes may grow to 16 MiB: the
// write of the 256 MiB plug-in fails there): the question comes, Retry fails the same way and asks again,
// and after "Cancel Installation" nothing is left in the folder, neither the old plug-in, removed before the
// write, nor the temporary file.
TEST (InterruptedInstallation, AWriteThatFailsInTheMiddleOfTheFileAsksAndLeavesNoTemporaryFile)
{
    TestPrefix prefix;
    auto folder = prefix.programFiles().getChildFile ("VSTPlugins/Vantrel");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Brivance.dll").replaceWithText ("the plug-in the user had"));

    InstallerProcess installer (fixtureInstaller ("large-plugin"), prefix, {}, {}, 16 * 1024 * 1024);
    auto window = installer.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
    ASSERT_TRUE (startInstallation (installer, window)) << installer.getOutput();

    for (auto* key : { "Return", "Escape" })
    {
        SCOPED_TRACE (key);
        auto box = installer.waitForWindow ("An error has occurred", 120000);
        ASSERT_TRUE (box.isNotEmpty()) << installer.getOutput();
        EXPECT_EQ (namesIn (folder), juce::StringArray()) << "while the question is asked";
        ASSERT_TRUE (answerBox (box, key));
    }

    ASSERT_TRUE (installer.answer ("Installation canceled!")) << installer.getOutput();
    ASSERT_TRUE (installer.waitForExit()) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);
    EXPECT_EQ (namesIn (folder), juce::StringArray());
}
