// The real installer updating an installation: what already is the payload's, byte for byte, stays as it is
// (same file, same time stamp); everything else is replaced or removed as it always was.
#include "support/ProcessRunner.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace
{
    // "Install Now!" at the lower right.
    constexpr int lowerRightX = 405 + 385 / 2, lowerRightY = 510 + 80 / 2;

    // A moment long ago: a file that still carries it was not written by the update.
    const juce::Time longAgo (2001, 0, 1, 12, 0);

    testing::AssertionResult install (const juce::String& fixture, const TestPrefix& prefix)
    {
        InstallerProcess installer (fixtureInstaller (fixture), prefix);
        auto window = installer.agreeAndWaitForMainPage();

        if (window.isEmpty())
            return testing::AssertionFailure() << "no main page\n" << installer.getOutput();

        auto box = installer.clickAndWaitForWindow (window, lowerRightX, lowerRightY, "Please confirm the installation settings:");

        if (box.isEmpty())
            return testing::AssertionFailure() << "no confirmation\n" << installer.getOutput();

        if (auto answered = answerBox (box, "Return"); ! answered)
            return answered;

        if (auto answered = installer.answer ("Installation has finished!", "Return", 120000); ! answered)
            return answered << "\n" << installer.getOutput();

        if (! installer.waitForExit (30000) || installer.exitCode != 0)
            return testing::AssertionFailure() << "the installer did not end with 0\n" << installer.getOutput();

        return testing::AssertionSuccess();
    }

    /** A file as the file system knows it: which file it is, and when it was last written. */
    struct Identity
    {
        ino_t inode = 0;
        juce::int64 modified = 0;

        bool operator== (const Identity& other) const { return inode == other.inode && modified == other.modified; }
    };

    Identity identityOf (const juce::File& file)
    {
        struct stat info;

        if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        return { info.st_ino, (juce::int64) info.st_mtime };
    }

    /** The product's installed files (the settings file lies elsewhere). */
    std::map<juce::String, Identity> installedFiles (const TestPrefix& prefix)
    {
        std::map<juce::String, Identity> files;

        for (auto& folder : { prefix.programFiles(), prefix.programData() })
            for (auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
                files[file.getFullPathName()] = identityOf (file);

        return files;
    }

    /** The same, each dated long ago first. */
    std::map<juce::String, Identity> dateInstalledFilesLongAgo (const TestPrefix& prefix)
    {
        for (auto& [path, identity] : installedFiles (prefix))
            EXPECT_TRUE (juce::File (path).setLastModificationTime (longAgo)) << path;

        return installedFiles (prefix);
    }

    juce::MemoryBlock entryOf (const juce::String& fixture, const juce::String& name)
    {
        juce::ZipFile zip (juce::File (PLUGSTALL_FIXTURE_PAYLOADS).getChildFile (fixture + ".zip"));
        juce::MemoryBlock content;

        if (std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (zip.getIndexOfFileName (name))); stream != nullptr)
            stream->readIntoMemoryBlock (content);
        else
            ADD_FAILURE() << "no entry " << name;

        return content;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }

    //==============================================================================
    // CRC-32 as ZIP stores it, and a forgery: other bytes of the same size with the same CRC-32.
    juce::uint32 crc32Step (juce::uint32 crc, juce::uint8 byte)
    {
        crc ^= byte;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));

        return crc;
    }

    juce::uint32 crc32Of (const juce::MemoryBlock& data)
    {
        juce::uint32 crc = 0xFFFFFFFFu;

        for (size_t i = 0; i < data.getSize(); ++i)
            crc = crc32Step (crc, (juce::uint8) data[i]);

        return crc ^ 0xFFFFFFFFu;
    }

    /** The data with other bytes from the start on, and four bytes at the position set so that the CRC-32
        stays that of the original: the state of the CRC is run backwards from its end to the position. */
    juce::MemoryBlock forgeSameCrc (const juce::MemoryBlock& original, size_t position)
    {
        juce::uint32 table[256], reverse[256];

        for (juce::uint32 i = 0; i < 256; ++i)
        {
            juce::uint32 entry = i;

            for (int bit = 0; bit < 8; ++bit)
                entry = (entry >> 1) ^ (0xEDB88320u & (0u - (entry & 1u)));

            table[i] = entry;
            reverse[entry >> 24] = (entry << 8) ^ i;
        }

        auto forged = original;
        auto* bytes = static_cast<juce::uint8*> (forged.getData());

        for (size_t i = 0; i < position; ++i)
            bytes[i] ^= 0x5a;

        juce::uint32 state = crc32Of (original) ^ 0xFFFFFFFFu;

        for (auto i = forged.getSize(); i-- > position;)
            state = (state << 8) ^ reverse[state >> 24] ^ (i < position + 4 ? 0u : bytes[i]);

        juce::uint32 forward = 0xFFFFFFFFu;

        for (size_t i = 0; i < position; ++i)
            forward = (forward >> 8) ^ table[(forward ^ bytes[i]) & 0xff];

        auto fix = state ^ forward;

        for (int i = 0; i < 4; ++i)
            bytes[position + (size_t) i] = (juce::uint8) (fix >> (8 * i));

        return forged;
    }

    struct Installed
    {
        explicit Installed (const TestPrefix& prefix)
            : library (prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance")),
              bundle (prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3")),
              programFiles (prefix.programFiles())
        {
        }

        /** Once installed: the VST 2 plug-in, wherever the search for hosts' folders put it. */
        void findPlugin()
        {
            auto found = programFiles.findChildFiles (juce::File::findFiles, true, "Brivance.dll", juce::File::FollowSymlinks::no);
            ASSERT_EQ (found.size(), 1);
            plugin = found.getFirst();
        }

        juce::File library, bundle, programFiles, plugin;
    };
}

// An update over the same version writes nothing: every file is the one that was there, with its time stamp,
// and the package folders end read-only as after any installation.
TEST (Update, OverTheSameVersionEveryFileStaysWithItsTimeStamp)
{
    TestPrefix prefix;
    Installed installed (prefix);

    ASSERT_TRUE (install ("update-v1", prefix));
    ASSERT_NO_FATAL_FAILURE (installed.findPlugin());
    ASSERT_TRUE (installed.bundle.isDirectory());
    ASSERT_TRUE (installed.library.isDirectory());

    auto usersFile = installed.library.getChildFile ("Samples/My Kick.wav");
    ASSERT_TRUE (usersFile.replaceWithText ("my own kick"));
    auto before = dateInstalledFilesLongAgo (prefix);
    ASSERT_GT (before.size(), 12u);

    ASSERT_TRUE (install ("update-v1", prefix));

    auto after = installedFiles (prefix);
    EXPECT_EQ (after.size(), before.size());

    for (auto& [path, identity] : before)
        EXPECT_TRUE (after.count (path) > 0 && after[path] == identity) << path << " was written again or removed";

    EXPECT_EQ (usersFile.loadFileAsString(), "my own kick");

    for (auto& folder : { installed.bundle, installed.library })
    {
        struct stat info;
        ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & S_IWUSR, 0u) << folder.getFullPathName() << " is not read-only";
    }
}

