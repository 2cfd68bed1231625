// Removing what lies at a target path: uninstallation, and the first step of every installation run.
#include "FileOpsTestSupport.h"
#include "locations/SearchFileThread.h"
#include "platform/Platform.h"
#include "support/ReparseTags.h"

using namespace fileopstest;

namespace
{
    // Exercises the removal step by building a wizard over a temporary drive, laying files,
    // folders or links at one row's target, and then calling uninstall() or removeExisting() on
    // that row. Each test compares the returned bool with what is left on disk, and many also
    // compare the row's result text, the status lines and the dialogs. Dialogs open inside the
    // removal call, so their answers are queued in a ModalBoxDriver beforehand and verified
    // afterwards. Tests about refused deletions depend on file ownership: they run the removal as
    // an unprivileged user and hand ownership over from within a dialog callback.
    const juce::String questionTitle ("An error has occurred");

    // Spreads the files over three sub-folders by index, so a removal limit is only reached by a
    // recursive count. With count 4 it writes sub0/file0, sub1/file1, sub2/file2 and sub0/file3. A
    // count of 0 writes nothing at all and leaves even the folder uncreated.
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
        // No default is offered, so a test has to set the row's folder chooser itself before it
        // calls uninstall().
        juce::File getDefaultLocation() override { return {}; }
        juce::String getTargetName() override { return targetName; }

        juce::String targetName;
    };
}

// Runs the removal twice on one row: first with a file in place through uninstall(), then with
// nothing there through removeExisting(), which has to treat a missing target as success.
TEST (Removal, ASingleFileIsRemovedWithItsStatusLines)
{
    Wizard wizard;
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto target = folder.getChildFile ("Brivance.vst3");
    writeFile (target, "old");
    auto& row = wizard.only ("VST3_64", folder);

    EXPECT_TRUE (row.uninstall());

    EXPECT_FALSE (target.exists());
    // Only the target may go; the folder that held it stays, even though it is now empty.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (row.resultText, "finished");
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + target.getFullPathName(),
                                                              "Remove Single File: " + target.getFullPathName() }));

    // Nothing there any more: only the first line, and still a success.
    EXPECT_TRUE (row.removeExisting());
    // The lines compared above were taken out by that call, so this list holds only what the
    // second removal wrote.
    EXPECT_EQ (wizard.takeStatusLines(), juce::StringArray ("Remove File: " + target.getFullPathName()));
}

// The read-only attribute has to be cleared by the removal itself. If it were not, the deletion
// would fail for the unprivileged user and a question box would show up in the driver's list.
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
    // Guards the premise: with a writable package the test would pass without proving anything.
    ASSERT_TRUE (isReadOnly (package));

    ModalBoxDriver boxes;
    {
        // Lives only for the inner block, so the removal alone runs without privileges and the
        // checks after it do not.
        ScopedUnprivileged nobody;
        EXPECT_TRUE (row.uninstall());
    }

    EXPECT_FALSE (package.exists());
    EXPECT_TRUE (boxes.getSeen().isEmpty());
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + package.getFullPathName(),
                                                              "Remove Folder: " + package.getFullPathName() }));
}

// Pins the limit on both sides: 150 files pass and 151 stop the removal. The third case shows that
// the same limit applies when the target name is that of a single file but a folder stands there.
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
        // None of these files is named by the payload, so each one counts. At 151 files the
        // sub-folders hold 51, 50 and 50, so no single folder comes near the limit and only the
        // total crosses it.
        fillFolder (target, c.files, ".bin");
        auto& row = wizard.only (c.keySuffix, folder);

        ModalBoxDriver boxes;

        // The answer must be queued before uninstall() because the box opens, and waits, inside
        // that call.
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
            // The message names the full target path after the error number, so the folder that
            // was refused can be identified.
            EXPECT_EQ (boxes.messagesOf ("Internal Error"),
                       juce::StringArray ("Please contact support: Error Number: 82468\n" + target.getFullPathName()));
            // The count comes before any deletion: a refused target still has all of its files,
            // not just those beyond the limit.
            EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true).size(), c.files);
            // A stopped removal leaves the result text empty; "finished" is written only when
            // uninstall() succeeds.
            EXPECT_EQ (row.resultText, "");
        }
    }
}

