// One row's installation run: its folder, the removal of the old target, the new target and the settings.
#include "FileOpsTestSupport.h"

#include "fileops/ArchiveExtraction.h"
#include "fileops/FileOpsCommon.h"
#include "fileops/UnchangedFiles.h"

#include <zlib.h>

using namespace fileopstest;

namespace
{
    // Both the folder question and the write question carry this title, so the tests queue their
    // answers under one title and tell the two apart by the message text.
    const juce::String questionTitle ("An error has occurred");

    // Ends in a line break because the system's error text follows it. The tests therefore match
    // it as a prefix and check that the full message is longer.
    juce::String directoryMessage (const juce::File& folder)
    {
        return "Please close all running applications. Could not create the directory:\n" + folder.getFullPathName() + "\n";
    }

    // Unlike the folder message this one has no system text after it, so the tests compare it as a
    // whole.
    juce::String fileMessage (const juce::File& target)
    {
        return "Please close all running applications. Could not create the file:\n" + target.getFullPathName();
    }

    // A finished row stores its folder under two keys, one with the product name and one without.
    // The value is the chosen folder, not the plug-in's path inside it.
    void expectLocationStored (Wizard& wizard, const juce::String& suffix, const juce::File& folder)
    {
        EXPECT_EQ (wizard.setting ("InstallLocation_" + wizard.mcc.productName + "_" + suffix), folder.getFullPathName());
        EXPECT_EQ (wizard.setting ("InstallLocation_" + suffix), folder.getFullPathName());
    }

    // Counterpart for runs that were off, refused or cancelled: both keys must read back as an
    // empty string.
    void expectNoLocationStored (Wizard& wizard, const juce::String& suffix)
    {
        EXPECT_EQ (wizard.setting ("InstallLocation_" + wizard.mcc.productName + "_" + suffix), "");
        EXPECT_EQ (wizard.setting ("InstallLocation_" + suffix), "");
    }

    // Long enough for the plug-in's own name, too long for the temporary file written beside it and
    // for the package folder's name: a real write failure that root cannot get round.
    const juce::String longName = juce::String::repeatedString ("L", 246);
}

// One wizard runs three rows, each meeting a different state on disk: no folder at all, a plug-in
// file in place, and a package folder in place. The status lines show which branch the removal
// took.
TEST (Installation, StatusLinesOfARunIntoAMissingFolderOverAFileAndOverAPackage)
{
    Wizard wizard;
    auto common = wizard.prefix.programFiles().getChildFile ("Common Files");
    auto vst3Folder = common.getChildFile ("VST3/Vantrel");
    auto vst3 = vst3Folder.getChildFile ("Brivance.vst3");
    auto dllFolder = wizard.prefix.programFiles().getChildFile ("VSTPlugins");
    auto dll = dllFolder.getChildFile ("Brivance.dll");
    auto aaxFolder = common.getChildFile ("Avid/Audio/Plug-Ins");
    auto aax = aaxFolder.getChildFile ("Brivance.aaxplugin");

    // The VST3 folder is deliberately not prepared, so that its row has a path to create. The
    // other two folders come into being with these old targets.
    writeFile (dll, "old plug-in");
    writeFile (aax.getChildFile ("Contents/x64/Old.aaxplugin"), "old package");

    wizard.use ("VST3_64", vst3Folder);
    wizard.use ("VST_64", dllFolder);
    wizard.use ("AAX_64", aaxFolder);
    ModalBoxDriver boxes;

    EXPECT_TRUE (wizard.row ("VST3_64").install());
    // "Remove File" is reported even though nothing was there to remove. A second removal line,
    // "Remove Single File" or "Remove Folder", follows just when something was found, as the next
    // two rows show. Each list holds one row's lines, so the lines must be taken after every run.
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Create Path: " + vst3Folder.getFullPathName(),
                                                              "Remove File: " + vst3.getFullPathName(),
                                                              "Create File: " + vst3.getFullPathName() }));

    EXPECT_TRUE (wizard.row ("VST_64").install());
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + dll.getFullPathName(),
                                                              "Remove Single File: " + dll.getFullPathName(),
                                                              "Create File: " + dll.getFullPathName() }));

    EXPECT_TRUE (wizard.row ("AAX_64").install());
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + aax.getFullPathName(),
                                                              "Remove Folder: " + aax.getFullPathName(),
                                                              "Create File: " + aax.getFullPathName() }));

    EXPECT_EQ (vst3.loadFileAsString(), "vst3 64 of Brivance");
    EXPECT_EQ (dll.loadFileAsString(), "vst2 64 of Brivance");
    // The old binary is gone although the new package has no file of that name: the plug-in
    // package is replaced as a whole, unlike the library in the next test.
    EXPECT_EQ (listTree (aax), (juce::StringArray { "Contents", "Contents/x64", "Contents/x64/Brivance.aaxplugin" }));
    EXPECT_EQ (aax.getChildFile ("Contents/x64/Brivance.aaxplugin").loadFileAsString(), "aax of Brivance");

    // Only the package folder itself becomes read-only.
    EXPECT_TRUE (isReadOnly (aax));
    EXPECT_FALSE (isReadOnly (aax.getChildFile ("Contents")));
    EXPECT_FALSE (isReadOnly (vst3));

    // std::pair deduces const char* for the literals, whatever their length, so the three pairs
    // share one type and can form an initializer list.
    for (auto [suffix, folder] : { std::pair { "VST3_64", vst3Folder }, std::pair { "VST_64", dllFolder }, std::pair { "AAX_64", aaxFolder } })
    {
        SCOPED_TRACE (suffix);
        expectLocationStored (wizard, suffix, folder);
        EXPECT_EQ (wizard.row (suffix).resultText, "finished");
    }

    // No temporary file is left beside a written plug-in.
    EXPECT_EQ (listTree (dllFolder), juce::StringArray ("Brivance.dll"));
    // The driver was given no expected boxes, so a clean run over old targets must not ask or
    // report anything.
    EXPECT_TRUE (boxes.getSeen().isEmpty());
}

