// The real installer with products as makers ship them: a library and a bundle of hundreds of files
// installed, updated and uninstalled, and a big library written while the window keeps answering.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // "Install Now!" at the lower right, "Uninstall" at the top.
    constexpr int lowerRightX = 405 + 385 / 2, lowerRightY = 510 + 80 / 2;
    constexpr int uninstallX = 700 + 90 / 2, uninstallY = 80 + 20 / 2;

    const juce::String libraryPrefix ("ContentLibrary/");
    const juce::String bundlePrefix ("VST3 64bit/Brivance.vst3/");

    juce::File fixturePayload (const juce::String& name)
    {
        return juce::File (PLUGSTALL_FIXTURE_PAYLOADS).getChildFile (name + ".zip");
    }

    /** The files that the payload puts below the prefix, by their path below it, with their content. */
    std::map<juce::String, juce::MemoryBlock> filesOfPayload (const juce::File& zipFile, const juce::String& prefix)
    {
        std::map<juce::String, juce::MemoryBlock> files;
        juce::ZipFile zip (zipFile);

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            auto name = zip.getEntry (i)->filename;

            if (! name.startsWith (prefix) || name.endsWithChar ('/'))
                continue;

            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
            stream->readIntoMemoryBlock (files[name.substring (prefix.length())]);
        }

        return files;
    }

    /** Every file of the payload below the prefix is in the folder, whole. */
    void expectWhole (const std::map<juce::String, juce::MemoryBlock>& files, const juce::File& folder)
    {
        int different = 0;

        for (auto& [relative, content] : files)
        {
            juce::MemoryBlock onDisk;

            if (! folder.getChildFile (relative).loadFileAsData (onDisk) || onDisk != content)
                ADD_FAILURE() << relative << " is missing or different" << (++different > 5 ? "; stopping" : "");

            if (different > 5)
                return;
        }
    }

    juce::StringArray listTree (const juce::File& folder)
    {
        juce::StringArray paths;

        for (auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.add (file.getRelativePathFrom (folder));

        paths.sort (false);
        return paths;
    }

    /** One run of the installer to its end: "Install Now!" or "Uninstall", confirmed, and the end box. */
    testing::AssertionResult runToTheEnd (const juce::String& fixture, const TestPrefix& prefix, bool installing)
    {
        InstallerProcess installer (fixtureInstaller (fixture), prefix);
        auto window = installer.agreeAndWaitForMainPage();

        if (window.isEmpty())
            return testing::AssertionFailure() << "no main page\n" << installer.getOutput();

        auto box = installing ? installer.clickAndWaitForWindow (window, lowerRightX, lowerRightY,
                                                                 "Please confirm the installation settings:")
                              : installer.clickAndWaitForWindow (window, uninstallX, uninstallY, "Uninstalling: ");

        if (box.isEmpty())
            return testing::AssertionFailure() << "no confirmation\n" << installer.getOutput();

        if (auto answered = answerBox (box, "Return"); ! answered)
            return answered;

        auto end = installing ? "Installation has finished!" : "Uninstallation has finished!";

        if (auto answered = installer.answer (end, "Return", 180000); ! answered)
            return answered << "\n" << installer.getOutput();

        if (! installer.waitForExit (30000) || installer.exitCode != 0)
            return testing::AssertionFailure() << "the installer did not end with 0\n" << installer.getOutput();

        return testing::AssertionSuccess();
    }
}

// More than 150 files in the library (more than 150 of them named by its removal wildcard) and in the VST3
// bundle: all of them the product's own, so no later run refuses to remove them; the user's own file stays.
TEST (ManyFiles, AProductOfHundredsOfFilesInstallsUpdatesAndUninstallsAndTheUsersFileStays)
{
    TestPrefix prefix;
    auto library = prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance");
    auto bundle = prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
    auto libraryFiles = filesOfPayload (fixturePayload ("many-files"), libraryPrefix);
    auto bundleFiles = filesOfPayload (fixturePayload ("many-files"), bundlePrefix);
    ASSERT_GT (libraryFiles.size(), 400u);
    ASSERT_GT (bundleFiles.size(), 150u);

    ASSERT_TRUE (runToTheEnd ("many-files", prefix, true));
    expectWhole (libraryFiles, library);
    expectWhole (bundleFiles, bundle);
    EXPECT_TRUE (library.getChildFile ("User Kits").isDirectory());

    // The user's own sample beside the product's, and a product file the user changed.
    auto usersFile = library.getChildFile ("Samples/Drum Kits/My Kick.wav");
    library.setReadOnly (false, false);
    ASSERT_TRUE (usersFile.replaceWithText ("my own kick"));
    ASSERT_TRUE (library.getChildFile ("Samples/Drum Kits/Kit 3.wav").replaceWithText ("changed"));

    ASSERT_TRUE (runToTheEnd ("many-files", prefix, true));
    expectWhole (libraryFiles, library);
    expectWhole (bundleFiles, bundle);
    EXPECT_EQ (usersFile.loadFileAsString(), "my own kick");

    ASSERT_TRUE (runToTheEnd ("many-files", prefix, false));
    EXPECT_FALSE (bundle.exists());
    EXPECT_EQ (listTree (library), (juce::StringArray { "Samples", "Samples/Drum Kits", "Samples/Drum Kits/My Kick.wav" }))
        << "nothing of the product is left, and no folder that it emptied";
    EXPECT_EQ (usersFile.loadFileAsString(), "my own kick");
}