// The library is emptied by wildcard, so its limit applies to the files that the wildcard names.
// The second case holds 301 files in total and still passes, because only 150 of them match.
TEST (Removal, TheLibraryLimitCountsOnlyMatchingFiles)
{
    struct Case { int matching, others; bool removed; };

    for (auto c : { Case { 151, 0, false }, Case { 150, 151, true } })
    {
        SCOPED_TRACE (juce::String (c.matching) + " matching, " + juce::String (c.others) + " others");
        // The payload's one preset is "a.vtl3" at the top of the library. The files made below
        // have other names and lie in sub-folders, so none of them is taken for the product's own
        // and all matching ones count.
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
            // The other files outlive a successful removal, so all 151 of them are still there
            // while the 150 matching ones are gone.
            EXPECT_EQ (left.size(), c.others);
        }
        else
        {
            // The library has an error number of its own, 57846, where the limit on other folder
            // targets reports 82468.
            EXPECT_EQ (boxes.messagesOf ("Internal Error"),
                       juce::StringArray ("Please contact support: Error Number: 57846\n" + library.getFullPathName()));
            // As with a package, a refused library is left whole, matching files included.
            EXPECT_EQ (left.size(), c.matching + c.others);
        }
    }
}

// Follows one library through two removals: the first has to leave foreign files and their folder,
// the second finds nothing foreign and takes the library folder as well.
TEST (Removal, TheLibraryKeepsForeignFilesAndTheirFolder)
{
    Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"));
    auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
    auto library = folder.getChildFile ("Library.Brivance");

    writeFile (library.getChildFile ("Halls/Large Hall.vtl3"), "1");
    // The extensions in capitals here and in the readme below check that the wildcard ignores
    // letter case.
    writeFile (library.getChildFile ("Halls/Old.VTL3_RELOCATED"), "2");
    writeFile (library.getChildFile ("Readme.TXT"), "3");
    writeFile (library.getChildFile ("Rooms/Small Room.vtl3"), "4");
    writeFile (library.getChildFile ("Mine/My Preset.preset"), "5");
    // This name contains ".txt" but does not end in it, so the "*.txt" pattern must not pick it
    // up.
    writeFile (library.getChildFile ("notes.txt.bak"), "6");
    // Sets the whole tree read-only, so the removal has to clear the attribute before it can
    // delete, and the library folder that stays is expected to be writable afterwards.
    library.setReadOnly (true, true);

    auto& row = wizard.only ("ContentLibrary", folder);
    ModalBoxDriver boxes;

    EXPECT_TRUE (row.uninstall());

    // The folders that the removal emptied go with it; the user's stay.
    EXPECT_EQ (listTree (library), (juce::StringArray { "Mine", "Mine/My Preset.preset", "notes.txt.bak" }));
    EXPECT_FALSE (isReadOnly (library));
    // No "Delete Empty Folder" line appears here, because the library still holds two foreign
    // files.
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + library.getFullPathName(),
                                                              "Remove Folder: " + library.getFullPathName(),
                                                              "Delete/Replace Files" }));

    // Once only its own files are left, the folder goes with its empty sub-folders.
    library.getChildFile ("Mine/My Preset.preset").deleteFile();
    library.getChildFile ("notes.txt.bak").deleteFile();
    // Gives the second run a matching file in a new sub-folder. "Mine" is already empty by then,
    // and "Plates" becomes empty during the run, so both ways of getting an empty folder are
    // covered.
    writeFile (library.getChildFile ("Plates/Plate.vtl3"), "7");

    EXPECT_TRUE (row.uninstall());

    // With no file left, the library folder is deleted too, but its parent folder stays.
    EXPECT_FALSE (library.exists());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + library.getFullPathName(),
                                                              "Remove Folder: " + library.getFullPathName(),
                                                              "Delete/Replace Files",
                                                              "Delete Empty Folder " + library.getFullPathName() }));
}