// Installing over an existing library drops the old hall, which the zip does not contain, yet
// leaves the preset in the folder "Mine" alone. The test covers both sides, as removing too much
// would cost the user files.
TEST (Installation, TheLibraryIsAPackageThatKeepsForeignFiles)
{
    Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Halls/")
                                        .addText ("ContentLibrary/Halls/Large Hall.vtl3", "new hall"));
    auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
    auto library = folder.getChildFile ("Library.Brivance");
    writeFile (library.getChildFile ("Halls/Old Hall.vtl3"), "old hall");
    writeFile (library.getChildFile ("Mine/My Preset.preset"), "mine");

    auto& row = wizard.only ("ContentLibrary", folder);
    ModalBoxDriver boxes;

    EXPECT_TRUE (row.install());

    EXPECT_EQ (listTree (library), (juce::StringArray { "Halls", "Halls/Large Hall.vtl3", "Mine", "Mine/My Preset.preset" }));
    // The library folder gets the same read-only mark as a plug-in package, even with foreign
    // files inside.
    EXPECT_TRUE (isReadOnly (library));
    expectLocationStored (wizard, "ContentLibrary", folder);
}

// Two ways to write nothing with opposite results: a row that is off counts as success, while a
// target name that is too short stops with an internal error and returns false.
TEST (Installation, ARowThatIsOffOrHasAShortTargetNameWritesNothing)
{
    Wizard wizard;
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");

    // The toggle is changed without notification, so the row's state alone decides and no listener
    // reacts to the change.
    wizard.only ("VST3_64", folder).enableToggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (wizard.row ("VST3_64").install());

    // A row whose target name is just two characters long. The name is what would be removed and
    // written inside the chosen folder, so the installer refuses it before touching the disk.
    struct ShortName final : public MainContentComponent::PluginLocationInstaller
    {
        using PluginLocationInstaller::PluginLocationInstaller;
        juce::String getFormatName() override { return "VST"; }
        bool is64Bit() const override { return true; }
        juce::File getDefaultLocation() override { return {}; }
        juce::String getTargetName() override { return "ab"; }
    };

    ShortName row (&wizard.mcc);
    // This row is built by hand and is not one the wizard hands out, so its folder has to be set
    // directly on the chooser.
    row.folderChooser.setCurrentFile (folder, false, juce::dontSendNotification);

    ModalBoxDriver boxes;
    boxes.expect ("Internal Error", "OK");

    EXPECT_FALSE (row.install());

    boxes.verifyAllAnswered();
    EXPECT_EQ (boxes.messagesOf ("Internal Error"), juce::StringArray ("Please contact support: Error Number: 954256\nab"));
    // No folder and no status line: the name is checked before the path is created and before the
    // removal is announced.
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (wizard.takeStatusLines().isEmpty());
    expectNoLocationStored (wizard, "VST3_64");
    expectNoLocationStored (wizard, "VST_64");
}

// Runs the same blocked folder once per answer. Retry and Ignore both let the run finish and store
// the location; Cancel ends it with false and stores nothing.
TEST (Installation, AFolderThatCannotBeCreatedAsksRetryIgnoreOrCancel)
{
    struct Case { juce::String answer; bool result; };

    for (auto c : { Case { "Retry", true }, Case { "Ignore", true }, Case { "Cancel Installation", false } })
    {
        SCOPED_TRACE (c.answer);
        Wizard wizard;

        // A file stands where a parent folder must go.
        auto blocker = wizard.prefix.driveC.getChildFile ("Plugins");
        // A folder cannot be created below a plain file, whatever rights the process has, so the
        // failure is the same for every user.
        writeFile (blocker, "in the way");
        auto folder = blocker.getChildFile ("VST3");
        auto target = folder.getChildFile ("Brivance.vst3");
        auto& row = wizard.only ("VST3_64", folder);

        ModalBoxDriver boxes;
        // The callback clears the way while the question is still open. The retry that follows the
        // answer then finds the path free; with the blocker still there it would ask again and
        // find no queued answer.
        boxes.expect (questionTitle, c.answer, [&] (juce::AlertWindow&)
        {
            if (c.answer == "Retry")
                blocker.deleteFile();
        });

        // After Ignore the write fails in turn, with its own question.
        if (c.answer == "Ignore")
            boxes.expect (questionTitle, "Ignore");

        // Ignoring both questions still gives true, so the caller goes on as if the row had been
        // installed.
        EXPECT_EQ (row.install(), c.result);
        boxes.verifyAllAnswered();

        auto messages = boxes.messagesOf (questionTitle);
        ASSERT_FALSE (messages.isEmpty());
        EXPECT_TRUE (messages[0].startsWith (directoryMessage (folder))) << messages[0];
        // The prefix check alone would pass without the system's reason; the length check makes
        // sure that something follows it.
        EXPECT_GT (messages[0].length(), directoryMessage (folder).length()) << "the system's error text is missing";

        if (c.answer == "Retry")
        {
            EXPECT_EQ (target.loadFileAsString(), "vst3 64 of Brivance");
            expectLocationStored (wizard, "VST3_64", folder);
        }
        else if (c.answer == "Ignore")
        {
            // StringArray gives an empty string for an index out of range, so a missing second
            // question fails this comparison instead of crashing the test.
            EXPECT_EQ (messages[1], fileMessage (target));
            EXPECT_EQ (blocker.loadFileAsString(), "in the way");
            // The location is stored and the row reads "finished" although no plug-in was written:
            // an ignored failure does not count as a failed run.
            expectLocationStored (wizard, "VST3_64", folder);
            EXPECT_EQ (row.resultText, "finished");
        }
        else
        {
            EXPECT_EQ (messages.size(), 1);
            EXPECT_EQ (blocker.loadFileAsString(), "in the way");
            expectNoLocationStored (wizard, "VST3_64");
            EXPECT_EQ (row.resultText, "");
        }
    }
}