// An update over an installation that was changed: what differs from the new version is replaced, whatever
// its size or CRC-32; what the new version dropped goes as ever (a preset, a file of the bundle), a dropped
// sample and the user's own file stay; the files that are the same stay untouched.
TEST (Update, WhatDiffersIsReplacedWhatWasDroppedGoesAndTheRestStays)
{
    TestPrefix prefix;
    Installed installed (prefix);
    ASSERT_TRUE (install ("update-v1", prefix));
    ASSERT_NO_FATAL_FAILURE (installed.findPlugin());

    auto halls = installed.library.getChildFile ("Halls/Large Hall.vtl3");
    auto snare = installed.library.getChildFile ("Samples/Snare.wav");
    auto usersFile = installed.library.getChildFile ("Samples/My Kick.wav");

    // A plug-in cut short by a killed run; a sample of the same size with other bytes; a preset planted by a
    // standard user, of the right size and CRC-32 but other bytes.
    auto plugin = contentOf (installed.plugin);
    ASSERT_TRUE (installed.plugin.replaceWithData (plugin.getData(), plugin.getSize() / 2));

    auto otherSnare = contentOf (snare);
    static_cast<char*> (otherSnare.getData())[otherSnare.getSize() / 2] ^= 1;
    ASSERT_TRUE (snare.replaceWithData (otherSnare.getData(), otherSnare.getSize()));

    auto hall = contentOf (halls);
    auto planted = forgeSameCrc (hall, 100);
    ASSERT_EQ (crc32Of (planted), crc32Of (hall));
    ASSERT_EQ (planted.getSize(), hall.getSize());
    ASSERT_NE (planted, hall);
    ASSERT_TRUE (halls.replaceWithData (planted.getData(), planted.getSize()));

    ASSERT_TRUE (usersFile.replaceWithText ("my own kick"));
    auto before = dateInstalledFilesLongAgo (prefix);

    ASSERT_TRUE (install ("update-v2", prefix));

    EXPECT_EQ (contentOf (installed.plugin), entryOf ("update-v2", "VST 64bit/Brivance.dll"));
    EXPECT_EQ (contentOf (snare), entryOf ("update-v2", "ContentLibrary/Samples/Snare.wav"));
    EXPECT_EQ (contentOf (halls), entryOf ("update-v2", "ContentLibrary/Halls/Large Hall.vtl3"));
    EXPECT_EQ (installed.library.getChildFile ("Presets/Changed.vtl3").loadFileAsString(), "changed in version 2");

    EXPECT_FALSE (installed.library.getChildFile ("Presets/Dropped.vtl3").exists()) << "a dropped preset goes";
    EXPECT_FALSE (installed.bundle.getChildFile ("Contents/Resources/moduleinfo.json").exists())
        << "a file that the bundle no longer holds goes";
    EXPECT_TRUE (installed.library.getChildFile ("Samples/Dropped.wav").existsAsFile()) << "a dropped sample stays";
    EXPECT_EQ (usersFile.loadFileAsString(), "my own kick");

    auto after = installedFiles (prefix);
    const juce::StringArray replaced { installed.plugin.getFullPathName(), snare.getFullPathName(), halls.getFullPathName(),
                                       installed.library.getChildFile ("Presets/Changed.vtl3").getFullPathName() };

    for (auto& [path, identity] : before)
    {
        if (after.count (path) == 0)
            continue;

        if (replaced.contains (path))
            EXPECT_FALSE (after[path] == identity) << path << " was not written";
        else
            EXPECT_TRUE (after[path] == identity) << path << " is the same in both versions and was written all the same";
    }

    for (auto& kept : { installed.library.getChildFile ("Samples/Kick.wav"), installed.library.getChildFile ("Presets/Plate.vtl3"),
                        installed.bundle.getChildFile ("Contents/x86_64-win/Brivance.vst3") })
        EXPECT_TRUE (after.count (kept.getFullPathName()) > 0 && after[kept.getFullPathName()] == before[kept.getFullPathName()])
            << kept.getFullPathName();
}