// The payload names the product's own files: they go however many there are and whatever their kind. Only
// what it does not hold counts against the limits, and in the library only that survives.
TEST (Removal, TheLimitsCountOnlyFilesThatThePayloadDoesNotHold)
{
    // Here foreign is the number of files added after the installation that would count against
    // the limit of the chosen target.
    struct Case { const char* name; bool library; int foreign; bool removed; };

    // The product's own files exceed 150 in every case, so a limit that counted them would stop
    // all four removals. Only the step from 150 to 151 foreign files may decide the result.
    const Case cases[] = {
        { "library, 150 foreign presets", true, 150, true },
        { "library, 151 foreign presets", true, 151, false },
        { "package, 150 foreign files", false, 150, true },
        { "package, 151 foreign files", false, 151, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto zip = ZipFixture::product().addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Kits/")
                                        .addFolder ("ContentLibrary/Empty Kits/");
        const juce::String packagePrefix ("AAX/Brivance.aaxplugin/Contents/Resources/");
        zip.addFolder (packagePrefix);

        // 200 presets and 200 samples of the product's own, in either target.
        for (int i = 0; i < 200; ++i)
        {
            // Adds 400 entries to each target. The library gets a kind that the wildcard names and
            // one that it does not, so its samples can only be removed because the payload lists
            // them.
            zip.addText ("ContentLibrary/Kits/Preset " + juce::String (i) + ".vtl3", "p")
               .addText ("ContentLibrary/Kits/Sample " + juce::String (i) + ".WAV", "s")
               .addText (packagePrefix + "Image " + juce::String (i) + ".png", "i")
               .addText (packagePrefix + "Preset " + juce::String (i) + ".xml", "x");
        }

        Wizard wizard (zip);
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto& row = wizard.only (c.library ? "ContentLibrary" : "AAX_64", folder);
        // The path is asked from the row rather than built here, so the changes below are made
        // exactly where the row installs and removes.
        auto target = row.getTargetFile();

        // Installed as the payload has it (with names in other letter case, as Windows keeps them
        // after a rename), then the user's own files beside it: presets, and samples that never count.
        ModalBoxDriver boxes;
        ASSERT_TRUE (row.install());
        // Clears the read-only attribute through the whole tree before a file is renamed and
        // others are added inside it.
        platform::setReadOnly (target, false, true);
        // The renamed file must still be recognised as the product's. If names were compared with
        // their case, it would count as foreign, turning the 150 of the passing cases into 151 and
        // stopping the removal.
        ASSERT_TRUE (target.getChildFile (c.library ? "Kits/Preset 7.vtl3" : "Contents/Resources/Image 7.png")
                         .moveFileTo (target.getChildFile (c.library ? "Kits/PRESET 7.vtl3" : "Contents/Resources/IMAGE 7.png")));
        fillFolder (target.getChildFile ("Mine"), c.foreign, c.library ? ".vtl3" : ".bin");

        // These 200 samples match no wildcard and are not in the payload, so they must neither
        // count against the limit nor be deleted.
        if (c.library)
            fillFolder (target.getChildFile ("Mine Too"), 200, ".wav");
        // Counted after all additions and before the removal, so a refused removal can be held
        // against the exact starting number.
        auto before = target.findChildFiles (juce::File::findFiles, true).size();

        if (! c.removed)
            boxes.expect ("Internal Error", "OK");

        EXPECT_EQ (row.uninstall(), c.removed);
        boxes.verifyAllAnswered();

        if (! c.removed)
        {
            EXPECT_EQ (boxes.messagesOf ("Internal Error"),
                       juce::StringArray ("Please contact support: Error Number: " + juce::String (c.library ? 57846 : 82468)
                                          + "\n" + target.getFullPathName()));
            EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true).size(), before) << "nothing deleted";
        }
        else if (c.library)
        {
            // The user's samples stay, and only the folder that holds them; the presets of any owner go.
            auto left = listTree (target);
            // The 204 entries are 200 samples plus the folders "Mine Too", "sub0", "sub1" and
            // "sub2", since listTree() lists folders as well as files.
            EXPECT_EQ (left.size(), 204) << left.joinIntoString ("\n"); // with its three sub-folders
            EXPECT_TRUE (left.contains ("Mine Too/sub0/file0.wav"));
            EXPECT_FALSE (left.contains ("Kits"));
            EXPECT_FALSE (left.contains ("Empty Kits")) << "the product's empty folder goes too";
            EXPECT_FALSE (left.contains ("Mine")) << "emptied by the wildcard";
        }
        else
        {
            // A package is removed whole once it passes the limit, foreign files included, unlike
            // the library.
            EXPECT_FALSE (target.exists());
        }
    }
}

