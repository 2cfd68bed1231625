// Programs that hold the plug-in files a run replaces or removes: Restart Manager's answers through the
// platform layer, the box that names them before anything is touched, and the question after a failure.
#include "FileOpsTestSupport.h"

#include "fileops/ProgramsHoldingFiles.h"
#include "platform/Platform.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>

using namespace fileopstest;

namespace
{
    const juce::String questionTitle ("An error has occurred");
    // Taken from the code under test, so the driver finds the box by the very title the wizard
    // gives it.
    const juce::String heldTitle (fileops::programsHoldingPluginsTitle);

    // Name and process id are what the expected texts show, as in "REAPER (process 4312)"; the
    // third value differs between the programs and appears in no expected text.
    const platform::RunningProgram reaper { "REAPER", 4312, 1001 };
    const platform::RunningProgram cubase { "Cubase 13", 77, 1002 };

    /** Stands in Restart Manager for as long as it lives: each program holds its files, and a session lists
        the programs that hold any file it registers, in this order. */
    struct FakeRestartManager
    {
        FakeRestartManager()
        {
            // The callback keeps a pointer to this object, which is why the destructor must take
            // it out again and why the class cannot be copied.
            platform::setRestartManagerOverrideForTests ([this] (const juce::Array<juce::File>& files)
                                                             -> std::optional<std::vector<platform::RunningProgram>>
            {
                // Recorded before the failure check, so that a failing session counts as well:
                // with failingSession 2 the list ends with three entries.
                sessions.push_back (files);

                // The current session is already in the list here. With failingSession 0 the first
                // one fails (1 > 0); with 2 the first two answer and the third fails (3 > 2); -1
                // turns failing off.
                if (failingSession >= 0 && (int) sessions.size() > failingSession)
                    return std::nullopt;

                std::vector<platform::RunningProgram> listed;

                // Programs are the outer loop, so the answer keeps the order of the hold() calls
                // whatever the order of the files. It says who holds something but not which file,
                // so the caller needs further sessions to find that out.
                for (auto& holder : holders)
                    for (auto& file : files)
                        if (holder.files.contains (file))
                        {
                            listed.push_back (holder.program);
                            // One match is enough: a program that holds several of the files is
                            // listed once.
                            break;
                        }

                return listed;
            });
        }

        ~FakeRestartManager()
        {
            platform::setRestartManagerOverrideForTests (nullptr);
        }

        void hold (const platform::RunningProgram& program, juce::Array<juce::File> files)
        {
            // Each call adds an entry of its own, so a program's files belong in one call; two
            // calls for the same program would list it twice in a session.
            holders.push_back ({ program, std::move (files) });
        }

        // Read anew in each session, so a test can change it while a box is open, as the Retry
        // test does to play the closing of a program.
        std::vector<platform::ProgramHoldingFiles> holders;
        int failingSession = -1; // from this session on (0: the first) every session fails
        std::vector<juce::Array<juce::File>> sessions;

        JUCE_DECLARE_NON_COPYABLE (FakeRestartManager)
    };

    // Puts an answer into one line for comparison, such as "REAPER (process 4312): A.dll
    // C.aaxplugin". "no answer" (the query failed) stays distinct from the empty text (nothing is
    // held).
    juce::String describe (const fileops::HoldingPrograms& answer)
    {
        if (! answer.has_value())
            return "no answer";

        juce::StringArray parts;

        for (auto& holder : *answer)
        {
            juce::StringArray names;

            for (auto& file : holder.files)
                names.add (file.getFileName());

            parts.add (fileops::describeProgram (holder.program) + ": " + names.joinIntoString (" "));
        }

        return parts.joinIntoString ("; ");
    }

    /** Every file below the folder with its content, to tell that nothing was touched. */
    juce::StringArray snapshot (const juce::File& folder)
    {
        juce::StringArray entries;

        // Folders get an entry too, so that an emptied or newly made folder shows as a difference;
        // links are listed but not followed.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            entries.add (entry.getFile().getRelativePathFrom (folder) + " = "
                         + (entry.isDirectory() ? juce::String ("folder") : entry.getFile().loadFileAsString()));

