// The real installer asked to end while it works: after a failed archive check, and by the window's close
// button while a search window is open during the start-up scan, the plan and an uninstallation. The
// process must end within seconds with the code it already had, having deleted nothing more.
#include "locations/PlugstallProperties.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <map>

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

//==============================================================================
// A product of a real product's size (tests/fixtures: samples of 768 MiB, 5,000 presets, a VST3 bundle with a
// resource of 256 MiB), whose plan counts for seconds and whose rows write and remove for seconds each. One
// close request, at any of those moments, ends the process: at once while nothing is written yet, after the
// row under way otherwise, with no file of it half written and nothing of the rows after it.
namespace
{
    struct BigProduct
    {
        TestPrefix prefix;
        juce::File library { prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance") };
        juce::File bundle { prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3") };
        juce::File vst64 { prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll") };
        juce::File settings { prefix.userAppData().getChildFile ("Vantrel/Plugstall/Plugstall.settings") };

        /** The payload's files below the prefix, by their path below it, with their sizes. */
        static std::map<juce::String, juce::int64> payloadFiles (const juce::String& prefix)
        {
            std::map<juce::String, juce::int64> files;
            juce::ZipFile zip (juce::File (PLUGSTALL_FIXTURE_PAYLOADS).getChildFile ("big-product.zip"));

            for (int i = 0; i < zip.getNumEntries(); ++i)
                if (auto* entry = zip.getEntry (i); entry->filename.startsWith (prefix) && ! entry->filename.endsWithChar ('/'))
                    files[entry->filename.substring (prefix.length())] = entry->uncompressedSize;

            return files;
        }

        /** Every file of the payload below the prefix is in the folder at its full size. */
        static testing::AssertionResult isWhole (const juce::String& prefix, const juce::File& folder)
        {
            for (auto& [relative, size] : payloadFiles (prefix))
                if (folder.getChildFile (relative).getSize() != size)
                    return testing::AssertionFailure() << relative << " is " << folder.getChildFile (relative).getSize()
                                                       << " bytes, not " << size;

            return testing::AssertionSuccess();
        }

        /** No temporary file of a write is left anywhere in the prefix. */
        testing::AssertionResult hasNoTemporaryFile() const
        {
            auto left = prefix.driveC.findChildFiles (juce::File::findFiles, true, "*.tmp", juce::File::FollowSymlinks::no);

            if (left.isEmpty())
                return testing::AssertionSuccess();

            return testing::AssertionFailure() << left.size() << " left, the first " << left[0].getFullPathName();
        }

        ~BigProduct()
        {
            runCommand ({ "rm", "-rf", prefix.driveC.getFullPathName() });
        }
    };

    /** Waits until the condition holds, polling the disk as the installer works; false after the timeout. */
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        for (auto start = juce::Time::getMillisecondCounter(); juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs;)
        {
            if (condition())
                return true;

            juce::Thread::sleep (5);
        }

        return false;
    }

    /** Waits until the installer's check of its payload for damage, which runs from the start on a thread of
        its own ("Payload check"), has ended: a close before that is taken up by "Install Now!"'s wait for
        the check, not by the plan's count. */
    bool waitForTheIntegrityCheck (const juce::File& executable, int timeoutMs)
    {
        return waitUntil ([&]
        {
            auto found = false;

            for (auto& process : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
            {
                if (process.getChildFile ("exe").getLinkedTarget() != executable)
                    continue;

                found = true;

                for (auto& task : process.getChildFile ("task").findChildFiles (juce::File::findDirectories, false))
                    if (task.getChildFile ("comm").loadFileAsString().trim() == "Payload check")
                        return false;
            }

            return found;
        }, timeoutMs);
    }

    /** Sends one close request and waits for the process to end; the time it took, or -1 after 60 s. */
    double closeAndTimeTheExit (InstallerProcess& installer, const juce::String& window)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        installer.requestClose (window);

        if (! installer.waitForExit (60000))
            return -1.0;

        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }
}

// The plan counts a library of 4 GiB (tests/fixtures), which takes seconds.
TEST (QuitProcess, ACloseDuringTheCountOfAHugeLibraryEndsTheProgramAtOnceHavingWrittenNothing)
{
    BigProduct big;
    InstallerProcess installer (fixtureInstaller ("huge-library"), big.prefix);
    auto window = installer.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
    ASSERT_TRUE (waitForTheIntegrityCheck (fixtureInstaller ("huge-library"), 120000)) << installer.getOutput();

    installer.click (window, lowerRightX, lowerRightY);
    juce::Thread::sleep (1000);
    ASSERT_TRUE (installer.isRunning());
    ASSERT_FALSE (isWindowShown (installer.waitForWindow ("Please confirm the installation settings:", 1)))
        << "the count was over within a second: too short to tell anything";

    auto took = closeAndTimeTheExit (installer, window);
    std::cout << "[ figures  ] ended " << took << " s after the close request during the count\n";
    ASSERT_GE (took, 0.0) << "still running 60 s after one close request\n" << installer.getOutput();
    EXPECT_LT (took, 1.0) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);