// Covers two ways of ending before any work. A name that is too short is an error and returns
// false; a row that is switched off is a success with nothing done. Neither writes a status line
// or a result text.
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
        // Files with exactly the names used by the cases lie in the folder, so a removal that went
        // ahead by mistake would change the listing.
        writeFile (folder.getChildFile ("ab"), "keep");
        writeFile (folder.getChildFile ("abc"), "keep");
        writeFile (folder.getChildFile ("stays.txt"), "keep");
        auto before = listTree (folder);

        // The row is built directly instead of being taken from the wizard, because only this
        // class lets the test choose the target name.
        FixedNameInstaller row (&wizard.mcc, c.name);
        // Folder and toggle are set without notification, so the values are in place but no
        // listener reacts to the change.
        row.folderChooser.setCurrentFile (folder, false, juce::dontSendNotification);
        row.enableToggle.setToggleState (c.on, juce::dontSendNotification);

        ModalBoxDriver boxes;

        if (c.error.isNotEmpty())
            boxes.expect ("Internal Error", "OK");

        EXPECT_EQ (row.uninstall(), c.result);
        boxes.verifyAllAnswered();

        // The switched-off row has no expected error, so the list of messages must be empty for
        // it, not merely unchecked.
        EXPECT_EQ (boxes.messagesOf ("Internal Error"), c.error.isEmpty() ? juce::StringArray() : juce::StringArray (c.error));

        EXPECT_EQ (listTree (folder), before);
        EXPECT_TRUE (wizard.takeStatusLines().isEmpty());
        EXPECT_EQ (row.resultText, "");
    }
}

// Whether a file can be deleted depends on the rights to its folder, not to the file. Handing only
// the file to "nobody" therefore makes the deletion fail until the folder changes owner as well.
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
        // The callback runs while the question is open, which is what lets the cause be removed
        // between the failed attempt and the one that "Retry" starts.
        boxes.expect (questionTitle, c.answer, [&] (juce::AlertWindow&)
        {
            // The dialog is answered while the removal runs unprivileged, and only root may change
            // the owner, so the handover switches back to root for this one call.
            if (c.answer == "Retry")
                ScopedUnprivileged::asRoot ([&] { chownTree (folder, nobodyId); });
        });

        {
            ScopedUnprivileged nobody;
            EXPECT_EQ (row.uninstall(), c.result);
        }

        boxes.verifyAllAnswered();
        // Exactly one message is expected for each answer. For "Retry" this shows that the second
        // attempt succeeded without asking again.
        EXPECT_EQ (boxes.messagesOf (questionTitle),
                   juce::StringArray ("Please close all running applications. Could not remove/replace the file:\n"
                                      + target.getFullPathName()));
        EXPECT_EQ (target.exists(), c.fileLeft);
        // "Ignore" counts as success although the file is still there, so the row reads
        // "finished"; only "Cancel Installation" leaves the text empty.
        EXPECT_EQ (row.resultText, c.result ? "finished" : "");
    }
}

// The folder counterpart of the locked file. It also checks that the question comes back when a
// retry fails: the first "Retry" changes nothing, so a second box must follow. This test calls
// removeExisting() directly.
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
            // Only a "Retry" given at the second box repairs the ownership. In the first case box
            // 0 is answered while the folder still belongs to root, and box 1 hands it over, so
            // the third attempt succeeds.
            auto fixesIt = (i == 1 && c.answers[i] == "Retry");
            // The flag is captured by value because the callback runs after this loop has moved
            // on; the folder can be captured by reference because it outlives the removal.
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
        // The wording says "directory" here, where a file target gets "file".
        EXPECT_EQ (boxes.messagesOf (questionTitle)[0],
                   "Please close all running applications. Could not remove/replace the directory:\n" + package.getFullPathName());
        // Only the package folder itself is checked: its contents belong to "nobody" and may
        // already be gone when the folder turns out to be undeletable.
        EXPECT_EQ (package.exists(), c.folderLeft);
    }
}

//==============================================================================
namespace
{
    /** Slows the search thread down so that its window can be answered while it walks. */
    struct SlowSearch
    {
        // The hook is shared by all searches, so it has to be set before the removal starts its
        // count. At 5 ms for each visited entry, 300 files take at least 1.5 seconds.
        SlowSearch()
        {
            SearchFileThread::entryVisitedHookForTests = [] (const juce::String&) { juce::Thread::sleep (5); };
        }

        // Takes the hook out again when the test's scope ends, so later tests search at full
        // speed.
        ~SlowSearch()
        {
            SearchFileThread::entryVisitedHookForTests = nullptr;
        }
    };

    // The title contains the wildcard, which lets a test choose the search it stops: a library's
    // first count uses the library wildcard, while its count of what is left uses "*", as does a
    // package's count.
    juce::String searchTitle (const juce::String& wildcard)
    {
        return "Search for previously installed " + wildcard + ", please wait";
    }

    // Must equal the wildcard of the library removal character for character, because it becomes
    // part of the window title that the driver waits for.
    const juce::String libraryWildcard ("*.vtl3;*.vtl3_relocated;*.txt");
}