// The old plug-in is removed before the new one is written, and neither Ignore nor Cancel brings
// it back. The answers differ in the result, the stored location and the result text.
TEST (Installation, AFailedWriteIsRetriedThenIgnoredOrCancelledKeepingWhatWasDone)
{
    struct Case { juce::StringArray answers; bool result; };

    // Two retries in a row show that the question returns after every failed attempt, until
    // another answer is given.
    for (auto c : { Case { { "Retry", "Retry", "Ignore" }, true }, Case { { "Cancel Installation" }, false } })
    {
        SCOPED_TRACE (c.answers.joinIntoString (", "));
        // With ".vst3" the plug-in's name has 246 + 5 = 251 characters, which fits the usual limit
        // of 255. The temporary name adds 14 more, a dot in front and a dot, eight digits and
        // ".tmp" behind, and so reaches 265.
        Wizard wizard (ZipFixture::product (longName));
        auto folder = wizard.prefix.driveC.getChildFile ("New/Plugins");
        auto target = folder.getChildFile (longName + ".vst3");
        auto& row = wizard.only ("VST3_64", folder);

        // A first run leaves the folder behind and an old plug-in that the second run removes.
        {
            // The inner block ends this driver's life before the second run sets up its own, so
            // the two sets of expected boxes do not mix.
            ModalBoxDriver boxes;
            boxes.expect (questionTitle, "Cancel Installation");
            EXPECT_FALSE (row.install());
        }
        ASSERT_TRUE (folder.isDirectory());
        ASSERT_TRUE (target.appendText ("old plug-in")); // in place: the way through a temporary file is too long
        ASSERT_TRUE (target.existsAsFile());
        // Discards the first run's lines, among them the creation of the folder, so that the
        // comparison below sees the second run alone.
        wizard.takeStatusLines();

        ModalBoxDriver boxes;

        for (auto& answer : c.answers)
            boxes.expect (questionTitle, answer);

        EXPECT_EQ (row.install(), c.result);
        boxes.verifyAllAnswered();

        for (auto& message : boxes.messagesOf (questionTitle))
            EXPECT_EQ (message, fileMessage (target));

        // There is no "Create Path" as the folder exists by now, and "Create File" appears once
        // however many attempts were made: retries repeat the write, not the status line.
        EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + target.getFullPathName(),
                                                                  "Remove Single File: " + target.getFullPathName(),
                                                                  "Create File: " + target.getFullPathName() }));
        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (folder.isDirectory());
        // Neither the old plug-in nor a part of a temporary file may remain after the failed
        // attempts.
        EXPECT_TRUE (listTree (folder).isEmpty());

        if (c.result)
        {
            expectLocationStored (wizard, "VST3_64", folder);
            EXPECT_EQ (row.resultText, "finished");
        }
        else
        {
            expectNoLocationStored (wizard, "VST3_64");
            EXPECT_EQ (row.resultText, "");
        }
    }
}

// After Ignore on the package folder every folder of it is still tried, and each failure is asked about on
// its own; a file whose folder is not there cannot be written by any retry: the plain box, and the row is
// not done.
TEST (Installation, APackageFolderThatCannotBeCreatedAsksForItAndForEachOfItsFolders)
{
    Wizard wizard (ZipFixture::product (longName));
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    folder.createDirectory();
    auto package = folder.getChildFile (longName + ".aaxplugin");
    auto contents = package.getChildFile ("Contents");
    auto& row = wizard.only ("AAX_64", folder);

    ModalBoxDriver boxes;
    boxes.expect (questionTitle, "Retry").expect (questionTitle, "Ignore")
         .expect (questionTitle, "Retry").expect (questionTitle, "Ignore")
         .expect (questionTitle, "Ignore")
         .expect ("Error", "OK");

    EXPECT_FALSE (row.install());
    boxes.verifyAllAnswered();

    auto questions = boxes.messagesOf (questionTitle);
    ASSERT_EQ (questions.size(), 5);
    EXPECT_TRUE (questions[0].startsWith (directoryMessage (package))) << questions[0];
    EXPECT_EQ (questions[1], questions[0]);
    EXPECT_TRUE (questions[2].startsWith (directoryMessage (contents))) << questions[2];
    EXPECT_GT (questions[2].length(), directoryMessage (contents).length()) << "with the system's text";
    EXPECT_EQ (questions[3], questions[2]);
    EXPECT_TRUE (questions[4].startsWith (directoryMessage (contents.getChildFile ("x64")))) << questions[4];
    EXPECT_EQ (boxes.messagesOf ("Error"),
               juce::StringArray ("Could not create:\n" + package.getFullPathName() + "\nCould not create:\n"
                                  + contents.getChildFile ("x64/" + longName + ".aaxplugin").getFullPathName()));

    EXPECT_TRUE (listTree (folder).isEmpty());
    expectNoLocationStored (wizard, "AAX_64");
    EXPECT_EQ (row.resultText, "");
}

