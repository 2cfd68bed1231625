// A damaged download of a real installer: a copy of the executable with bytes of its embedded payload
// changed, run as a process over an installation made by the sound copy. It must show its one box, end with
// its own exit code, and leave every installed file as it was, byte for byte.
#include "support/JucePrinters.h"
#include "support/ProcessRunner.h"
#include "support/ZipDamage.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // "Install Now!" at the lower right, "Uninstall" at the top.
    constexpr int lowerRightX = 405 + 385 / 2, lowerRightY = 510 + 80 / 2;
    constexpr int uninstallX = 700 + 90 / 2, uninstallY = 80 + 20 / 2;

    const juce::String confirmation ("Please confirm the installation settings:");
    const juce::String damagedBox ("Damaged installer");

    juce::MemoryBlock fixturePayload (const juce::String& name)
    {
        juce::MemoryBlock zip;
        EXPECT_TRUE (juce::File (PLUGSTALL_FIXTURE_PAYLOADS).getChildFile (name + ".zip").loadFileAsData (zip)) << name;
        return zip;
    }

    /** Every file below drive C with its bytes, and every folder; the installers' own logs left out. */
    std::map<juce::String, juce::MemoryBlock> snapshot (const TestPrefix& prefix)
    {
        std::map<juce::String, juce::MemoryBlock> tree;

        for (const auto& entry : juce::RangedDirectoryIterator (prefix.driveC, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            auto file = entry.getFile();
            juce::MemoryBlock bytes;

            if (! file.isDirectory())
                file.loadFileAsData (bytes);

            tree[file.getRelativePathFrom (prefix.driveC)] = bytes;
        }

        return tree;
    }

    /** The paths whose bytes differ between two snapshots, or that only one of them has. */
    juce::StringArray changedPaths (const std::map<juce::String, juce::MemoryBlock>& before,
                                    const std::map<juce::String, juce::MemoryBlock>& after)
    {
        juce::StringArray changed;

        for (auto& [path, bytes] : before)
            if (after.count (path) == 0 || after.at (path) != bytes)
                changed.add (path);

        for (auto& [path, bytes] : after)
            if (before.count (path) == 0)
                changed.add (path);

        return changed;
    }

    void installWith (const juce::File& executable, const TestPrefix& prefix)
    {
        InstallerProcess installer (executable, prefix);
        auto window = installer.agreeAndWaitForMainPage();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

        auto box = installer.clickAndWaitForWindow (window, lowerRightX, lowerRightY, confirmation);
        ASSERT_TRUE (box.isNotEmpty()) << installer.getOutput();
        ASSERT_TRUE (answerBox (box, "Return")) << installer.getOutput();

        ASSERT_TRUE (installer.answer ("Installation has finished!", "Return", 60000)) << installer.getOutput();
        ASSERT_TRUE (installer.waitForExit());
        ASSERT_EQ (installer.exitCode, 0u);
    }

    struct DamagedCase
    {
        const char* description;
        std::function<void (juce::MemoryBlock&)> damage;
        enum Button { none, install, uninstall } button;
    };
}

TEST (DamagedInstaller, ShowsItsBoxEndsWithItsCodeAndLeavesTheInstallationByteForByte)
{
    TestPrefix prefix;
    prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins").createDirectory();

    auto sound = juce::File (PLUGSTALL_FIXTURE_INSTALLERS).getChildFile ("with-library");
    auto zip = fixturePayload ("with-library");
    installWith (sound, prefix);

    auto installed = snapshot (prefix);
    ASSERT_TRUE (installed.count ("Program Files/Common Files/VST3/Vantrel/Brivance.vst3") == 1);
    ASSERT_TRUE (installed.count ("ProgramData/Vantrel/Brivance/Library.Brivance/Halls/Large Hall.vtl3") == 1);

    using zipdamage::flipStoredByte;
    const std::vector<DamagedCase> cases
    {
        { "a byte of the stored VST3 plug-in: its CRC-32 changes, its size does not",
          [] (juce::MemoryBlock& z) { flipStoredByte (z, "VST3 64bit/Brivance.vst3"); }, DamagedCase::install },
        { "a byte of a stored file of the content library",
          [] (juce::MemoryBlock& z) { flipStoredByte (z, "ContentLibrary/Halls/Large Hall.vtl3"); }, DamagedCase::install },
        { "a byte of a deflated file of the content library, which then unpacks to another length",
          [] (juce::MemoryBlock& z) { zipdamage::flipByteThatChangesLength (z, "ContentLibrary/Readme.txt"); }, DamagedCase::install },
        { "the same rule for \"Uninstall\": a damaged installer removes nothing either",
          [] (juce::MemoryBlock& z) { flipStoredByte (z, "VST3 64bit/Brivance.vst3"); }, DamagedCase::uninstall },
        { "damaged metadata: the box comes at start-up, instead of the metadata checks'",
          [] (juce::MemoryBlock& z) { flipStoredByte (z, "metaData/version.txt"); }, DamagedCase::none },
        // A directory that lists fewer entries than it should: the rest would be left out without a word.
        { "the end record's counts lowered by 4: the last four entries, the library's, would not be listed",
          [] (juce::MemoryBlock& z) { zipdamage::lowerEntryCounts (z, 4); }, DamagedCase::none },
        { "zeros from the library's first record to the end record: those records would read as nameless entries",
          [] (juce::MemoryBlock& z) { zipdamage::zeroRecordsFrom (z, 16); }, DamagedCase::none },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto damaged = zipdamage::makeDamagedCopy (sound, zip, c.damage, prefix.root.getChildFile ("Damaged"));
        InstallerProcess installer (damaged, prefix);
        juce::String box;

        if (c.button == DamagedCase::none)
        {
            box = installer.waitForWindow (damagedBox);
        }
        else
        {
            auto window = installer.agreeAndWaitForMainPage();
            ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

            // Whatever box the button leads to: only the damaged installer's own may come.
            auto [x, y] = c.button == DamagedCase::install ? std::pair (lowerRightX, lowerRightY) : std::pair (uninstallX, uninstallY);
            box = installer.clickAndWaitForWindow (window, x, y, "(" + damagedBox + "|" + confirmation + "|Uninstalling: )");
        }

        ASSERT_TRUE (box.isNotEmpty()) << installer.getOutput();
        ASSERT_EQ (runCommand ({ "xdotool", "getwindowname", box }).trim(), damagedBox) << installer.getOutput();
        ASSERT_TRUE (answerBox (box, "Return")) << installer.getOutput();

        ASSERT_TRUE (installer.waitForExit (10000)) << installer.getOutput();
        EXPECT_EQ (installer.exitCode, asSeenByTheSystem (4000));
        EXPECT_EQ (changedPaths (installed, snapshot (prefix)), juce::StringArray()) << "the installation changed";
    }
}
