// The real installer asked to end while it works: after a failed archive check, and by the window's close
// button while a search window is open during the start-up scan, the plan and an uninstallation. The
// process must end within seconds with the code it already had, having deleted nothing more.
#include "locations/PlugstallProperties.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    // Places in the 800 x 600 window: "I Agree" and "Install Now!" share the lower right, "Uninstall"
    // sits at the top right.
    constexpr int lowerRightX = 405 + 385 / 2, lowerRightY = 510 + 80 / 2;
    constexpr int uninstallX = 700 + 90 / 2, uninstallY = 80 + 20 / 2;

    /** A folder whose walk takes seconds: many hard links to a few files, which cost no data. (A file
        takes at most 65,000 links on ext4.) */
    void fillWithLinksToOneFile (const juce::File& folder, int count)
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        juce::File original;

        for (int i = 0; i < count; ++i)
        {
            if (i % 50000 == 0)
            {
                original = folder.getChildFile ("entry" + juce::String (i / 50000) + ".dat");
                ASSERT_TRUE (original.replaceWithText ("x"));
            }

            ASSERT_EQ (link (original.getFullPathName().toRawUTF8(),
                             folder.getChildFile ("link" + juce::String (i) + ".dat").getFullPathName().toRawUTF8()), 0);
        }
    }

    constexpr int entriesForASlowWalk = 150000;

    /** A folder whose walk never ends when links are followed, as the location searches and the plan's
        sizes do: two links back to the folder at every level (until paths grow too long, 2^2000 entries). */
    void makeEndlessTree (const juce::File& folder)
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("a"), true));
        ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("b"), true));
    }

    /** Waits for the main window to take clicks, then clicks "I Agree". */
    juce::String agree (InstallerProcess& installer)
    {
        auto window = installer.waitForMainWindow();

        if (window.isEmpty() || ! installer.agreeToTheLicence (window))
            return {};

        return window;
    }

    /** Sends the close button's request to the main window and waits for the process to end. */
    testing::AssertionResult closeAndWaitForExit (InstallerProcess& installer, const juce::String& window)
    {
        installer.requestClose (window);

        if (installer.waitForExit (10000))
            return testing::AssertionSuccess();

        // Tells a slow end from a program that ignored the request.
        auto start = juce::Time::getMillisecondCounter();
        auto endedLater = installer.waitForExit (60000);
        return testing::AssertionFailure() << "still running 10 s after the close request; "
                                           << (endedLater ? "it ended " + juce::String ((juce::Time::getMillisecondCounter() - start) / 1000.0 + 10.0, 1) + " s after it"
                                                          : juce::String ("it was still running 70 s after it"));
    }

    // Window titles are looked up as patterns.
    const juce::String anySearch ("Search for previously installed Brivance\\.vst3, please wait");
    const juce::String sizeSearch ("Search for previously installed \\*, please wait");
}

// Once the box is answered the quit is pending; the VST3 row that follows would have searched the standard
// VST3 folder, and JUCE's progress window never closes after a quit.
TEST (QuitProcess, AFailedArchiveCheckEndsTheProgramEvenWhenASearchWouldFollow)
{
    TestPrefix prefix;
    prefix.programFiles().getChildFile ("Common Files/VST3").createDirectory();
    InstallerProcess installer (fixtureInstaller ("no-vst64"), prefix);

    ASSERT_TRUE (agree (installer).isNotEmpty()) << installer.getOutput();
    ASSERT_TRUE (installer.answer ("Internal Error")) << installer.getOutput();
    ASSERT_TRUE (installer.waitForExit (10000)) << "still running after the box was answered\n" << installer.getOutput();
    EXPECT_EQ (installer.exitCode, asSeenByTheSystem (3000));
}

// The AAX row comes after the VST3 row: when the payload has no item for it, closing the window before its
// turn still ends the program with the payload's code, without a box.
TEST (QuitProcess, CloseButtonDuringAStartUpSearchEndsTheProgramWithTheCodeItHas)
{
    struct Case { const char* payload; int exitCode; };

    for (auto c : { Case { "complete", 0 }, Case { "no-aax", 3000 } })
    {
        SCOPED_TRACE (c.payload);
        TestPrefix prefix;
        makeEndlessTree (prefix.programFiles().getChildFile ("Common Files/VST3/Collection"));
        InstallerProcess installer (fixtureInstaller (c.payload), prefix);

        auto window = agree (installer);
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
        ASSERT_TRUE (installer.waitForWindow (anySearch).isNotEmpty()) << installer.getOutput();

        ASSERT_TRUE (closeAndWaitForExit (installer, window)) << installer.getOutput();
        EXPECT_EQ (installer.exitCode, asSeenByTheSystem (c.exitCode));
        EXPECT_FALSE (prefix.userAppData().getChildFile ("Vantrel/Plugstall/Plugstall.settings").exists())
            << "nothing was installed";
    }
}