// A plug-in that the zip lacks is reported but does not stop the installation, in contrast to the
// internal error about a short target name, which returns false.
TEST (Installation, AMissingPluginEntryIsAnInternalErrorAndTheRunGoesOn)
{
    Wizard wizard (ZipFixture::product().remove ("VST3 64bit/Brivance.vst3"));
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto& row = wizard.only ("VST3_64", folder);

    ModalBoxDriver boxes;
    boxes.expect ("Internal Error", "OK");

    EXPECT_TRUE (row.install());
    boxes.verifyAllAnswered();

    // The message names the target on disk, not the entry that was looked for in the zip.
    EXPECT_EQ (boxes.messagesOf ("Internal Error"),
               juce::StringArray ("Please contact support: Error Number: 42568\n" + folder.getChildFile ("Brivance.vst3").getFullPathName()));
    // The folder exists, so it was created before the missing entry was noticed.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (folder.getChildFile ("Brivance.vst3").exists());
    expectLocationStored (wizard, "VST3_64", folder);
    EXPECT_EQ (row.resultText, "finished");
}

// A package entry that stands where the package puts a folder: no retry can mend that, so there is no
// question, and the package is left incomplete: the row is not done and the run stops.
TEST (Installation, AFailedExtractionShowsThePlainErrorAndTheRowIsNotFinished)
{
    // A file entry where the package's Contents folder must go.
    auto fixture = ZipFixture::product();
    fixture.remove ("AAX/Brivance.aaxplugin/Contents/")
           .remove ("AAX/Brivance.aaxplugin/Contents/x64/")
           .remove ("AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin")
           .addText ("AAX/Brivance.aaxplugin/Contents", "not a folder")
           .addFolder ("AAX/Brivance.aaxplugin/Contents/")
           .addText ("AAX/Brivance.aaxplugin/Later.txt", "never written");
    Wizard wizard (fixture);
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto package = folder.getChildFile ("Brivance.aaxplugin");
    auto& row = wizard.only ("AAX_64", folder);

    ModalBoxDriver boxes;
    boxes.expect ("Error", "OK");

    EXPECT_FALSE (row.install());
    boxes.verifyAllAnswered();

    auto prefixOfMessage = "Could not create:\n" + package.getFullPathName() + "\n" + package.getChildFile ("Contents").getFullPathName() + "\n";
    ASSERT_EQ (boxes.messagesOf ("Error").size(), 1);
    EXPECT_TRUE (boxes.messagesOf ("Error")[0].startsWith (prefixOfMessage)) << boxes.messagesOf ("Error")[0];
    EXPECT_GT (boxes.messagesOf ("Error")[0].length(), prefixOfMessage.length());
    EXPECT_TRUE (boxes.messagesOf (questionTitle).isEmpty());

    EXPECT_EQ (listTree (package), juce::StringArray ("Contents"));
    EXPECT_FALSE (isReadOnly (package)) << "only a whole package is marked as installed";
    expectNoLocationStored (wizard, "AAX_64");
    EXPECT_EQ (row.resultText, "");
}

// Writing an empty plug-in means deleting the target: no empty file is left in its place.
TEST (Installation, AnEmptyPluginEntryLeavesNoFile)
{
    // The entry is taken out and added again under the same name without content, which makes it
    // present but empty. Leaving it out would lead to the internal error tested above.
    Wizard wizard (ZipFixture::product().remove ("VST3 64bit/Brivance.vst3").addText ("VST3 64bit/Brivance.vst3", {}, 0));
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto target = folder.getChildFile ("Brivance.vst3");
    writeFile (target, "old plug-in");
    auto& row = wizard.only ("VST3_64", folder);

    ModalBoxDriver boxes;
    EXPECT_TRUE (row.install());
    boxes.verifyAllAnswered();

    EXPECT_TRUE (boxes.getSeen().isEmpty());
    // The old plug-in is gone and no empty file replaces it, and since no box was shown, this
    // counts as a normal run.
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (row.resultText, "finished");
    expectLocationStored (wizard, "VST3_64", folder);
}

