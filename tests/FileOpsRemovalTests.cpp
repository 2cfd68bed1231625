// Removing what lies at a target path: uninstallation, and the first step of every installation run.
#include "FileOpsTestSupport.h"

using namespace fileopstest;

namespace
{
    const juce::String questionTitle ("An error has occurred");

    void fillFolder (const juce::File& folder, int count, const juce::String& extension)
    {
        for (int i = 0; i < count; ++i)
            writeFile (folder.getChildFile ("sub" + juce::String (i % 3)).getChildFile ("file" + juce::String (i) + extension), "x");
    }

    /** A row with a fixed target name, for the names no product gives. */
    class FixedNameInstaller final : public MainContentComponent::PluginLocationInstaller
    {
    public:
        FixedNameInstaller (MainContentComponent* ownerToUse, juce::String name)
            : PluginLocationInstaller (ownerToUse), targetName (std::move (name))
        {
        }

        juce::String getFormatName() override { return "VST3"; }
        bool is64Bit() const override { return true; }
        juce::File getDefaultLocation() override { return {}; }
        juce::String getTargetName() override { return targetName; }

        juce::String targetName;
    };
}

TEST (Removal, ASingleFileIsRemovedWithItsStatusLines)
{
    Wizard wizard;
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto target = folder.getChildFile ("Brivance.vst3");
    writeFile (target, "old");
    auto& row = wizard.only ("VST3_64", folder);

    EXPECT_TRUE (row.uninstall());

    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (row.resultText, "finished");
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + target.getFullPathName(),
                                                              "Remove Single File: " + target.getFullPathName() }));

    // Nothing there any more: only the first line, and still a success.
    EXPECT_TRUE (row.removeExisting());
    EXPECT_EQ (wizard.takeStatusLines(), juce::StringArray ("Remove File: " + target.getFullPathName()));
}

TEST (Removal, AReadOnlyPackageFolderIsRemovedWithoutADialog)
{
    Wizard wizard;
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto package = folder.getChildFile ("Brivance.aaxplugin");
    writeFile (package.getChildFile ("Contents/x64/Brivance.aaxplugin"), "aax");
    auto& row = wizard.only ("AAX_64", folder);

    // As the installation leaves it, and as a user whom the attribute really stops.
    chownTree (folder, nobodyId);
    package.setReadOnly (true, false);
    ASSERT_TRUE (isReadOnly (package));

    ModalBoxDriver boxes;
    {
        ScopedUnprivileged nobody;
        EXPECT_TRUE (row.uninstall());
    }

    EXPECT_FALSE (package.exists());
    EXPECT_TRUE (boxes.getSeen().isEmpty());
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + package.getFullPathName(),
                                                              "Remove Folder: " + package.getFullPathName() }));
}

TEST (Removal, AFolderTargetOfAtMost150FilesIsRemovedAndOneMoreStopsTheRemoval)
{
    struct Case { juce::String keySuffix, targetName; int files; bool removed; };

    // A package, and a folder standing where a plug-in file belongs.
    for (auto c : { Case { "AAX_64", "Brivance.aaxplugin", 150, true }, Case { "AAX_64", "Brivance.aaxplugin", 151, false },
                    Case { "VST_64", "Brivance.dll", 151, false } })
    {
        SCOPED_TRACE (c.targetName + " " + juce::String (c.files));
        Wizard wizard;
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto target = folder.getChildFile (c.targetName);
        fillFolder (target, c.files, ".bin");
        auto& row = wizard.only (c.keySuffix, folder);

        ModalBoxDriver boxes;

        if (! c.removed)
            boxes.expect ("Internal Error", "OK");

        EXPECT_EQ (row.uninstall(), c.removed);
        boxes.verifyAllAnswered();

        if (c.removed)
        {
            EXPECT_FALSE (target.exists());
            EXPECT_EQ (row.resultText, "finished");
        }
        else
        {
            EXPECT_EQ (boxes.messagesOf ("Internal Error"),
                       juce::StringArray ("Please contact support: Error Number: 82468\n" + target.getFullPathName()));
            EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true).size(), c.files);
            EXPECT_EQ (row.resultText, "");
        }
    }
}

