#pragma once

// Shared by the tests of the installation plan, the installation run, the removal and the extraction.
#include "locations/FormatVariants.h"
#include "support/ModalBoxDriver.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fileopstest
{
    /** The ZIP with the named entries marked as symbolic links, as a Unix zip marks them; their stored
        content is the link's text. (ZipFixture::addSymlink only makes a link entry when the link's target
        happens to exist beside the temporary link it packs, which most targets here do not.) */
    inline juce::MemoryBlock markAsLinks (juce::MemoryBlock zip, const juce::StringArray& linkNames)
    {
        auto* data = static_cast<juce::uint8*> (zip.getData());
        auto size = (int) zip.getSize();
        auto read16 = [data] (int at) { return (int) juce::ByteOrder::littleEndianShort (data + at); };
        auto read32 = [data] (int at) { return (int) juce::ByteOrder::littleEndianInt (data + at); };

        int end = size - 22;

        while (end >= 0 && read32 (end) != 0x06054b50)
            --end;

        if (end < 0)
        {
            ADD_FAILURE() << "no end of central directory";
            return zip;
        }

        auto at = read32 (end + 16);

        for (int i = read16 (end + 10); --i >= 0;)
        {
            auto nameLength = read16 (at + 28);
            juce::String name (juce::CharPointer_UTF8 ((const char*) data + at + 46),
                               juce::CharPointer_UTF8 ((const char*) data + at + 46 + nameLength));

            if (linkNames.contains (name))
            {
                // Made on Unix; external attributes 0xA1ED0000: a link, rwxr-xr-x.
                data[at + 5] = 3;
                data[at + 38] = 0;
                data[at + 39] = 0;
                data[at + 40] = 0xED;
                data[at + 41] = 0xA1;
            }

            at += 46 + nameLength + read16 (at + 30) + read16 (at + 32);
        }

        return zip;
    }

    /** Adds a link entry whose text is the target, to be marked with markAsLinks. */
    inline ZipFixture& addLink (ZipFixture& zip, juce::StringArray& links, const juce::String& name, const juce::String& target)
    {
        links.add (name);
        return zip.addText (name, target, 0);
    }

    /** A wizard over a payload of the test's own, in a fresh Wine prefix, with quit requests recorded. */
    struct Wizard
    {
        explicit Wizard (const ZipFixture& fixture = ZipFixture::product(), const juce::StringArray& links = {})
            : zip (markAsLinks (fixture.build(), links)),
              mcc ("", &lookAndFeel, ZipFixture::toChunks (zip))
        {
            mcc.logEditor.setVisible (true);
            statusMark = mcc.logEditor.getText().length();
        }

        /** The row whose location key ends in this suffix (VST_64, VST3_64, AAX_64, ContentLibrary). */
        MainContentComponent::PluginLocationInstaller& row (const juce::String& keySuffix)
        {
            for (auto* installer : mcc.installers)
                if (installer->getLocationKeySuffix() == keySuffix)
                    return *installer;

            ADD_FAILURE() << "no row " << keySuffix;
            return *mcc.installers.getFirst();
        }

        /** Points the row at a folder and switches it on or off; switches every other row off. */
        MainContentComponent::PluginLocationInstaller& only (const juce::String& keySuffix, const juce::File& folder)
        {
            for (auto* installer : mcc.installers)
                installer->enableToggle.setToggleState (false, juce::dontSendNotification);

            return use (keySuffix, folder);
        }

        MainContentComponent::PluginLocationInstaller& use (const juce::String& keySuffix, const juce::File& folder,
                                                            bool on = true)
        {
            auto& installer = row (keySuffix);
            installer.folderChooser.setCurrentFile (folder, false, juce::dontSendNotification);
            installer.enableToggle.setToggleState (on, juce::dontSendNotification);
            return installer;
        }

        /** The status lines written since the last call (or since construction). */
        juce::StringArray takeStatusLines()
        {
            auto text = mcc.logEditor.getText();
            auto lines = juce::StringArray::fromLines (text.substring (statusMark).trimEnd());
            statusMark = text.length();
            lines.removeEmptyStrings();
            return lines;
        }

        juce::String setting (const juce::String& key)
        {
            return mcc.settingsStore.getSetting (key, {});
        }

        // The prefix comes first so that the wizard's settings file lands inside it.
        TestPrefix prefix;
        QuitRecorder quits;
        MyLookAndFeel lookAndFeel;
        juce::MemoryBlock zip;
        MainContentComponent mcc;
        int statusMark = 0;
    };

    inline juce::MemoryBlock bytes (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    inline void writeFile (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text)) << file.getFullPathName();
    }

    /** The read-only attribute as the file system holds it (root ignores it, so access() cannot tell). */
    inline bool isReadOnly (const juce::File& file)
    {
        struct stat info;
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
    }

    /** Every path below the folder, relative to it, sorted. */
    inline juce::StringArray listTree (const juce::File& folder)
    {
        juce::StringArray paths;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            paths.add (entry.getFile().getRelativePathFrom (folder));

        paths.sort (false);
        return paths;
    }

    //==============================================================================
    // Tests run as root, whom permission bits do not stop. Real refusals come from acting as "nobody".
    constexpr uid_t nobodyId = 65534;

    inline void chownTree (const juce::File& file, uid_t user)
    {
        ASSERT_EQ (lchown (file.getFullPathName().toRawUTF8(), user, user), 0) << file.getFullPathName();

        if (file.isDirectory() && ! file.isSymbolicLink())
            for (auto& child : file.findChildFiles (juce::File::findFilesAndDirectories, false))
                chownTree (child, user);
    }

    /** Acts as "nobody" for its lifetime; the real user stays root, so the way back is open. */
    class ScopedUnprivileged final
    {
    public:
        ScopedUnprivileged()
        {
            EXPECT_EQ (setegid (nobodyId), 0);
            EXPECT_EQ (seteuid (nobodyId), 0);
        }

        ~ScopedUnprivileged()
        {
            EXPECT_EQ (seteuid (0), 0);
            EXPECT_EQ (setegid (0), 0);
        }

        /** Does something as root in between, such as removing the cause of a failure. */
        static void asRoot (const std::function<void()>& action)
        {
            EXPECT_EQ (seteuid (0), 0);
            action();
            EXPECT_EQ (seteuid (nobodyId), 0);
        }

        JUCE_DECLARE_NON_COPYABLE (ScopedUnprivileged)
    };
}
