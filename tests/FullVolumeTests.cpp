// A volume that fills up after the plan has found room on it: a real tmpfs at the library's folder, taken by
// another writer while the confirmation is open.
#include "FileOpsTestSupport.h"

#include "support/ProcessRunner.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace fileopstest;

namespace
{
    constexpr juce::int64 mebibyte = 1024 * 1024;
    constexpr int samples = 8;
    constexpr size_t sampleSize = 2 * mebibyte;

    // Room for the whole library and the plan's reserve, before the filler comes.
    constexpr juce::int64 volumeSize = 32 * mebibyte;

    // What the filler leaves: three samples, and half of the fourth.
    constexpr juce::int64 leftByFiller = 7 * mebibyte;

    const juce::String questionTitle ("An error has occurred");

    /** A tmpfs of its own at the folder, for as long as it lives. Tests run as root, who may mount. */
    class ScopedTmpfs final
    {
    public:
        ScopedTmpfs (const juce::File& folderToUse, juce::int64 bytes) : folder (folderToUse)
        {
            folder.createDirectory();
            auto options = "size=" + juce::String (bytes);
            mounted = mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;

            if (! mounted)
                ADD_FAILURE() << "cannot mount a tmpfs at " << folder.getFullPathName() << ": " << std::strerror (errno)
                              << " (the test needs root, who may mount)";
        }

        ~ScopedTmpfs()
        {
            if (mounted)
            {
                EXPECT_EQ (umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH), 0) << std::strerror (errno);
            }
        }

        const juce::File folder;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedTmpfs)
    };

    /** Takes all but the given bytes of the volume with one file. */
    void fillVolume (const juce::File& filler, juce::int64 bytesToLeave)
    {
        auto toWrite = filler.getBytesFreeOnVolume() - bytesToLeave;
        ASSERT_GT (toWrite, 0);
        juce::FileOutputStream out (filler);
        ASSERT_TRUE (out.openedOk());
        juce::HeapBlock<char> block (mebibyte, true);

        for (; toWrite > 0; toWrite -= mebibyte)
            ASSERT_TRUE (out.write (block, (size_t) juce::jmin (toWrite, mebibyte)));

        out.flush();
        ASSERT_TRUE (out.getStatus().wasOk());
    }

    /** The library row's wizard, scanned, with the library's folder on a small volume of its own and every
        other row off. */
    struct LibraryOnSmallVolume
    {
        LibraryOnSmallVolume()
            : wizard ("", &lookAndFeel, ZipFixture::toChunks (zip))
        {
            wizard.handleCommandMessage (1);

            for (auto* installer : wizard.installers)
                installer->enableToggle.setToggleState (installer == &row(), juce::dontSendNotification);
        }

        MainContentComponent::PluginLocationInstaller& row()
        {
            for (auto* installer : wizard.installers)
                if (installer->getLocationKeySuffix() == "ContentLibrary")
                    return *installer;

            ADD_FAILURE() << "no library row";
            return *wizard.installers.getFirst();
        }

        juce::File library() { return volume.folder.getChildFile (row().getTargetName()); }
        juce::File sample (int i) { return library().getChildFile ("Multi Samples/Piano " + juce::String (i) + ".wav"); }
        juce::File filler() const { return volume.folder.getChildFile ("filler.bin"); }

        /** Every path on the volume apart from the filler. */
        juce::StringArray onVolume() const
        {
            auto paths = listTree (volume.folder);
            paths.removeString (filler().getFileName());
            return paths;
        }

        bool isWhole (int i)
        {
            auto file = sample (i);
            return file.existsAsFile() && file.getSize() == (juce::int64) sampleSize;
        }

        TestPrefix prefix;
        ScopedTmpfs volume { prefix.programData().getChildFile ("Vantrel/Brivance"), volumeSize };
        QuitRecorder quit;
        MyLookAndFeel lookAndFeel;
        juce::MemoryBlock zip { makeSampleLibraryProduct (samples, sampleSize).build() };
        MainContentComponent wizard;
    };
}