    EXPECT_FALSE (big.library.exists());
    EXPECT_FALSE (big.vst64.exists());
    EXPECT_FALSE (big.settings.exists()) << "nothing was installed";
}

TEST (QuitProcess, ACloseWhileABigLibraryOrPackageIsWrittenLetsTheRowFinishThenEndsTheProgram)
{
    struct Case
    {
        const char* what;
        bool closeInTheBundle;
    };

    for (auto c : { Case { "the library", false }, Case { "the VST3 bundle", true } })
    {
        SCOPED_TRACE (c.what);
        BigProduct big;
        InstallerProcess installer (fixtureInstaller ("big-product"), big.prefix);
        auto window = installer.agreeAndWaitForMainPage();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

        installer.click (window, lowerRightX, lowerRightY);
        ASSERT_TRUE (installer.answer ("Please confirm the installation settings:", "Return", 120000)) << installer.getOutput();

        // The close comes once the row has written its first file, from the disk as the installer leaves it.
        auto firstFile = c.closeInTheBundle ? big.bundle.getChildFile ("Contents/Resources/moduleinfo.json")
                                            : big.library.getChildFile ("Multi Samples/Strings 000.wav");
        auto lastFile = c.closeInTheBundle ? big.bundle.getChildFile ("Contents/Resources/Impulses.bin")
                                           : big.library.getChildFile ("Presets/Preset 4999.txt");
        ASSERT_TRUE (waitUntil ([&] { return firstFile.existsAsFile(); }, 120000)) << installer.getOutput();
        ASSERT_FALSE (lastFile.existsAsFile()) << "the row was written before the close: too quick to tell anything";

        auto took = closeAndTimeTheExit (installer, window);
        std::cout << "[ figures  ] ended " << took << " s after the close request during " << c.what << "\n";
        ASSERT_GE (took, 0.0) << "still running 60 s after one close request\n" << installer.getOutput();
        EXPECT_EQ (installer.exitCode, 0u);
        EXPECT_TRUE (big.hasNoTemporaryFile());

        EXPECT_TRUE (BigProduct::isWhole ("ContentLibrary/", big.library));

        if (c.closeInTheBundle)
            EXPECT_TRUE (BigProduct::isWhole ("VST3 64bit/Brivance.vst3/", big.bundle));
        else
            EXPECT_FALSE (big.bundle.exists()) << "a row after the close was written";

        // The VST 64bit row comes after the library and before the bundle.
        EXPECT_EQ (big.vst64.existsAsFile(), c.closeInTheBundle);
        EXPECT_FALSE (big.prefix.programFiles().getChildFile ("Common Files/Avid").exists());
    }
}

TEST (QuitProcess, ACloseWhileABigLibraryIsRemovedLetsTheRowFinishAndRunsNoLaterRow)
{
    BigProduct big;

    {
        InstallerProcess installer (fixtureInstaller ("big-product"), big.prefix);
        auto window = installer.agreeAndWaitForMainPage();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
        installer.click (window, lowerRightX, lowerRightY);
        ASSERT_TRUE (installer.answer ("Please confirm the installation settings:", "Return", 120000)) << installer.getOutput();
        ASSERT_TRUE (installer.answer ("Installation has finished!", "Return", 300000)) << installer.getOutput();
        ASSERT_TRUE (installer.waitForExit (30000)) << installer.getOutput();
    }

    ASSERT_TRUE (BigProduct::isWhole ("ContentLibrary/", big.library));
    auto presets = big.library.getChildFile ("Presets");
    InstallerProcess installer (fixtureInstaller ("big-product"), big.prefix);
    auto window = installer.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
    ASSERT_TRUE (installer.clickAndWaitForWindow (window, uninstallX, uninstallY, "Uninstalling: ").isNotEmpty())
        << installer.getOutput();
    ASSERT_TRUE (installer.answer ("Uninstalling: ")) << installer.getOutput();

    ASSERT_TRUE (waitUntil ([&] { return presets.getNumberOfChildFiles (juce::File::findFiles) < 5000; }, 120000))
        << installer.getOutput();
    ASSERT_TRUE (presets.isDirectory()) << "the library was removed before the close: too quick to tell anything";

    auto took = closeAndTimeTheExit (installer, window);
    std::cout << "[ figures  ] ended " << took << " s after the close request during the removal\n";
    ASSERT_GE (took, 0.0) << "still running 60 s after one close request\n" << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);

    // The row being removed finishes, its searches included, so no file of the library is left; no row
    // after it ran.
    for (auto& [relative, size] : BigProduct::payloadFiles ("ContentLibrary/"))
        EXPECT_FALSE (big.library.getChildFile (relative).exists()) << relative << " is left of the library";

    EXPECT_TRUE (big.vst64.existsAsFile()) << "no row after it ran";
    EXPECT_TRUE (BigProduct::isWhole ("VST3 64bit/Brivance.vst3/", big.bundle));
}