//==============================================================================
// A write cut off by a crash, the Task Manager or a power cut leaves its temporary file behind. Its name
// ends in an extension no host loads, and the next run of the row deletes it, and that of earlier installers,
// which carried the plug-in's own extension; no file of anyone else goes with them.
TEST (Installation, LeftoversOfCutOffWritesHaveNoPluginExtensionAndTheNextRunRemovesThem)
{
    auto temporary = fileops::getTemporaryFileFor (juce::File ("/plugins/Brivance.dll"));
    auto name = temporary.getFileName();
    EXPECT_EQ (temporary.getParentDirectory(), juce::File ("/plugins"));
    // The length is that of the target plus 14: a dot, the 12 characters of "Brivance.dll", a dot,
    // eight digits and ".tmp" give 1 + 12 + 1 + 8 + 4 = 26.
    EXPECT_TRUE (name.startsWith (".Brivance.dll.") && name.endsWith (".tmp") && name.length() == 26) << name;
    // The reverse step, which the cleanup depends on: a leftover belongs to a row if its name
    // leads back to a target of that row.
    EXPECT_EQ (fileops::getTargetOfTemporaryName (name), "Brivance.dll");

    struct Case { const char* name; bool removed; };

    // Two shapes count as leftovers, both with a leading dot. The current one needs exactly eight
    // lowercase hex digits before ".tmp"; the earlier one takes a hex number of varying length
    // between "_temp" and the extension, so "1f" passes while "xyz" and no digits at all do not.
    const Case cases[] = { { ".Brivance.dll.0badf00d.tmp", true },     // ours
                           { ".Brivance_tempca96be3c.dll", true },     // an earlier installer's
                           { ".Brivance_temp1f.dll", true },
                           { ".Brivance.dll.0BADF00D.tmp", false },    // not as we write them
                           { ".Brivance.dll.0badf00.tmp", false },
                           { ".Brivance.dll.0badf00dd.tmp", false },
                           { ".Brivance.dll..0badf00d.tmp", false },
                           { "Brivance.dll.0badf00d.tmp", false },
                           { ".Brivance_tempca96be3c.dll.bak", false },
                           { ".Brivance_tempxyz.dll", false },
                           { ".Brivance_temp.dll", false },
                           { "Brivance_tempca96be3c.dll", false },
                           { ".Brivance.dll.backup", false },           // the user's
                           { ".Brivance.vst3.0badf00d.tmp", false },    // another row's, removed by that row
                           { ".Brivanc.dll.0badf00d.tmp", false },      // another product's
                           { ".Other_tempca96be3c.dll", false } };

    // Both directions must clean up, as a user may remove the plug-in right after a write was cut
    // off.
    for (auto installing : { true, false })
    {
        SCOPED_TRACE (installing ? "install" : "uninstall");
        Wizard wizard;
        auto folder = wizard.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel");
        auto target = folder.getChildFile ("Brivance.dll");
        juce::StringArray kept, removedLines;

        for (auto& c : cases)
        {
            writeFile (folder.getChildFile (c.name), "half a plug-in");

            if (c.removed)
                removedLines.add ("Remove Leftover: " + folder.getChildFile (c.name).getFullPathName());
            else
                kept.add (c.name);
        }

        // Its name fits the current pattern fully, so that being a folder is the one thing that
        // saves it.
        ASSERT_TRUE (folder.getChildFile (".Brivance.dll.00000000.tmp").createDirectory().wasOk());
        kept.add (".Brivance.dll.00000000.tmp"); // a folder is no leftover

        auto& row = wizard.only ("VST_64", folder);
        ModalBoxDriver boxes;

        EXPECT_TRUE (installing ? row.install() : row.uninstall());
        EXPECT_TRUE (boxes.getSeen().isEmpty());

        // The leftovers are removed in the order the folder lists them.
        auto status = wizard.takeStatusLines();
        // One "Remove File" line for the target, three leftovers, and "Create File" when
        // installing: five lines or four. The size is asserted because the next line reads the
        // leftovers by position.
        ASSERT_EQ (status.size(), 1 + removedLines.size() + (installing ? 1 : 0)) << status.joinIntoString ("\n");
        juce::StringArray leftoverLines (status.begin() + 1, removedLines.size());
        // The order in which a folder lists its files is up to the file system, so both sides are
        // sorted before they are compared.
        leftoverLines.sort (false);
        removedLines.sort (false);
        EXPECT_EQ (status[0], "Remove File: " + target.getFullPathName());
        EXPECT_EQ (leftoverLines, removedLines);

        if (installing)
            kept.add ("Brivance.dll");

        kept.sort (false);
        EXPECT_EQ (listTree (folder), kept);
    }
}

// Below a package folder the leftovers are those of the package's own entries; the library keeps the user's
// files, and its folder goes once nothing else is left in it.
TEST (Installation, LeftoversInsideTheLibraryGoWithItsRemovalAndTheUsersFilesStay)
{
    // The library's entries decide which leftovers are its own: "Large Hall.vtl3" inside "Halls"
    // and "Readme.txt" at the top.
    Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Halls/")
                                        .addText ("ContentLibrary/Halls/Large Hall.vtl3", "hall")
                                        .addText ("ContentLibrary/Readme.txt", "read me"));
    auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
    auto library = folder.getChildFile ("Library.Brivance");
    writeFile (library.getChildFile ("Halls/.Large Hall.vtl3.0badf00d.tmp"), "half a hall");
    writeFile (library.getChildFile (".Readme.txt.12345678.tmp"), "half a text");
    writeFile (library.getChildFile ("Mine/.My Preset.preset.0badf00d.tmp"), "the user's, named like ours");
    // The name matches an entry, but one from the folder above. A leftover is recognised by its
    // folder as well as its name, so this one must stay.
    writeFile (library.getChildFile ("Halls/.Readme.txt.0badf00d.tmp"), "no such entry in that folder");

    auto& row = wizard.only ("ContentLibrary", folder);
    ModalBoxDriver boxes;

    EXPECT_TRUE (row.uninstall());
    // "Halls" comes from the zip but survives as it still holds a foreign file; a folder is
    // removed once it is empty.
    EXPECT_EQ (listTree (library), (juce::StringArray { "Halls", "Halls/.Readme.txt.0badf00d.tmp", "Mine",
                                                        "Mine/.My Preset.preset.0badf00d.tmp" }));

    // The second round takes the foreign files away and puts one leftover back. The library can
    // then go only if leftovers are deleted before its folders are tested for being empty.
    library.getChildFile ("Mine").deleteRecursively();
    library.getChildFile ("Halls/.Readme.txt.0badf00d.tmp").deleteFile();
    writeFile (library.getChildFile ("Halls/.Large Hall.vtl3.0badf00d.tmp"), "half a hall");

    EXPECT_TRUE (row.uninstall());
    EXPECT_FALSE (library.exists()) << "nothing but a leftover was left";
    EXPECT_TRUE (boxes.getSeen().isEmpty());
}