// A count cut short must never pass the 150-file limit, nor make a library look empty: the removal then
// deletes nothing more and stops. A quit does not cut it short: the count runs to its end, the limit holds as
// ever, and a library's removal finishes its row.
TEST (Removal, ACountThatIsCutShortDeletesNothingMoreAndStops)
{
    // The field searchToStop picks the count to interrupt, matchesGone says whether the wildcard
    // deletion had already run by then, and finishes is both the expected return value and the
    // condition for "finished".
    struct Case
    {
        const char* name;
        bool library;
        juce::String searchToStop;
        bool byQuit;
        bool matchesGone;
        bool finishes;
    };

    // A library is counted twice: the matching files before the deletion, then whatever is left.
    // Cancelling the first count keeps every file. Cancelling the second comes after the matches
    // are gone, but the unknown rest must not be taken for an empty folder.
    const Case cases[] = {
        { "package count cancelled", false, "*", false, false, false },
        { "package count during a quit, past the limit", false, "*", true, false, false },
        { "library match count cancelled", true, libraryWildcard, false, false, false },
        { "library count of what is left cancelled", true, "*", false, true, false },
        { "library count of what is left during a quit", true, "*", true, true, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"));
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto target = folder.getChildFile (c.library ? "Library.Brivance" : "Brivance.aaxplugin");

        // The package holds more than the limit allows, so a full count would have stopped its removal.
        auto own = c.library ? 100 : 200;
        fillFolder (target, own, c.library ? ".vtl3" : ".bin");
        fillFolder (target.getChildFile ("other"), 100, ".wav");
        auto& row = wizard.only (c.library ? "ContentLibrary" : "AAX_64", folder);

        SlowSearch slow;
        ModalBoxDriver boxes;

        // Both branches answer "Cancel" to the same window; the quit is requested just before that
        // answer, and then the count has to continue regardless.
        if (c.byQuit)
            boxes.expect (searchTitle (c.searchToStop), "Cancel", [] (juce::AlertWindow&) { quitApplication(); });
        else
            boxes.expect (searchTitle (c.searchToStop), "Cancel");

        EXPECT_EQ (row.uninstall(), c.finishes);
        boxes.verifyAllAnswered();

        // The one box is the search window answered above. Even the package whose full count
        // passes the limit during a quit shows no error box.
        EXPECT_EQ (boxes.getSeen().size(), 1) << "no error box either";
        EXPECT_TRUE (target.isDirectory());
        EXPECT_EQ (target.getChildFile ("other").findChildFiles (juce::File::findFiles, true).size(), 100);
        // The package keeps all 300 files. The library keeps 200 when its first count is
        // cancelled, and 100 when the deletion had already run.
        EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true).size(), c.matchesGone ? 100 : own + 100);
        EXPECT_EQ (row.resultText, c.finishes ? "finished" : "");
    }
}

// Follows a cancelled count through the whole uninstallation started by the button, where the
// row's false result has to end in the cancellation message and not in an error box.
TEST (Removal, ACancelledCountStopsTheUninstallationAsCancelled)
{
    Wizard wizard;
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto target = folder.getChildFile ("Brivance.aaxplugin");
    fillFolder (target, 200, ".bin");
    wizard.mcc.handleCommandMessage (1);
    wizard.only ("AAX_64", folder);

    SlowSearch slow;
    ModalBoxDriver boxes;
    // The three boxes are queued in the order in which they open: the confirmation, the count of
    // the package, and the final notice.
    boxes.expect ("Uninstalling: ", "Uninstall Now!")
         .expect (searchTitle ("*"), "Cancel")
         .expect ("Uninstallation canceled!", "OK");

    wizard.mcc.buttonClicked (&wizard.mcc.uninstallButton);
    boxes.verifyAllAnswered();

    // The count was cut short before any deletion, so the package is still complete.
    EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true).size(), 200);
    EXPECT_TRUE (wizard.quits.quitRequested());
}

//==============================================================================
namespace
{
    /** A folder of the user's own, outside anything the installer owns, with a read-only file. */
    struct UserFolder
    {
        // Two of the three files match the library wildcard, so a removal that followed a link
        // into this folder would delete them. The read-only file would reveal a removal that only
        // changed attributes there.
        explicit UserFolder (const juce::File& where) : folder (where)
        {
            for (auto* name : { "Mine.vtl3", "Notes.txt", "Take.wav" })
                writeFile (folder.getChildFile (name), name);

            folder.getChildFile ("Notes.txt").setReadOnly (true, false);
        }