// The window answers a request of the display within a quarter of a second at any time while a library is
// planned, written and finished, as it must for Windows not to call it "Not Responding". On a disk that
// takes 4 ms for each block of 64 KiB, so that each sample of 8 MiB takes half a second to write: between
// files alone the window would go unanswered for that long. The bound holds whatever the load: the probe
// leaves out the time that the window's thread and the probe stood ready to run but waited for a processor.
TEST (ManyFiles, TheWindowAnswersThroughoutTheInstallationOfABigLibraryOnASlowDisk)
{
    ASSERT_TRUE (requireTool ("xdotool"));
    TestPrefix prefix;
    auto library = prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance");

    // The sanitizers' runtime would otherwise insist on coming first among the preloaded libraries.
    auto asanOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    InstallerProcess installer (fixtureInstaller ("big-library"), prefix, {},
                                { "LD_PRELOAD=" PLUGSTALL_SLOWDISK, "PLUGSTALL_SLOW_DISK=4:" + library.getFullPathName(),
                                  "ASAN_OPTIONS=" + asanOptions + (asanOptions.isEmpty() ? "" : ":") + "verify_asan_link_order=0" });
    auto window = installer.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    auto box = installer.clickAndWaitForWindow (window, lowerRightX, lowerRightY, "Please confirm the installation settings:");
    ASSERT_TRUE (box.isNotEmpty()) << installer.getOutput();

    auto stopFile = prefix.root.getChildFile ("probe.stop");
    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { PLUGSTALL_XPROBE, window, stopFile.getFullPathName() }));

    auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (answerBox (box, "Return"));
    auto finished = installer.waitForWindow ("Installation has finished!", 300000);
    auto took = juce::Time::getMillisecondCounter() - started;
    stopFile.create();

    // The last line holds the figures; the probe names each slow answer before it.
    auto output = probe.readAllProcessOutput();
    auto figures = output.fromLastOccurrenceOf ("answers ", true, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    std::cout << "[ figures  ] the installation took " << took << " ms at load "
              << juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false) << " on "
              << juce::SystemStats::getNumCpus() << " cores\n" << output << std::flush;
    ASSERT_TRUE (finished.isNotEmpty()) << installer.getOutput();
    ASSERT_TRUE (answerBox (finished, "Return"));
    ASSERT_TRUE (installer.waitForExit (30000)) << installer.getOutput();

    // "answers <count> longest <ms> unanswered <count>"
    auto words = juce::StringArray::fromTokens (figures, false);
    ASSERT_EQ (words.size(), 6) << figures << "\n" << output;
    EXPECT_GE (words[1].getIntValue(), 100) << "the installation was too short to tell anything: " << figures;
    EXPECT_LT (words[3].getIntValue(), 250) << output;
    EXPECT_EQ (words[5].getIntValue(), 0) << figures;

    EXPECT_EQ (library.getChildFile ("Multi Samples").getNumberOfChildFiles (juce::File::findFiles), 10);
}

// Files that the extraction placed through the library's own link (Latest -> Kits/2024) and through "." and
// "..": 160 presets, more than the removal would take from anyone else, and samples that its wildcard does
// not name. They are the product's, so the uninstallation removes them all and the library with them.
TEST (ManyFiles, ALibraryPlacedThroughItsOwnLinkAndDotsUninstallsWhole)
{
    TestPrefix prefix;
    auto library = prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance");

    ASSERT_TRUE (runToTheEnd ("linked-library", prefix, true));
    ASSERT_TRUE (library.getChildFile ("Latest").isSymbolicLink());
    EXPECT_EQ (library.getChildFile ("Kits/2024").getNumberOfChildFiles (juce::File::findFiles), 180);
    EXPECT_TRUE (library.getChildFile ("Kits/Readme.pdf").existsAsFile());

    ASSERT_TRUE (runToTheEnd ("linked-library", prefix, false));
    EXPECT_FALSE (library.exists()) << listTree (library).joinIntoString (", ");
}