// A long row moves the bar through its own share as its bytes are written, not only when the next row starts.
// A second entry of a name is never written, so it takes no share of the bar.
TEST (Installation, TheProgressBarRisesWithinALongRowByTheBytesWritten)
{
    for (auto duplicates : { false, true })
    {
        SCOPED_TRACE (duplicates ? "every sample twice in the payload" : "each sample once");
        auto zip = ZipFixture::product().addFolder ("ContentLibrary/");

        for (int copy = 0; copy < (duplicates ? 2 : 1); ++copy)
            for (int i = 0; i < 8; ++i)
                zip.addFile ("ContentLibrary/Sample " + juce::String (i) + ".wav", incompressibleBytes (256 * 1024, i), 0);

        Wizard wizard (zip);
        wizard.mcc.handleCommandMessage (1);
        auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
        auto& library = wizard.only ("ContentLibrary", folder);
        auto index = (float) wizard.mcc.installers.indexOf (&library);
        auto count = (float) wizard.mcc.installers.size();

        // Each entry, as the extraction opens it, sees the bar as the bytes before it left it.
        std::vector<float> seen;
        fileops::setEntryOpenFailureForTests ([&] (const juce::String& name)
        {
            if (name.startsWith ("ContentLibrary/Sample "))
                seen.push_back (wizard.mcc.progressComponent.progress);

            return false;
        });

        ModalBoxDriver boxes;
        boxes.expect ("Please confirm the installation settings:", "Install Now!").expect ("Installation has finished!", "OK");
        wizard.mcc.buttonClicked (&wizard.mcc.installButton);
        fileops::setEntryOpenFailureForTests (nullptr);
        boxes.verifyAllAnswered();

        ASSERT_EQ (seen.size(), 8u);
        EXPECT_FLOAT_EQ (seen.front(), index / count) << "the first entry starts where the row starts";

        for (size_t i = 1; i < seen.size(); ++i)
        {
            EXPECT_GT (seen[i], seen[i - 1]) << "entry " << i;
            EXPECT_LT (seen[i], (index + 1.0f) / count) << "entry " << i;
        }

        // An eighth of the row's share per sample, as each is the same size.
        EXPECT_NEAR (seen[4], (index + 0.5f) / count, 0.01f / count);
    }
}

// A file whose write fails after some of its bytes takes them back, so that its retry counts it once.
TEST (Installation, AWriteThatFailsTakesBackTheBytesItCounted)
{
    TestPrefix prefix;
    auto data = incompressibleBytes (200000, 7);
    auto checksum = (juce::uint32) crc32 (0, static_cast<const Bytef*> (data.getData()), (uInt) data.getSize());

    struct Case
    {
        const char* what;
        bool targetIsAFolderInTheWay;
        juce::uint32 checksum;
        fileops::WriteResult result;
        juce::int64 counted;
    };

    for (auto c : { Case { "damaged data", false, checksum ^ 1u, fileops::WriteResult::damaged, 0 },
                    Case { "a move over the target that fails", true, checksum, fileops::WriteResult::failed, 0 },
                    Case { "a write that works", false, checksum, fileops::WriteResult::written, (juce::int64) data.getSize() } })
    {
        SCOPED_TRACE (c.what);
        auto target = prefix.driveC.getChildFile (juce::String ("Brivance ") + c.what + ".dll");

        if (c.targetIsAFolderInTheWay)
            writeFile (target.getChildFile ("in the way"), "x");

        juce::int64 counted = 0, most = 0;
        juce::MemoryInputStream stream (data, false);
        EXPECT_EQ (fileops::writeThroughTemporaryFile (target, stream, (juce::int64) data.getSize(), c.checksum,
                                                       [&] (juce::int64 bytes) { most = juce::jmax (most, counted += bytes); }),
                   c.result);
        EXPECT_EQ (counted, c.counted);
        EXPECT_EQ (most, (juce::int64) data.getSize()) << "every block was counted as it was written";
    }
}