        // The order in which a directory is walked is not fixed, so two snapshots can only be
        // compared once sorted.
        entries.sort (false);
        return entries;
    }

    /** A wizard on the sample product in a fresh 64-bit prefix where the product is installed already (each
        file reads "old"), agreed and scanned, with its Setup Log open. */
    struct UpdatingWizard
    {
        UpdatingWizard()
            : avid (prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins")),
              vst2 (prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll")),
              vst3 (prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3")),
              aaxPackage (avid.getChildFile ("Vantrel/Brivance.aaxplugin")),
              aax (aaxPackage.getChildFile ("Contents/x64/Brivance.aaxplugin")),
              zip (ZipFixture::product().build())
        {
            // A fixed answer for every folder, so that the room on the disk of the machine running
            // the tests has no say in the run.
            platform::setFreeSpaceOverrideForTests ([] (const juce::File&) { return (juce::int64) 50000000000; });
            // "old" differs from what the payload holds ("vst2 64 of Brivance" and the like), so
            // an installation has to replace all three binaries and asks about all three.
            writeFile (vst2, "old");
            writeFile (vst3, "old");
            writeFile (aax, "old");
            // Part of the package but no plug-in binary: it must not turn up among the files asked
            // about.
            writeFile (aaxPackage.getChildFile ("Contents/Resources/PageTable.xml"), "old");
            // Made only now, so that the product is already on the disk when the wizard looks for
            // it.
            wizard = std::make_unique<MainContentComponent> ("", &lookAndFeel, ZipFixture::toChunks (zip));
            wizard->logEditor.setVisible (true);
            wizard->handleCommandMessage (1);
        }

        ~UpdatingWizard()
        {
            // The wizard goes first, while the free-space override and the members it was built
            // from still exist.
            wizard = nullptr;
            platform::setFreeSpaceOverrideForTests (nullptr);
        }

        // Gives back whole lines, so tests can check both how often something was logged and its
        // exact wording.
        juce::StringArray logLinesStartingWith (const juce::String& start) const
        {
            juce::StringArray lines;

            for (auto& line : juce::StringArray::fromLines (wizard->logEditor.getText()))
                if (line.startsWith (start))
                    lines.add (line);

            return lines;
        }

        // The order of these members matters: the paths are built from the prefix, aaxPackage from
        // avid and aax from aaxPackage, and the wizard comes last because it uses the look and
        // feel.
        TestPrefix prefix;
        QuitRecorder quit;
        juce::File avid, vst2, vst3, aaxPackage, aax;
        MyLookAndFeel lookAndFeel;
        juce::MemoryBlock zip;
        std::unique_ptr<MainContentComponent> wizard;
    };
}

//==============================================================================
TEST (ProgramsHoldingFiles, RestartManagerAnswersBecomeEachProgramWithTheFilesItHolds)
{
    // None of these files is created; the fake compares paths alone.
    auto folder = juce::File ("/plugins");
    auto a = folder.getChildFile ("A.dll"), b = folder.getChildFile ("B.vst3"), c = folder.getChildFile ("C.aaxplugin");

    // One query: who holds what, which files are asked about, from which session on the fake
    // fails, and then the answer and the number of sessions it may take.
    struct Case
    {
        const char* description;
        std::vector<std::pair<platform::RunningProgram, juce::Array<juce::File>>> holders;
        juce::Array<juce::File> asked;
        int failingSession;
        juce::String expected;
        // One session covers all files. Only if it names a program and there is more than one file
        // does each file get a session of its own, so three files with a holder take 1 + 3 = 4.
        size_t sessions;
    };

    // In the case where a session of one file fails, the session for all three files and the one
    // for A.dll succeed and the one for B.vst3 fails. The whole answer is then "no answer",
    // although REAPER was already found to hold A.dll, and C.aaxplugin is not tried: three
    // sessions.
    const std::vector<Case> cases
    {
        { "nothing held: one session for all files", {}, { a, b, c }, -1, "", 1 },
        { "one program holding two plug-ins", { { reaper, { a, c } } }, { a, b, c }, -1,
          "REAPER (process 4312): A.dll C.aaxplugin", 4 },
        { "two programs, one file held by both", { { reaper, { b } }, { cubase, { b, c } } }, { a, b, c }, -1,
          "REAPER (process 4312): B.vst3; Cubase 13 (process 77): B.vst3 C.aaxplugin", 4 },
        { "one file asked about: its session says it all", { { reaper, { a } } }, { a }, -1, "REAPER (process 4312): A.dll", 1 },
        { "a held file that no program holds by itself any more", { { reaper, { a } } }, { a, b }, -1,
          "REAPER (process 4312): A.dll", 3 },
        { "the session fails", { { reaper, { a } } }, { a, b }, 0, "no answer", 1 },
        { "a session of one file fails", { { reaper, { a } } }, { a, b, c }, 2, "no answer", 3 },
        { "nothing asked about: no session", { { reaper, { a } } }, {}, -1, "", 0 },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        // A new fake for each case, so that the session count starts at zero.
        FakeRestartManager rm;
        rm.failingSession = test.failingSession;

        for (auto& [program, files] : test.holders)
            rm.hold (program, files);

        EXPECT_EQ (describe (platform::findProgramsHoldingFiles (test.asked)), test.expected);
        EXPECT_EQ (rm.sessions.size(), test.sessions);
    }
}

TEST (ProgramsHoldingFiles, WithoutRestartManagerWindowsCannotSay)
{
    // No fake is set here. The result must be an empty optional and not an empty list, which would
    // claim that nothing holds the file.
    EXPECT_FALSE (platform::findProgramsHoldingFiles ({ juce::File ("/plugins/A.dll") }).has_value());
}

TEST (ProgramsHoldingFiles, ThePluginBinariesAreTheFileItselfOrTheBinariesInItsBundle)
{
    TestPrefix prefix;
    auto folder = prefix.driveC.getChildFile ("Plugins");
    auto single = folder.getChildFile ("Brivance.dll");
    auto vst3 = folder.getChildFile ("Brivance.vst3");
    auto aax = folder.getChildFile ("Brivance.aaxplugin");
    writeFile (single, "x");

    // Only the first two count. The others each miss one condition: the text file has the wrong
    // extension, the files in Resources and x86_64-linux lie outside the Windows binary folders.
    for (auto path : { "Contents/x86_64-win/Brivance.vst3", "Contents/x86-win/Brivance.vst3", "Contents/x86_64-win/Readme.txt",
                       "Contents/Resources/moduleinfo.json", "Contents/Resources/Brivance.vst3", "Contents/x86_64-linux/Brivance.vst3" })
        writeFile (vst3.getChildFile (path), "x");

    for (auto path : { "Contents/x64/Brivance.aaxplugin", "Contents/Win32/Brivance.aaxplugin", "Contents/Resources/PageTable.xml" })
        writeFile (aax.getChildFile (path), "x");

    // It has a plug-in's extension and leads to a file that exists, so being a link is the only
    // reason left to pass it over.
    auto linked = folder.getChildFile ("Linked.vst3");
    ASSERT_TRUE (single.createSymbolicLink (linked, true));

    auto namesOf = [&] (const juce::File& target)
    {
        juce::StringArray names;

        // Paths relative to the folder rather than bare names, because the binaries for the two
        // architectures are both called Brivance.vst3.
        for (auto& file : fileops::findPluginBinaries (target))
            names.add (file.getRelativePathFrom (folder));

        // The search promises no order. Sorted, "Win32" comes before "x64" and "x86-win" before
        // "x86_64-win", as the expected texts have them.
        names.sort (false);
        return names.joinIntoString (" ");
    };

    EXPECT_EQ (namesOf (single), "Brivance.dll");
    EXPECT_EQ (namesOf (vst3), "Brivance.vst3/Contents/x86-win/Brivance.vst3 Brivance.vst3/Contents/x86_64-win/Brivance.vst3");
    EXPECT_EQ (namesOf (aax), "Brivance.aaxplugin/Contents/Win32/Brivance.aaxplugin Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin");
    EXPECT_EQ (namesOf (linked), "") << "removing a link leaves what it leads to alone";
    EXPECT_EQ (namesOf (folder.getChildFile ("Missing.dll")), "");
    // The folder does contain a plug-in file and two bundles, but they must not be collected
    // through it.
    EXPECT_EQ (namesOf (folder), "") << "a folder that is no plug-in bundle";
}

//==============================================================================
TEST (ProgramsHoldingPlugins, TheBoxNamesEachProgramAndItsFilesBeforeAnythingIsTouchedAndCancelLeavesEveryFile)
{
    for (auto installing : { true, false })
    {
        SCOPED_TRACE (installing ? "installation" : "uninstallation");
        UpdatingWizard w;
        FakeRestartManager rm;
        rm.hold (reaper, { w.vst2, w.aax });
        rm.hold (cubase, { w.vst3 });
        // Taken after the wizard has scanned and before the click, so any difference later comes
        // from the run itself.
        auto before = snapshot (w.prefix.programFiles());

        ModalBoxDriver boxes;
        // The answers are lined up before the click because the run goes through all its boxes
        // inside buttonClicked; the driver is checked as soon as that returns.
        boxes.expect (installing ? "Please confirm the installation settings:" : "Uninstalling: ",
                      installing ? "Install Now!" : "Uninstall Now!")
             .expect (heldTitle, "Cancel", [&] (juce::AlertWindow&)
             {
                 // Compared while the box is still open: a check after the run alone could not
                 // tell when a change was made.
                 EXPECT_EQ (snapshot (w.prefix.programFiles()), before) << "the box comes before anything is touched";
             })
             .expect (installing ? "Installation canceled!" : "Uninstallation canceled!", "OK");

        w.wizard->buttonClicked (installing ? &w.wizard->installButton : &w.wizard->uninstallButton);
        boxes.verifyAllAnswered();

        auto expected = juce::String ("These programs have plug-in files open that the ")
                      + (installing ? "installation will replace:\n" : "uninstallation will remove:\n")
                      + "\nREAPER (process 4312)\n"
                      + "    " + w.vst2.getFullPathName() + "\n"
                      + "    " + w.aax.getFullPathName() + "\n"
                      + "\nCubase 13 (process 77)\n"
                      + "    " + w.vst3.getFullPathName() + "\n"
                      + "\nPlease close them (or remove the plug-in from their projects), then choose Retry. Ignore goes on "
                      + "all the same; Cancel ends the " + (installing ? "installation" : "uninstallation")
                      + " and leaves every file as it is.";

        // Comparing with a list of one text also proves that the box came up just once.
        EXPECT_EQ (boxes.messagesOf (heldTitle), juce::StringArray (expected));
        EXPECT_EQ (snapshot (w.prefix.programFiles()), before);
        // Cancelling ends the wizard as an ordinary exit with code 0, not as a failure.
        EXPECT_TRUE (w.quit.quitRequested());
        EXPECT_EQ (w.quit.exitCode(), 0);

        // Only the plug-in binaries are asked about: not the package's other files.
        ASSERT_FALSE (rm.sessions.empty());
        // The first session is the one for all files, in the order VST2, VST3, AAX; those after it
        // ask about single files.
        EXPECT_EQ (rm.sessions[0], juce::Array<juce::File> ({ w.vst2, w.vst3, w.aax }));
        // The log has one line for each program, with its files joined by commas.
        EXPECT_EQ (w.logLinesStartingWith ("Programs using the plug-in files: "),
                   juce::StringArray ("Programs using the plug-in files: REAPER (process 4312) holds " + w.vst2.getFullPathName()
                                          + ", " + w.aax.getFullPathName(),
                                      "Programs using the plug-in files: Cubase 13 (process 77) holds " + w.vst3.getFullPathName()));
    }
}

// Hosts hold every binary of the product at once, and several may run: the box names the first four with
// two files each and says how many more there are, so that its last lines, the buttons' explanation, are not
// cut off at the foot of the screen (the Wine case's screenshot shows the box).
TEST (ProgramsHoldingPlugins, ManyHoldersGiveABoxOfFourProgramsWithTwoFilesEachAndTheCountOfTheRest)
{
    UpdatingWizard w;
    FakeRestartManager rm;

    // Twelve hosts with the process ids 101 to 112, each holding all three binaries, so both
    // limits of the box are passed.
    for (int i = 1; i <= 12; ++i)
        rm.hold ({ "Host " + juce::String (i), (juce::uint32) (100 + i), (juce::int64) i }, { w.vst2, w.vst3, w.aax });

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect (heldTitle, "Cancel")
         .expect ("Installation canceled!", "OK");
    w.wizard->buttonClicked (&w.wizard->installButton);
    boxes.verifyAllAnswered();

    juce::String expected ("These programs have plug-in files open that the installation will replace:\n");

    // Of three files two are shown and 3 - 2 = 1 is counted, which also tests the singular "file".
    for (int i = 1; i <= 4; ++i)
        expected << "\nHost " << i << " (process " << 100 + i << ")\n"
                 << "    " << w.vst2.getFullPathName() << "\n"
                 << "    " << w.vst3.getFullPathName() << "\n"
                 << "    and 1 more plug-in file\n";

    // 12 - 4 = 8 programs remain, this time in the plural.
    expected << "\nand 8 more programs (the Setup Log names each one)\n"
             << "\nPlease close them (or remove the plug-in from their projects), then choose Retry. Ignore goes on "
             << "all the same; Cancel ends the installation and leaves every file as it is.";

    EXPECT_EQ (boxes.messagesOf (heldTitle), juce::StringArray (expected));
    // The limits apply to the box alone: the log still names all twelve, as the box promises.
    EXPECT_EQ (w.logLinesStartingWith ("Programs using the plug-in files: ").size(), 12);
}

TEST (ProgramsHoldingPlugins, RetryAsksAgainAndTheRunGoesOnOnceNothingIsHeld)
{
    UpdatingWizard w;
    FakeRestartManager rm;
    rm.hold (reaper, { w.vst3 });

    ModalBoxDriver boxes;
    // After the first Retry REAPER still holds its file, so the same box returns. During the
    // second one the holders are cleared, so the third query finds nothing and the installation
    // starts without another question.
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect (heldTitle, "Retry")
         .expect (heldTitle, "Retry", [&] (juce::AlertWindow&) { rm.holders.clear(); }) // the DAW is closed
         .expect ("Installation has finished!", "OK");

    w.wizard->buttonClicked (&w.wizard->installButton);
    boxes.verifyAllAnswered();

    EXPECT_EQ (w.vst3.loadFileAsString(), "vst3 64 of Brivance");
    EXPECT_EQ (w.aax.loadFileAsString(), "aax of Brivance");
    // One line for each query: two that name REAPER, then the one that found nothing.
    EXPECT_EQ (w.logLinesStartingWith ("Programs using the plug-in files: ").size(), 3);
    EXPECT_EQ (w.logLinesStartingWith ("Programs using the plug-in files: ")[2],
               "Programs using the plug-in files: none (3 files asked about)");
}

TEST (ProgramsHoldingPlugins, IgnoreGoesOnAndAFileThatCannotBeWrittenStillGetsTheQuestionOfToday)
{
    UpdatingWizard w;
    FakeRestartManager rm;
    rm.hold (reaper, { w.vst2 });

    // A file where the VST3 row's folder must go: that row's folder cannot be created.
    auto vst3Folder = w.vst3.getParentDirectory();
    // This also deletes the installed VST3 file, and it happens after the wizard's scan, so the
    // run meets the obstacle unprepared.
    ASSERT_TRUE (vst3Folder.deleteRecursively());
    writeFile (vst3Folder, "in the way");

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect (heldTitle, "Ignore")
         .expect (questionTitle, "Cancel Installation")
         .expect ("Installation canceled!", "OK");

    w.wizard->buttonClicked (&w.wizard->installButton);
    boxes.verifyAllAnswered();

    // The VST2 row runs before the VST3 row that fails, and cancelling afterwards does not bring
    // its old file back.
    EXPECT_EQ (w.vst2.loadFileAsString(), "vst2 64 of Brivance") << "the run went on after Ignore";
    ASSERT_EQ (boxes.messagesOf (questionTitle).size(), 1);
    // Only the beginning is compared; what follows the path is left open.
    EXPECT_TRUE (boxes.messagesOf (questionTitle)[0].startsWith ("Please close all running applications. Could not create "
                                                                "the directory:\n" + vst3Folder.getFullPathName() + "\n"))
        << boxes.messagesOf (questionTitle)[0];
    // REAPER still holds the VST2 file, but the question is about the VST3 folder, so REAPER must
    // not be named here.
    EXPECT_FALSE (boxes.messagesOf (questionTitle)[0].contains ("In use by")) << boxes.messagesOf (questionTitle)[0];
    EXPECT_EQ (w.aax.loadFileAsString(), "old") << "the rows after the cancelled one are not run";
}

TEST (ProgramsHoldingPlugins, WhereWindowsCannotSayOrNothingIsHeldTheRunIsAsBefore)
{
    // Two reasons for the box to stay away, told apart only by the line they leave in the Setup
    // Log.
    struct Case { const char* description; bool sessionFails; juce::String logLine; };

    for (auto& c : { Case { "Restart Manager fails", true, "Programs using the plug-in files: Windows gave no answer" },
                     Case { "nothing held", false, "Programs using the plug-in files: none (3 files asked about)" } })
    {
        SCOPED_TRACE (c.description);
        UpdatingWizard w;
        FakeRestartManager rm;
        // A program that holds some other file: the query must not report it.
        rm.hold (reaper, { juce::File ("/elsewhere/Other.dll") });

        if (c.sessionFails)
            rm.failingSession = 0;

        ModalBoxDriver boxes;
        // No box about programs is lined up: neither a failed query nor an empty answer may hold
        // up the run.
        boxes.expect ("Uninstalling: ", "Uninstall Now!").expect ("Uninstallation has finished!", "OK");
        w.wizard->buttonClicked (&w.wizard->uninstallButton);
        boxes.verifyAllAnswered();

        EXPECT_FALSE (w.vst2.exists());
        // The whole package goes, not just the binary that was asked about.
        EXPECT_FALSE (w.aaxPackage.exists());
        EXPECT_EQ (w.logLinesStartingWith ("Programs using the plug-in files: "), juce::StringArray (c.logLine));
    }
}

//==============================================================================
TEST (ProgramsHoldingPlugins, TheQuestionAfterAFailureAddsTheProgramsThatHoldItsFile)
{
    // The added text is what must follow the path in the question, and it is empty when the query
    // gives no answer.
    struct Case
    {
        const char* description;
        bool package;
        bool windowsAnswers;
        juce::String added;
    };

    for (auto& c : { Case { "a plug-in file", false, true, "\n\nIn use by:\nREAPER (process 4312)\nCubase 13 (process 77)" },
                     Case { "a plug-in bundle, held through its binary", true, true, "\n\nIn use by:\nREAPER (process 4312)" },
                     Case { "Windows cannot say", false, false, "" } })
    {
        SCOPED_TRACE (c.description);
        Wizard wizard;
        auto folder = wizard.prefix.driveC.getChildFile ("Plugins");
        auto target = folder.getChildFile (c.package ? "Brivance.aaxplugin" : "Brivance.vst3");
        // For a bundle the row removes the folder, but what a program holds is the binary inside
        // it; the question has to find the holder through that binary and still name the folder.
        auto binary = c.package ? target.getChildFile ("Contents/x64/Brivance.aaxplugin") : target;
        writeFile (binary, "old");
        auto& row = wizard.only (c.package ? "AAX_64" : "VST3_64", folder);

        FakeRestartManager rm;
        rm.hold (reaper, { binary });

        // A second holder for the single file shows that each program gets a line of its own, in
        // the order of the answer.
        if (! c.package)
            rm.hold (cubase, { binary });

        // Both programs hold the file in this case, yet with the very first session failing the
        // question must come without any names.
        if (! c.windowsAnswers)
            rm.failingSession = 0;

        // Everything stays root's: "nobody" can take nothing out of it.
        ModalBoxDriver boxes;
        boxes.expect (questionTitle, "Cancel Installation");

        {
            // Only the removal runs with fewer rights; the files were written before, and the
            // checks follow once the scope has ended.
            ScopedUnprivileged nobody;
            EXPECT_FALSE (row.uninstall());
        }

        boxes.verifyAllAnswered();
        // The text says "directory" for a bundle and "file" for a single plug-in, with the path of
        // the row's target rather than of the binary.
        EXPECT_EQ (boxes.messagesOf (questionTitle),
                   juce::StringArray ("Please close all running applications. Could not remove/replace the "
                                      + juce::String (c.package ? "directory" : "file") + ":\n" + target.getFullPathName()
                                      + c.added));
        EXPECT_TRUE (binary.existsAsFile());
    }
}

// An installation leaves a binary that already is the payload's as it is, so a host holding it is not asked
// about: Restart Manager hears only of the binaries that will be replaced. An uninstallation removes them all.
TEST (ProgramsHoldingPlugins, AnInstallationAsksOnlyAboutTheBinariesItReallyReplaces)
{
    // The VST3 binary is held in every case; what varies is the direction of the run and whether
    // that binary already equals the payload's.
    struct Case
    {
        const char* description;
        bool installing;
        bool vst3IsThePayloads;
        bool boxExpected;
    };

    const Case cases[] {
        { "installing: the held VST3 binary is the payload's", true, true, false },
        { "installing: the held VST3 binary differs", true, false, true },
        { "uninstalling: the held VST3 binary is the payload's", false, true, true },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        UpdatingWizard w;

        // The AAX binary is the payload's too, and no program holds it: it is never asked about when installing.
        writeFile (w.aax, "aax of Brivance");

        // Same content as in the payload, so an installation has nothing to replace here, while an
        // uninstallation removes the file all the same.
        if (test.vst3IsThePayloads)
            writeFile (w.vst3, "vst3 64 of Brivance");

        // Content alone cannot tell a rewritten file from one left alone, since both would read
        // the same, so the time is kept to compare after the run.
        auto vst3Before = w.vst3.getCreationTime();
        FakeRestartManager rm;
        rm.hold (reaper, { w.vst3 });

        ModalBoxDriver boxes;
        boxes.expect (test.installing ? "Please confirm the installation settings:" : "Uninstalling: ",
                      test.installing ? "Install Now!" : "Uninstall Now!");

        // With the box the run is cancelled there; without it the installation must reach its end
        // although REAPER still holds the VST3 file.
        if (test.boxExpected)
            boxes.expect (heldTitle, "Cancel").expect (test.installing ? "Installation canceled!" : "Uninstallation canceled!", "OK");
        else
            boxes.expect ("Installation has finished!", "OK");

        w.wizard->buttonClicked (test.installing ? &w.wizard->installButton : &w.wizard->uninstallButton);
        boxes.verifyAllAnswered();

        ASSERT_FALSE (rm.sessions.empty());
        // The session for all files shows the full selection, before any sessions for single
        // files.
        auto asked = rm.sessions[0];

        if (test.installing)
        {
            EXPECT_FALSE (asked.contains (w.aax)) << "an unchanged binary is not asked about";
            // Equal to the payload means not asked about; still "old" means asked about.
            EXPECT_EQ (asked.contains (w.vst3), ! test.vst3IsThePayloads);
            EXPECT_TRUE (asked.contains (w.vst2)) << "a binary that will be replaced is";
        }
        else
        {
            // Here equality with the payload plays no part: even the AAX binary, which matches it,
            // is on the list.
            EXPECT_EQ (asked, juce::Array<juce::File> ({ w.vst2, w.vst3, w.aax }));
        }

        // Just the first case gets this far: the VST2 file is the one binary that had to be
        // replaced, and the held VST3 file must have been passed over.
        if (! test.boxExpected)
        {
            EXPECT_EQ (w.vst2.loadFileAsString(), "vst2 64 of Brivance");
            EXPECT_EQ (w.vst3.loadFileAsString(), "vst3 64 of Brivance");
            EXPECT_EQ (w.vst3.getCreationTime(), vst3Before) << "the held binary stayed the file it was";
        }
    }
}