TEST (Removal, TheLibraryLimitCountsOnlyMatchingFiles)
{
    struct Case { int matching, others; bool removed; };

    for (auto c : { Case { 151, 0, false }, Case { 150, 151, true } })
    {
        SCOPED_TRACE (juce::String (c.matching) + " matching, " + juce::String (c.others) + " others");
        Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"));
        auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
        auto library = folder.getChildFile ("Library.Brivance");
        fillFolder (library, c.matching, ".vtl3");
        fillFolder (library.getChildFile ("other"), c.others, ".wav");
        auto& row = wizard.only ("ContentLibrary", folder);

        ModalBoxDriver boxes;

        if (! c.removed)
            boxes.expect ("Internal Error", "OK");

        EXPECT_EQ (row.uninstall(), c.removed);
        boxes.verifyAllAnswered();

        auto left = library.findChildFiles (juce::File::findFiles, true);

        if (c.removed)
        {
            EXPECT_EQ (left.size(), c.others);
        }
        else
        {
            EXPECT_EQ (boxes.messagesOf ("Internal Error"),
                       juce::StringArray ("Please contact support: Error Number: 57846\n" + library.getFullPathName()));
            EXPECT_EQ (left.size(), c.matching + c.others);
        }
    }
}

TEST (Removal, TheLibraryKeepsForeignFilesAndTheirFolder)
{
    Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"));
    auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
    auto library = folder.getChildFile ("Library.Brivance");

    writeFile (library.getChildFile ("Halls/Large Hall.vtl3"), "1");
    writeFile (library.getChildFile ("Halls/Old.VTL3_RELOCATED"), "2");
    writeFile (library.getChildFile ("Readme.TXT"), "3");
    writeFile (library.getChildFile ("Rooms/Small Room.vtl3"), "4");
    writeFile (library.getChildFile ("Mine/My Preset.preset"), "5");
    writeFile (library.getChildFile ("notes.txt.bak"), "6");
    library.setReadOnly (true, true);

    auto& row = wizard.only ("ContentLibrary", folder);
    ModalBoxDriver boxes;

    EXPECT_TRUE (row.uninstall());

    EXPECT_EQ (listTree (library), (juce::StringArray { "Halls", "Mine", "Mine/My Preset.preset", "Rooms", "notes.txt.bak" }));
    EXPECT_FALSE (isReadOnly (library));
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + library.getFullPathName(),
                                                              "Remove Folder: " + library.getFullPathName(),
                                                              "Delete/Replace Files" }));

    // Once only its own files are left, the folder goes with its empty sub-folders.
    library.getChildFile ("Mine/My Preset.preset").deleteFile();
    library.getChildFile ("notes.txt.bak").deleteFile();
    writeFile (library.getChildFile ("Plates/Plate.vtl3"), "7");

    EXPECT_TRUE (row.uninstall());

    EXPECT_FALSE (library.exists());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + library.getFullPathName(),
                                                              "Remove Folder: " + library.getFullPathName(),
                                                              "Delete/Replace Files",
                                                              "Delete Empty Folder " + library.getFullPathName() }));
}