        // Compares the complete listing, so an added entry fails as well as a missing one;
        // anything a test puts into the folder must be taken out before this call. The attributes
        // are checked in both directions.
        void expectUntouched() const
        {
            EXPECT_EQ (listTree (folder), (juce::StringArray { "Mine.vtl3", "Notes.txt", "Take.wav" }));
            EXPECT_TRUE (isReadOnly (folder.getChildFile ("Notes.txt")));
            EXPECT_FALSE (isReadOnly (folder.getChildFile ("Take.wav")));
            EXPECT_FALSE (isReadOnly (folder));
        }

        juce::File folder;
    };
}

// Both targets contain a link to a folder and a link to a file. The links have to disappear with
// the target, while what they point to keeps its files and its attributes.
TEST (Removal, LinksInsideTheTargetAreRemovedAsLinks)
{
    struct Case { const char* keySuffix; const char* targetName; };

    // The library keeps nothing of its own, so it goes with its links; the package goes whole.
    for (auto c : { Case { "ContentLibrary", "Library.Brivance" }, Case { "AAX_64", "Brivance.aaxplugin" } })
    {
        SCOPED_TRACE (c.keySuffix);
        Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"));
        UserFolder user (wizard.prefix.driveC.getChildFile ("users/Me/Presets"));

        // 200 more files behind a link: counted, they would stop the package's removal.
        fillFolder (user.folder.getChildFile ("Many"), 200, ".txt");
        auto manyBefore = user.folder.getChildFile ("Many").findChildFiles (juce::File::findFiles, true).size();

        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto target = folder.getChildFile (c.targetName);
        writeFile (target.getChildFile ("Own.vtl3"), "own");
        target.getChildFile ("Sub").createDirectory();
        ASSERT_TRUE (user.folder.createSymbolicLink (target.getChildFile ("User Presets"), true));
        // Points at the read-only file, so clearing the attribute through the link before deleting
        // it would show up in the user's folder.
        ASSERT_TRUE (user.folder.getChildFile ("Notes.txt").createSymbolicLink (target.getChildFile ("Sub/Linked.txt"), true));
        target.setReadOnly (true, false);

        auto& row = wizard.only (c.keySuffix, folder);
        ModalBoxDriver boxes;

        EXPECT_TRUE (row.uninstall());
        boxes.verifyAllAnswered();

        EXPECT_FALSE (target.exists());
        // Checked on its own first; the extra folder is then deleted because expectUntouched()
        // accepts only the three original files.
        EXPECT_EQ (user.folder.getChildFile ("Many").findChildFiles (juce::File::findFiles, true).size(), manyBefore);
        user.folder.getChildFile ("Many").deleteRecursively();
        user.expectUntouched();
    }
}