namespace
{
    /** An earlier installation of the VST3 row, remembered in the settings, whose folder takes seconds to
        walk, and an installed AAX package after it. The start-up scan finds both without a search. */
    struct SlowEarlierInstallation
    {
        SlowEarlierInstallation()
        {
            makeBundle (folder.getChildFile ("Brivance.vst3"));
            fillWithLinksToOneFile (folder.getChildFile ("Brivance.vst3/Contents/Resources"), entriesForASlowWalk);

            makeBundle (aax);

            PlugstallProperties settings;
            settings.setSetting ("InstallLocation_Brivance_VST3_64", folder.getFullPathName());
        }

        static void makeBundle (const juce::File& bundle)
        {
            auto inner = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
            inner.getParentDirectory().createDirectory();
            inner.replaceWithText ("old");
        }

        TestPrefix prefix;
        juce::File folder { prefix.driveC.getChildFile ("Plugins/VST3") };
        juce::File aax { prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vantrel/Brivance.aaxplugin") };
    };
}

TEST (QuitProcess, CloseButtonDuringThePlanEndsTheProgramWithoutInstalling)
{
    // The plan's count follows no link either (a link frees nothing when it is removed).
    SlowEarlierInstallation earlier;
    ASSERT_TRUE (earlier.prefix.userAppData().getChildFile ("Vantrel/Plugstall/Plugstall.settings").existsAsFile());
    InstallerProcess installer (fixtureInstaller ("complete"), earlier.prefix);

    auto window = installer.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    ASSERT_TRUE (installer.clickAndWaitForWindow (window, lowerRightX, lowerRightY, sizeSearch).isNotEmpty())
        << installer.getOutput();

    ASSERT_TRUE (closeAndWaitForExit (installer, window)) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);
    EXPECT_FALSE (earlier.prefix.programFiles().getChildFile ("VSTPlugins").exists()) << "nothing was installed";
    EXPECT_EQ (earlier.folder.getChildFile ("Brivance.vst3/Contents/x86_64-win/Brivance.vst3").loadFileAsString(), "old");

    runCommand ({ "rm", "-rf", earlier.folder.getFullPathName() });
}

TEST (QuitProcess, CloseButtonDuringARemovalSearchDeletesNothingMore)
{
    // A removal never follows links, so its walk needs real entries.
    SlowEarlierInstallation earlier;
    InstallerProcess installer (fixtureInstaller ("complete"), earlier.prefix);

    auto window = installer.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    ASSERT_TRUE (installer.clickAndWaitForWindow (window, uninstallX, uninstallY, "Uninstalling: ").isNotEmpty())
        << installer.getOutput();
    ASSERT_TRUE (installer.answer ("Uninstalling: ")) << installer.getOutput();

    ASSERT_TRUE (installer.waitForWindow (sizeSearch).isNotEmpty()) << installer.getOutput();
    ASSERT_TRUE (closeAndWaitForExit (installer, window)) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);

    // The count was cut short, so the folder stays whole; the AAX row after it never ran.
    EXPECT_EQ (earlier.folder.getChildFile ("Brivance.vst3/Contents/x86_64-win/Brivance.vst3").loadFileAsString(), "old");
    EXPECT_TRUE (earlier.folder.getChildFile ("Brivance.vst3/Contents/Resources/entry0.dat").existsAsFile());
    EXPECT_TRUE (earlier.folder.getChildFile ("Brivance.vst3/Contents/Resources/link149999.dat").existsAsFile());
    EXPECT_TRUE (earlier.aax.getChildFile ("Contents/x86_64-win/Brivance.aaxplugin").existsAsFile());

    // Much quicker than a walk of our own through every entry.
    runCommand ({ "rm", "-rf", earlier.folder.getFullPathName() });
}