TEST (Removal, AShortTargetNameOrARowThatIsOffTouchesNothing)
{
    struct Case { juce::String name; bool on; bool result; juce::String error; };

    for (auto c : { Case { "ab", true, false, "Please contact support: Error Number: 28654\nab" },
                    Case { "", true, false, "Please contact support: Error Number: 28654\n" },
                    Case { "abc", false, true, {} } })
    {
        SCOPED_TRACE ("\"" + c.name + "\"");
        Wizard wizard;
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        writeFile (folder.getChildFile ("ab"), "keep");
        writeFile (folder.getChildFile ("abc"), "keep");
        writeFile (folder.getChildFile ("stays.txt"), "keep");
        auto before = listTree (folder);

        FixedNameInstaller row (&wizard.mcc, c.name);
        row.folderChooser.setCurrentFile (folder, false, juce::dontSendNotification);
        row.enableToggle.setToggleState (c.on, juce::dontSendNotification);

        ModalBoxDriver boxes;

        if (c.error.isNotEmpty())
            boxes.expect ("Internal Error", "OK");

        EXPECT_EQ (row.uninstall(), c.result);
        boxes.verifyAllAnswered();

        EXPECT_EQ (boxes.messagesOf ("Internal Error"), c.error.isEmpty() ? juce::StringArray() : juce::StringArray (c.error));

        EXPECT_EQ (listTree (folder), before);
        EXPECT_TRUE (wizard.takeStatusLines().isEmpty());
        EXPECT_EQ (row.resultText, "");
    }
}

TEST (Removal, ALockedFileAsksRetryIgnoreOrCancel)
{
    struct Case { juce::String answer; bool result; bool fileLeft; };

    for (auto c : { Case { "Retry", true, false }, Case { "Ignore", true, true }, Case { "Cancel Installation", false, true } })
    {
        SCOPED_TRACE (c.answer);
        Wizard wizard;
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto target = folder.getChildFile ("Brivance.vst3");
        writeFile (target, "old");
        auto& row = wizard.only ("VST3_64", folder);

        // The folder stays root's, so "nobody" cannot delete the file in it until it is handed over.
        chownTree (target, nobodyId);

        ModalBoxDriver boxes;
        boxes.expect (questionTitle, c.answer, [&] (juce::AlertWindow&)
        {
            if (c.answer == "Retry")
                ScopedUnprivileged::asRoot ([&] { chownTree (folder, nobodyId); });
        });

        {
            ScopedUnprivileged nobody;
            EXPECT_EQ (row.uninstall(), c.result);
        }

        boxes.verifyAllAnswered();
        EXPECT_EQ (boxes.messagesOf (questionTitle),
                   juce::StringArray ("Please close all running applications. Could not remove/replace the file:\n"
                                      + target.getFullPathName()));
        EXPECT_EQ (target.exists(), c.fileLeft);
        EXPECT_EQ (row.resultText, c.result ? "finished" : "");
    }
}

TEST (Removal, AFolderThatCannotBeDeletedAsksRetryIgnoreOrCancel)
{
    struct Case { juce::StringArray answers; bool result; bool folderLeft; };

    for (auto c : { Case { { "Retry", "Retry" }, true, false }, Case { { "Retry", "Ignore" }, true, true },
                    Case { { "Cancel Installation" }, false, true } })
    {
        SCOPED_TRACE (c.answers.joinIntoString (", "));
        Wizard wizard;
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto package = folder.getChildFile ("Brivance.aaxplugin");
        writeFile (package.getChildFile ("Contents/x64/Brivance.aaxplugin"), "aax");
        auto& row = wizard.only ("AAX_64", folder);

        // "nobody" may empty the package but not take it out of root's folder.
        chownTree (package, nobodyId);

        ModalBoxDriver boxes;

        for (int i = 0; i < c.answers.size(); ++i)
        {
            auto fixesIt = (i == 1 && c.answers[i] == "Retry");
            boxes.expect (questionTitle, c.answers[i], [&folder, fixesIt] (juce::AlertWindow&)
            {
                if (fixesIt)
                    ScopedUnprivileged::asRoot ([&] { chownTree (folder, nobodyId); });
            });
        }

        {
            ScopedUnprivileged nobody;
            EXPECT_EQ (row.removeExisting(), c.result);
        }

        boxes.verifyAllAnswered();
        EXPECT_EQ (boxes.messagesOf (questionTitle).size(), c.answers.size());
        EXPECT_EQ (boxes.messagesOf (questionTitle)[0],
                   "Please close all running applications. Could not remove/replace the directory:\n" + package.getFullPathName());
        EXPECT_EQ (package.exists(), c.folderLeft);
    }
}