// Over an installation that is the payload's already, a row reads its files back and writes nothing: no line
// says it removed or created anything, and the Setup Log counts what stayed. One changed file brings the
// lines back for that row, and only that file is written.
TEST (Installation, AnUpdateCountsTheUnchangedFilesAndShowsLinesOnlyForWhatItWrites)
{
    Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Halls/")
                                        .addText ("ContentLibrary/Halls/Large Hall.vtl3", "new hall")
                                        .addFile ("ContentLibrary/Halls/Hall.wav", incompressibleBytes (1000, 1), 0));
    auto dllFolder = wizard.prefix.programFiles().getChildFile ("VSTPlugins");
    auto dll = dllFolder.getChildFile ("Brivance.dll");
    auto aaxFolder = wizard.prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    auto aax = aaxFolder.getChildFile ("Brivance.aaxplugin");
    auto libraryFolder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
    auto library = libraryFolder.getChildFile ("Library.Brivance");
    wizard.use ("VST_64", dllFolder);
    wizard.use ("AAX_64", aaxFolder);
    wizard.use ("ContentLibrary", libraryFolder);
    ModalBoxDriver boxes;

    for (auto suffix : { "VST_64", "AAX_64", "ContentLibrary" })
        ASSERT_TRUE (wizard.row (suffix).install());

    writeFile (library.getChildFile ("Mine/My Preset.preset"), "mine");
    wizard.takeStatusLines();

    auto kept = [] (int files, int bytes, const juce::File& target)
    {
        return "Unchanged Files Kept: " + juce::String (files) + (files == 1 ? " file, " : " files, ") + juce::String (bytes)
               + " bytes not written again: " + target.getFullPathName();
    };

    EXPECT_TRUE (wizard.row ("VST_64").install());
    EXPECT_EQ (wizard.takeStatusLines(), juce::StringArray (kept (1, 19, dll)));
    EXPECT_TRUE (wizard.row ("AAX_64").install());
    EXPECT_EQ (wizard.takeStatusLines(), juce::StringArray (kept (1, 15, aax)));
    EXPECT_TRUE (wizard.row ("ContentLibrary").install());
    EXPECT_EQ (wizard.takeStatusLines(), juce::StringArray (kept (2, 1008, library)));

    writeFile (library.getChildFile ("Halls/Large Hall.vtl3"), "old hall");
    EXPECT_TRUE (wizard.row ("ContentLibrary").install());
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + library.getFullPathName(),
                                                              "Remove Folder: " + library.getFullPathName(),
                                                              "Delete/Replace Files",
                                                              "Create File: " + library.getFullPathName(),
                                                              kept (1, 1000, library) }));
    EXPECT_EQ (library.getChildFile ("Halls/Large Hall.vtl3").loadFileAsString(), "new hall");
    EXPECT_EQ (listTree (library), (juce::StringArray { "Halls", "Halls/Hall.wav", "Halls/Large Hall.vtl3", "Mine", "Mine/My Preset.preset" }));
    EXPECT_TRUE (isReadOnly (library));
    EXPECT_TRUE (isReadOnly (aax));
    EXPECT_TRUE (boxes.getSeen().isEmpty());
}

// The bar moves while files are read back, by their size, so that a long comparison is seen to go on: here the
// eight samples are read back before the two that differ are written, each as large as the others.
TEST (Installation, TheProgressBarMovesByTheBytesReadBackAsWellAsThoseWritten)
{
    auto zip = ZipFixture::product().addFolder ("ContentLibrary/");

    for (int i = 0; i < 8; ++i)
        zip.addFile ("ContentLibrary/Sample " + juce::String (i) + ".wav", incompressibleBytes (256 * 1024, i), 0);

    Wizard wizard (zip);
    wizard.mcc.handleCommandMessage (1);
    auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
    auto& library = wizard.only ("ContentLibrary", folder);
    auto index = (float) wizard.mcc.installers.indexOf (&library);
    auto count = (float) wizard.mcc.installers.size();

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!").expect ("Installation has finished!", "OK");
    wizard.mcc.buttonClicked (&wizard.mcc.installButton);
    boxes.verifyAllAnswered();

    // The same size, other bytes: read back whole, and written.
    for (auto name : { "Sample 6.wav", "Sample 7.wav" })
    {
        auto sample = folder.getChildFile ("Library.Brivance").getChildFile (name);
        ASSERT_TRUE (sample.replaceWithData (incompressibleBytes (256 * 1024, 99).getData(), 256 * 1024));
    }

    // A second run of the installer over what the first one left.
    std::vector<float> seen;
    Wizard again (zip);
    again.mcc.handleCommandMessage (1);
    again.only ("ContentLibrary", folder);
    boxes.expect ("Please confirm the installation settings:", "Install Now!").expect ("Installation has finished!", "OK");
    fileops::setEntryOpenFailureForTests ([&] (const juce::String& name)
    {
        if (name.startsWith ("ContentLibrary/Sample "))
            seen.push_back (again.mcc.progressComponent.progress);

        return false;
    });
    again.mcc.buttonClicked (&again.mcc.installButton);
    fileops::setEntryOpenFailureForTests (nullptr);
    boxes.verifyAllAnswered();

    // Ten equal shares: eight read back, then two written.
    ASSERT_EQ (seen.size(), 2u) << "only the two that differ are written";
    EXPECT_NEAR (seen[0], (index + 0.8f) / count, 0.01f / count);
    EXPECT_NEAR (seen[1], (index + 0.9f) / count, 0.01f / count);
}