// The write that finds the volume full is asked about as a single file's write is, naming the file, with no
// temporary file left on the volume: Retry (once there is room) writes it and goes on with the library;
// Ignore leaves that one sample out and goes on; Cancel Installation ends the run as cancelled.
TEST (FullVolume, AWriteThatFindsTheVolumeFullAsksRetryIgnoreOrCancel)
{
    struct Case { const char* answer; const char* end; bool makesRoom; std::vector<int> whole; };

    const Case cases[] = { { "Retry", "Installation has finished!", true, { 0, 1, 2, 3, 4, 5, 6, 7 } },
                           { "Ignore", "Installation has finished!", true, { 0, 1, 2, 4, 5, 6, 7 } },
                           { "Cancel Installation", "Installation canceled!", false, { 0, 1, 2 } } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        LibraryOnSmallVolume w;
        ASSERT_TRUE (w.volume.mounted);
        ASSERT_EQ (w.row().getChosenFolder(), w.volume.folder);
        const juce::StringArray beforeTheWrite { "Library.Brivance", "Library.Brivance/Multi Samples",
                                                 "Library.Brivance/Multi Samples/Piano 0.wav",
                                                 "Library.Brivance/Multi Samples/Piano 1.wav",
                                                 "Library.Brivance/Multi Samples/Piano 2.wav" };

        ModalBoxDriver boxes;
        boxes.expect ("Please confirm the installation settings:", "Install Now!",
                      [&] (juce::AlertWindow&) { fillVolume (w.filler(), leftByFiller); })
             .expect (questionTitle, c.answer, [&] (juce::AlertWindow&)
                      {
                          // Nothing half-written, and no temporary file holds the space.
                          EXPECT_EQ (w.onVolume(), beforeTheWrite);

                          if (c.makesRoom)
                          {
                              EXPECT_TRUE (w.filler().deleteFile());
                          }
                      })
             .expect (c.end, "OK");

        w.wizard.buttonClicked (&w.wizard.installButton);
        boxes.verifyAllAnswered();

        EXPECT_EQ (boxes.messagesOf (questionTitle),
                   juce::StringArray ("Please close all running applications. Could not create the file:\n"
                                      + w.sample (3).getFullPathName()));
        EXPECT_TRUE (boxes.messagesOf ("Error").isEmpty());

        // Whole samples and their two folders, nothing else.
        for (int i = 0; i < samples; ++i)
            EXPECT_EQ (w.isWhole (i), std::find (c.whole.begin(), c.whole.end(), i) != c.whole.end()) << "Piano " << i;

        EXPECT_EQ (w.onVolume().size(), 2 + (int) c.whole.size()) << w.onVolume().joinIntoString (", ");
        EXPECT_EQ (w.row().resultText, juce::String (c.end) == "Installation has finished!" ? "finished" : "");
        EXPECT_EQ (w.quit.exitCode(), 0);
    }
}

// The same through the real program: its own boxes, answered from outside as a user answers them (Return
// presses the first button, Retry; Escape the last, Cancel Installation), and its exit.
TEST (FullVolume, TheRealInstallerAsksWhenItsLibraryFindsTheVolumeFullAndRetriesOrCancels)
{
    // "Install Now!": the lower right of the 800 x 600 window.
    constexpr int lowerRightX = 405 + 385 / 2, lowerRightY = 510 + 80 / 2;

    // The library of "with-library": a 64 KiB preset, then a text of 23 KB.
    constexpr juce::int64 presetSize = 65536;

    struct Case { const char* key; const char* end; bool written; };

    for (auto c : { Case { "Return", "Installation has finished!", true }, Case { "Escape", "Installation canceled!", false } })
    {
        SCOPED_TRACE (c.key);
        TestPrefix prefix;
        ScopedTmpfs volume (prefix.programData().getChildFile ("Vantrel/Brivance"), 11 * mebibyte);
        ASSERT_TRUE (volume.mounted);
        auto library = volume.folder.getChildFile ("Library.Brivance");
        auto filler = volume.folder.getChildFile ("filler.bin");

        InstallerProcess installer (fixtureInstaller ("with-library"), prefix);
        auto window = installer.agreeAndWaitForMainPage();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

        auto confirmation = installer.clickAndWaitForWindow (window, lowerRightX, lowerRightY,
                                                             "Please confirm the installation settings:");
        ASSERT_TRUE (confirmation.isNotEmpty()) << installer.getOutput();
        fillVolume (filler, presetSize / 2);
        ASSERT_TRUE (answerBox (confirmation, "Return"));

        auto question = installer.waitForWindow (questionTitle, 60000);
        ASSERT_TRUE (question.isNotEmpty()) << "no question came\n" << installer.getOutput();
        EXPECT_EQ (listTree (volume.folder), (juce::StringArray { "Library.Brivance", "Library.Brivance/Halls", "filler.bin" }))
            << "nothing half-written, and no temporary file holds the space";

        if (c.written)
        {
            EXPECT_TRUE (filler.deleteFile());
        }

        ASSERT_TRUE (answerBox (question, c.key));
        ASSERT_TRUE (installer.answer (c.end, "Return", 60000)) << installer.getOutput();
        ASSERT_TRUE (installer.waitForExit (30000)) << installer.getOutput();
        EXPECT_EQ (installer.exitCode, 0u);

        if (c.written)
        {
            EXPECT_EQ (library.getChildFile ("Halls/Large Hall.vtl3").getSize(), presetSize);
            EXPECT_TRUE (library.getChildFile ("Readme.txt").existsAsFile());
        }
        else
        {
            EXPECT_EQ (listTree (volume.folder), (juce::StringArray { "Library.Brivance", "Library.Brivance/Halls", "filler.bin" }));
        }
    }
}