// The extraction places an entry through "." and ".." that stay inside the package and through the package's
// own links ("Latest" -> "Kits/2024"); the removal finds the product's files where they were put, so they
// neither count as foreign against the limits nor stay behind when the wildcard does not name them.
TEST (Removal, FilesPlacedThroughDotsAndThePackagesOwnLinksAreTheProducts)
{
    // The field throughLink is the number of payload entries whose path runs through the package's
    // own link.
    struct Case { const char* name; const char* keySuffix; const char* prefix; const char* extension; int throughLink; };

    const Case cases[] = {
        { "library, presets past the limit", "ContentLibrary", "ContentLibrary/", ".vtl3", 160 },
        { "library, samples the wildcard does not name", "ContentLibrary", "ContentLibrary/", ".wav", 20 },
        { "package, files past the limit", "AAX_64", "AAX/Brivance.aaxplugin/Contents/", ".png", 160 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String prefix (c.prefix);
        auto zip = ZipFixture::product();
        juce::StringArray links;

        if (prefix == "ContentLibrary/")
            zip.addFolder (prefix);

        zip.addFolder (prefix + "Kits/").addFolder (prefix + "Kits/2024/");
        // The link is recorded in both the archive and the list that the wizard receives below,
        // and entries named under "Latest" are meant to land in "Kits/2024".
        addLink (zip, links, prefix + "Latest", "Kits/2024");

        for (int i = 0; i < c.throughLink; ++i)
            zip.addText (prefix + "Latest/Sound " + juce::String (i) + c.extension, "s");

        // The first path resolves to "Kits/Readme.pdf". In the second, "Latest" leads to
        // "Kits/2024", ".." goes up to "Kits", and the file ends in "Kits/2024/Notes.pdf".
        // Shortening the text alone would drop "Latest/.." and give "2024/Notes.pdf", where
        // nothing was placed.
        zip.addText (prefix + "Kits/./2024/../Readme.pdf", "r")
           .addText (prefix + "Latest/../2024/./Notes.pdf", "n"); // ".." past a link: the folder above its target

        Wizard wizard (zip, links);
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto& row = wizard.only (c.keySuffix, folder);
        auto target = row.getTargetFile();
        // The package's entries sit below "Contents", the library's directly below the target.
        auto kits = target.getChildFile (prefix == "ContentLibrary/" ? "Kits" : "Contents/Kits");

        ModalBoxDriver boxes;
        ASSERT_TRUE (row.install());
        ASSERT_TRUE (kits.getSiblingFile ("Latest").isSymbolicLink());
        // One more than the entries through the link, because "Notes.pdf" lands in the same
        // folder: 161 files for 160 entries, 21 for 20.
        ASSERT_EQ (kits.getChildFile ("2024").getNumberOfChildFiles (juce::File::findFiles), c.throughLink + 1);
        ASSERT_TRUE (kits.getChildFile ("Readme.pdf").existsAsFile());

        // The user's own file beside them, which stays with its folder in the library.
        writeFile (folder.getChildFile ("Mine/My Sound.wav"), "mine");
        auto users = target.getChildFile ("Mine");
        // Not recursive: only the target folder itself has to be writable to take in the moved
        // folder.
        platform::setReadOnly (target, false, false);
        ASSERT_TRUE (folder.getChildFile ("Mine").moveFileTo (users));

        EXPECT_TRUE (row.uninstall());
        boxes.verifyAllAnswered();

        EXPECT_TRUE (boxes.messagesOf ("Internal Error").isEmpty()) << boxes.messagesOf ("Internal Error").joinIntoString ("\n");

        // The samples and the PDF files match no wildcard, so in the library they only disappear
        // if the payload's names were resolved to the places where the files really lie.
        if (prefix == "ContentLibrary/")
            EXPECT_EQ (listTree (target), (juce::StringArray { "Mine", "Mine/My Sound.wav" }));
        else
            EXPECT_FALSE (target.exists());
    }
}

// Names are placed through the links the payload holds, never through one that the user made since: the
// payload's folder "Latest", replaced by a link to the user's own kit, does not make the user's sample the
// product's.
TEST (Removal, ALinkThatTheUserPutInThePayloadsPlaceLeadsToNothingOfTheProducts)
{
    Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Latest/")
                                        .addText ("ContentLibrary/Latest/Kick.wav", "product's kick"));
    auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
    auto& row = wizard.only ("ContentLibrary", folder);
    auto library = row.getTargetFile();

    ModalBoxDriver boxes;
    ASSERT_TRUE (row.install());
    platform::setReadOnly (library, false, false);
    ASSERT_TRUE (library.getChildFile ("Latest").deleteRecursively());
    // A sample is used because the wildcard does not name it, so nothing but a wrongly resolved
    // payload name could remove it.
    writeFile (library.getChildFile ("My Kit/Kick.wav"), "my kick");
    ASSERT_TRUE (library.getChildFile ("My Kit").createSymbolicLink (library.getChildFile ("Latest"), true));

    EXPECT_TRUE (row.uninstall());
    boxes.verifyAllAnswered();

    // Comparing the text also rules out that a file of the same name but with the product's
    // content stands there.
    EXPECT_EQ (library.getChildFile ("My Kit/Kick.wav").loadFileAsString(), "my kick");
}

// The target itself is the link here, including one with a plug-in file's name that leads to a
// folder. The removal has to notice this before it counts or deletes anything, since all of that
// would happen in the user's folder.
TEST (Removal, ATargetThatIsALinkIsRemovedAsALink)
{
    struct Case { const char* keySuffix; const char* targetName; };

    for (auto c : { Case { "AAX_64", "Brivance.aaxplugin" }, Case { "ContentLibrary", "Library.Brivance" },
                    Case { "VST_64", "Brivance.dll" } })
    {
        SCOPED_TRACE (c.keySuffix);
        Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"));
        UserFolder user (wizard.prefix.driveC.getChildFile ("users/Me/Presets"));

        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto target = folder.getChildFile (c.targetName);
        // Nothing is written into this folder, so it has to be created before the link can be
        // placed in it.
        folder.createDirectory();
        ASSERT_TRUE (user.folder.createSymbolicLink (target, true));

        auto& row = wizard.only (c.keySuffix, folder);
        ModalBoxDriver boxes;

        EXPECT_TRUE (row.uninstall());
        boxes.verifyAllAnswered();

        // Asked separately because exists() follows a link: one whose destination is missing would
        // already count as not existing.
        EXPECT_FALSE (target.isSymbolicLink());
        EXPECT_FALSE (target.exists());
        user.expectUntouched();
        // The last line names both the link that was removed and the folder it led to, and takes
        // the place of any line about deleting files.
        EXPECT_EQ (wizard.takeStatusLines(), (juce::StringArray { "Remove File: " + target.getFullPathName(),
                                                                  "Remove Folder: " + target.getFullPathName(),
                                                                  "Remove Link Only: " + target.getFullPathName() + " ("
                                                                      + user.folder.getFullPathName() + " stays)" }));
    }
}