// An update over the same version reads each installed file back once and unpacks each entry once, the plug-in
// binaries too: the question about the programs that hold them compares them before the rows, and the rows
// take those comparisons over, the check of a single plug-in file's entry included.
TEST (Installation, AnUpdateOverTheSameVersionReadsEachFileBackOnceAndUnpacksEachEntryOnce)
{
    auto zip = ZipFixture::product().remove ("VST 64bit/Brivance.dll")
                                    .addFile ("VST 64bit/Brivance.dll", incompressibleBytes (300 * 1024, 1), 0)
                                    .remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true)
                                    .addFolder ("ContentLibrary/").addFile ("ContentLibrary/Hall.wav", incompressibleBytes (200 * 1024, 2), 0);
    TestPrefix installed;
    auto dllFolder = installed.programFiles().getChildFile ("VSTPlugins");
    auto vst3Folder = installed.programFiles().getChildFile ("Common Files/VST3/Vantrel");
    auto aaxFolder = installed.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    auto libraryFolder = installed.programData().getChildFile ("Vantrel/Brivance");
    ModalBoxDriver boxes;

    auto run = [&]
    {
        Wizard wizard (zip);
        wizard.mcc.handleCommandMessage (1);
        wizard.use ("VST_64", dllFolder);
        wizard.use ("VST3_64", vst3Folder);
        wizard.use ("AAX_64", aaxFolder);
        wizard.use ("ContentLibrary", libraryFolder);
        boxes.expect ("Please confirm the installation settings:", "Install Now!").expect ("Installation has finished!", "OK");
        auto before = fileops::getBytesReadSoFar();
        wizard.mcc.buttonClicked (&wizard.mcc.installButton);
        boxes.verifyAllAnswered();
        auto after = fileops::getBytesReadSoFar();
        return fileops::BytesRead { after.readBack - before.readBack, after.unpacked - before.unpacked };
    };

    run();
    juce::int64 productBytes = dllFolder.getChildFile ("Brivance.dll").getSize();

    for (auto folder : { vst3Folder, aaxFolder, libraryFolder })
        for (auto& file : folder.findChildFiles (juce::File::findFiles, true))
            productBytes += file.getSize();

    auto update = run();
    EXPECT_EQ (update.readBack, productBytes);
    EXPECT_EQ (update.unpacked, productBytes);
}

// A comparison made before the rows is taken over once, and only while the file is the one compared: a file
// given other bytes of its size since, its modification time put back, is compared anew.
TEST (Installation, AnEarlierComparisonHoldsOnlyForTheFileAsItWas)
{
    TestPrefix prefix;
    auto file = prefix.programFiles().getChildFile ("VSTPlugins/Brivance.dll");
    writeFile (file, "vst2 64 of Brivance");
    fileops::EntryComparison equal;
    equal.equal = true;
    equal.damage = payload::EntryDamage::none;

    fileops::EarlierComparisons earlier;
    earlier.remember (file, 7, equal);
    EXPECT_FALSE (earlier.take (file, 8).has_value()) << "another entry";

    earlier.remember (file, 7, equal);
    auto taken = earlier.take (file, 7);
    ASSERT_TRUE (taken.has_value());
    EXPECT_TRUE (taken->equal);
    EXPECT_FALSE (earlier.take (file, 7).has_value()) << "taken once";

    earlier.remember (file, 7, equal);
    auto modified = file.getLastModificationTime();
    juce::Thread::sleep (1100);
    auto planted = file.getSiblingFile ("planted.tmp");
    writeFile (planted, "vst2 64 of Plantedd");
    ASSERT_TRUE (planted.setLastModificationTime (modified));
    ASSERT_TRUE (planted.moveFileTo (file));
    ASSERT_EQ (file.getLastModificationTime(), modified);
    EXPECT_FALSE (earlier.take (file, 7).has_value()) << "a file put in its place";
}

// When every file of the payload is in place already, what the removal would take away still goes: a preset of
// an earlier version that the wildcard names, a leftover of a cut-off write, a file or folder that a package no
// longer holds, a link. The user's own file stays, and so do the unchanged files.
TEST (Installation, AnUpdateOverTheSameFilesStillRemovesWhatTheRemovalTakesAway)
{
    Wizard wizard (ZipFixture::product().remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true)
                                        .addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Halls/")
                                        .addText ("ContentLibrary/Halls/Large Hall.vtl3", "new hall"));
    auto vst3Folder = wizard.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel");
    auto bundle = vst3Folder.getChildFile ("Brivance.vst3");
    auto libraryFolder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
    auto library = libraryFolder.getChildFile ("Library.Brivance");
    wizard.use ("VST3_64", vst3Folder);
    wizard.use ("ContentLibrary", libraryFolder);
    ModalBoxDriver boxes;

    ASSERT_TRUE (wizard.row ("VST3_64").install());
    ASSERT_TRUE (wizard.row ("ContentLibrary").install());
    const auto bundleTree = listTree (bundle);
    const auto libraryTree = listTree (library);

    struct Case
    {
        const char* description;
        juce::File planted;
        bool isFolder, stays;
    };

    const Case cases[] {
        { "a preset of an earlier version", library.getChildFile ("Halls/Old Hall.vtl3"), false, false },
        { "a leftover of a cut-off write", library.getChildFile ("Halls/.Large Hall.vtl3.1a2b3c4d.tmp"), false, false },
        { "the user's own file", library.getChildFile ("Halls/My Hall.wav"), false, true },
        { "a file the bundle no longer holds", bundle.getChildFile ("Contents/Resources/old.json"), false, false },
        { "a folder the bundle no longer holds", bundle.getChildFile ("Contents/x86_64-linux"), true, false },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        auto& row = wizard.row (test.planted.isAChildOf (bundle) ? "VST3_64" : "ContentLibrary");

        if (test.isFolder)
            ASSERT_TRUE (test.planted.createDirectory());
        else
            writeFile (test.planted, "planted");

        EXPECT_TRUE (row.install());
        EXPECT_EQ (test.planted.exists(), test.stays);

        if (! test.stays)
        {
            EXPECT_EQ (listTree (bundle), bundleTree);
            EXPECT_EQ (listTree (library), libraryTree);
        }

        test.planted.deleteRecursively();
    }

    EXPECT_TRUE (boxes.getSeen().isEmpty());
}