// A cloud-synced folder or a deduplicated file is what it looks like: the removal enters the folder and
// deletes the file, as it would a plain one. A junction is a link.
TEST (Removal, ReparsePointsThatAreNoLinksAreRemovedAsWhatTheyAre)
{
    // The field contentLeft is what must remain in the folder behind the target, and targetStays
    // says whether the target itself does.
    struct Case { const char* keySuffix; const char* targetName; juce::uint32 tag; juce::StringArray statusAfterPath;
                  juce::StringArray contentLeft; bool targetStays; };

    // Listed in the order that listTree() returns, capitals before small letters, because the
    // junction case compares it directly.
    const juce::StringArray everything { "Notes.txt", "Take.wav", "a.vtl3" };

    // In the cloud library the wildcard takes "Notes.txt" and "a.vtl3" and leaves "Take.wav", so
    // the target stays. The cloud package is emptied completely. Behind the junction all three
    // files survive and only the target goes.
    for (auto& c : { Case { "ContentLibrary", "Library.Brivance", ReparseTags::cloudFiles, { "Remove Folder: ", "Delete/Replace Files" }, { "Take.wav" }, true },
                     Case { "AAX_64", "Brivance.aaxplugin", ReparseTags::cloudFiles, { "Remove Folder: " }, {}, false },
                     Case { "VST_64", "Brivance.dll", ReparseTags::deduplicated, { "Remove Single File: " }, {}, false },
                     Case { "AAX_64", "Brivance.aaxplugin", ReparseTags::junction, { "Remove Folder: ", "Remove Link Only: " }, everything, false } })
    {
        SCOPED_TRACE (juce::String (c.targetName) + " " + juce::String::toHexString ((int) c.tag));
        Wizard wizard (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"));
        ReparseTags tags;
        auto content = wizard.prefix.driveC.getChildFile ("users/Me/OneDrive/Documents/Content");

        for (auto& name : everything)
            writeFile (content.getChildFile (name), name);

        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto target = folder.getChildFile (c.targetName);
        folder.createDirectory();
        auto isFile = juce::String (c.keySuffix) == "VST_64";
        // A symbolic link stands in for the reparse point, and the tag set on the next line
        // decides how the removal has to treat it. The single-file case links to one file instead
        // of the folder.
        ASSERT_TRUE ((isFile ? content.getChildFile ("Take.wav") : content).createSymbolicLink (target, true));
        tags.set (target, c.tag);

        auto& row = wizard.only (c.keySuffix, folder);
        ModalBoxDriver boxes;

        EXPECT_TRUE (row.uninstall());
        boxes.verifyAllAnswered();

        auto status = wizard.takeStatusLines();
        // An assertion rather than an expectation, because the lines are read by index below.
        ASSERT_EQ (status.size(), 1 + c.statusAfterPath.size()) << status.joinIntoString ("\n");
        EXPECT_EQ (status[0], "Remove File: " + target.getFullPathName());

        // Expected texts that end in ": " must be followed by the target path, while
        // "Delete/Replace Files" stands alone. Only the start is compared, since the line for a
        // removed link goes on with its destination.
        for (int i = 0; i < c.statusAfterPath.size(); ++i)
            EXPECT_TRUE (status[i + 1].startsWith (c.statusAfterPath[i]
                                                   + (c.statusAfterPath[i].endsWith (": ") ? target.getFullPathName() : juce::String())))
                << status[i + 1];

        // The library keeps its folder while it holds a file of another kind.
        EXPECT_EQ (target.exists(), c.targetStays);

        if (! isFile)
        {
            EXPECT_EQ (listTree (content), c.contentLeft);
        }
    }
}
