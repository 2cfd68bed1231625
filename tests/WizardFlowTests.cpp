// The wizard's flow through its real window: the start-up scan, the confirmation, the runs and their ends.
#include "FileOpsTestSupport.h"

#include "app/QuitRequests.h"
#include "locations/FormatVariants.h"
#include "payload/IntegrityCheck.h"
#include "platform/Platform.h"
#include "support/JucePrinters.h"
#include "support/ModalBoxDriver.h"
#include "support/QuitRecorder.h"
#include "support/RawZip.h"
#include "support/ReparseTags.h"
#include "support/TestPrefix.h"
#include "support/ZipDamage.h"
#include "support/ZipFixture.h"
#include "wizard/LicenseScreen.h"
#include "wizard/WizardFlow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <unistd.h>

namespace
{
    constexpr juce::int64 gigabyte = 1000000000;

    /** The damaged installer's box as the user reads it; its last line names what is damaged. */
    const juce::String damagedTitle ("Damaged installer");
    constexpr int damagedExitCode = 4000;

    juce::String damagedMessage (const juce::String& lastLine)
    {
        return "This installer file is damaged; its download may be incomplete. Nothing has been installed or removed.\n\n"
               "Please download the installer again.\n\n" + lastLine;
    }

    /** Replaces the free-space figure of every volume for as long as it lives. */
    struct FreeSpace
    {
        explicit FreeSpace (std::function<juce::int64 (const juce::File&)> figure)
        {
            platform::setFreeSpaceOverrideForTests (std::move (figure));
        }

        ~FreeSpace()
        {
            platform::setFreeSpaceOverrideForTests (nullptr);
        }
    };

    /** A wizard in a fresh 64-bit prefix where the Avid plug-in folder exists, agreed and scanned. */
    struct ScannedWizard
    {
        explicit ScannedWizard (const ZipFixture& fixture = ZipFixture::product(),
                                TestPrefix::Arch arch = TestPrefix::Arch::win64, bool scan = true)
            : ScannedWizard (fixture.build(), arch, scan)
        {
        }

        explicit ScannedWizard (const juce::MemoryBlock& payload, TestPrefix::Arch arch = TestPrefix::Arch::win64,
                                bool scan = true)
            : prefix (arch),
              avid (prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins")),
              zip ((avid.createDirectory(), payload)),
              wizard ("", &lookAndFeel, ZipFixture::toChunks (zip))
        {
            if (scan)
                wizard.handleCommandMessage (1);
        }

        MainContentComponent::PluginLocationInstaller& row (const juce::String& keySuffix)
        {
            for (auto* installer : wizard.installers)
                if (installer->getLocationKeySuffix() == keySuffix)
                    return *installer;

            ADD_FAILURE() << "no row " << keySuffix;
            return *wizard.installers.getFirst();
        }

        void allRowsOff()
        {
            for (auto* installer : wizard.installers)
                installer->enableToggle.setToggleState (false, juce::dontSendNotification);
        }

        TestPrefix prefix;
        juce::File avid;
        QuitRecorder quit;
        FreeSpace freeSpace { [] (const juce::File&) { return 50 * gigabyte; } };
        MyLookAndFeel lookAndFeel;
        juce::MemoryBlock zip;
        MainContentComponent wizard;
    };

    /** Samples the progress box while a flow runs: the fraction shown with each status line. */
    struct ProgressSampler final : private juce::Timer
    {
        explicit ProgressSampler (MainContentComponent& w) : wizard (w) { startTimer (1); }
        ~ProgressSampler() override { stopTimer(); }

        float fractionWhile (const juce::String& statusLine) const
        {
            for (auto& [status, fraction] : samples)
                if (status == statusLine)
                    return fraction;

            return -1.0f;
        }

        void timerCallback() override
        {
            auto& box = wizard.progressComponent;

            if (box.isVisible() && box.statusText.isNotEmpty())
                samples.emplace_back (box.statusText, box.progress);
        }

        MainContentComponent& wizard;
        std::vector<std::pair<juce::String, float>> samples;
    };

    /** Clicks "Install Now!", which must show the "Not Enough Space!" box and nothing else; its message. */
    juce::String notEnoughSpaceAfterInstallNow (MainContentComponent& wizard)
    {
        ModalBoxDriver boxes;
        boxes.expect ("Not Enough Space!", "OK");
        wizard.buttonClicked (&wizard.installButton);
        boxes.verifyAllAnswered();

        auto messages = boxes.messagesOf ("Not Enough Space!");
        return messages.isEmpty() ? juce::String() : messages[0];
    }
}

//==============================================================================
TEST (WizardText, WholeMegabytesRoundUpAndTruncateTowardZero)
{
    const std::pair<juce::int64, juce::int64> cases[] = {
        { 1, 1 }, { 1000000, 1 }, { 1000001, 2 }, { 0, 0 }, { -1999998, 0 },
        { -1999999, -1 }, { -2000000, -1 }, { -2500000, -1 }, { -2999999, -2 },
    };

    for (auto& [bytes, megabytes] : cases)
        EXPECT_EQ (toWholeMegabytes (bytes), megabytes) << bytes << " bytes";
}

TEST (WizardText, MegabytesShowAsGigabytesFromOneThousand)
{
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "0 MB" }, { 999, "999 MB" }, { 1000, "1.00 GB" }, { 1500, "1.50 GB" },
        { 123456, "123.46 GB" }, { -4, "-4 MB" }, { toWholeMegabytes (30500000001), "30.50 GB" },
    };

    for (auto& [megabytes, text] : cases)
        EXPECT_EQ (formatMegabytes (megabytes), juce::String (text)) << megabytes;
}

TEST (WizardText, JoinLinesEndsEveryItemWithALineBreak)
{
    EXPECT_EQ (joinLines ({}), "");
    EXPECT_EQ (joinLines ({ "a", "b" }), "a\nb\n");
}

//==============================================================================
TEST (WizardFlow, UninstallStaysHiddenUntilTheScanAndIsEnabledOnlyWhenSomethingIsInstalled)
{
    ScannedWizard fresh (ZipFixture::product(), TestPrefix::Arch::win64, false);
    EXPECT_FALSE (fresh.wizard.uninstallButton.isVisible());

    fresh.wizard.handleCommandMessage (1);
    EXPECT_TRUE (fresh.wizard.uninstallButton.isVisible());
    EXPECT_FALSE (fresh.wizard.uninstallButton.isEnabled());
    EXPECT_TRUE (fresh.wizard.installButton.isEnabled());
    EXPECT_TRUE (fresh.wizard.cancelButton.isEnabled());

    ScannedWizard installedBefore (ZipFixture::product(), TestPrefix::Arch::win64, false);
    auto old = installedBefore.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");
    old.getParentDirectory().createDirectory();
    old.replaceWithText ("old");

    installedBefore.wizard.handleCommandMessage (1);
    EXPECT_TRUE (installedBefore.wizard.uninstallButton.isEnabled());
}

TEST (WizardFlow, ConfirmationListsWhatIsNewAndTheSpacePerVolume)
{
    ScannedWizard w;
    auto pf = w.prefix.programFiles();

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Cancel", [&] (juce::AlertWindow&)
    {
        // No second flow can start while this one waits for an answer.
        EXPECT_FALSE (w.wizard.installButton.isEnabled());
        EXPECT_FALSE (w.wizard.cancelButton.isEnabled());
    });

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    auto expected = juce::String ("The following directories will be created:\n")
                  + pf.getChildFile ("VSTPlugins/Vantrel").getFullPathName() + "\n"
                  + pf.getChildFile ("Common Files/VST3/Vantrel").getFullPathName() + "\n"
                  + w.avid.getChildFile ("Vantrel").getFullPathName() + "\n\n"
                  + "The following files will be created:\n"
                  + pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").getFullPathName() + "\n"
                  + pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").getFullPathName() + "\n"
                  + w.avid.getChildFile ("Vantrel/Brivance.aaxplugin").getFullPathName() + "\n\n"
                  + "\n"
                  + "Required additional space on 'C:\\ ': 1 MB   Free space on disk: 49.99 GB\n"
                  + "\n";

    EXPECT_EQ (boxes.messagesOf ("Please confirm the installation settings:"), juce::StringArray (expected));

    // "Cancel" goes back to the main page as it was, with nothing written.
    EXPECT_TRUE (w.wizard.installButton.isEnabled());
    EXPECT_TRUE (w.wizard.cancelButton.isEnabled());
    EXPECT_FALSE (pf.getChildFile ("VSTPlugins").exists());
    EXPECT_FALSE (w.quit.quitRequested());
}

TEST (WizardFlow, ConfirmationListsReplacementsAndFreedSpace)
{
    ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);
    auto dll = w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");
    dll.getParentDirectory().createDirectory();
    juce::MemoryBlock big (2500000);
    dll.replaceWithData (big.getData(), big.getSize());
    w.wizard.handleCommandMessage (1);

    for (auto* installer : w.wizard.installers)
        installer->enableToggle.setToggleState (installer == &w.row ("VST_64"), juce::dontSendNotification);

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Cancel");
    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    EXPECT_EQ (boxes.messagesOf ("Please confirm the installation settings:"),
               juce::StringArray ("The following files will be replaced:\n" + dll.getFullPathName() + "\n\n"
                                  + "\nFreed hard disk space on 'C:\\ ': -1 MB\n\n"));
}

TEST (WizardFlow, EveryRowOffConfirmsTwoLineBreaksAndFinishesWithoutWriting)
{
    ScannedWizard w;
    w.allRowsOff();

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("Installation has finished!", "OK", [&] (juce::AlertWindow& box)
         {
             EXPECT_EQ (getAlertMessage (box), "");
             EXPECT_FALSE (w.wizard.installButton.isEnabled());
             EXPECT_FALSE (w.wizard.uninstallButton.isEnabled());
         });

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    EXPECT_EQ (boxes.messagesOf ("Please confirm the installation settings:"), juce::StringArray ("\n\n"));
    EXPECT_TRUE (w.quit.quitRequested());
    EXPECT_EQ (w.quit.exitCode(), 0);
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("VSTPlugins").exists());
}

TEST (WizardFlow, NotEnoughSpaceOnOneOfTwoVolumesWarnsOnItsLineAndWritesNothing)
{
    ScannedWizard w;
    auto elsewhere = w.prefix.root.getChildFile ("elsewhere");
    w.row ("VST3_64").folderChooser.setCurrentFile (elsewhere, false, juce::dontSendNotification);

    // C: has room; the other volume (Wine's Z: for everything outside drive_c) has none to spare.
    platform::setFreeSpaceOverrideForTests ([&] (const juce::File& f)
    {
        return f.isAChildOf (w.prefix.driveC) ? 50 * gigabyte : volumeSpaceReserve;
    });

    auto message = notEnoughSpaceAfterInstallNow (w.wizard);
    auto space = juce::String ("Required additional space on 'C:\\ ': 1 MB   Free space on disk: 49.99 GB\n")
               + "Warning!:Required additional space on 'Z:\\ ': 1 MB   Free space on disk: 0 MB\n";

    EXPECT_TRUE (message.startsWith (space + "\nThe following directories will be created:\n")) << message;
    EXPECT_FALSE (elsewhere.exists());
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("VSTPlugins").exists());
    EXPECT_TRUE (w.wizard.installButton.isEnabled());
    EXPECT_FALSE (w.quit.quitRequested());
}

TEST (WizardFlow, APackageFolderThatIsALinkToALargeTreeFreesNothingOnAFullVolume)
{
    // The installed AAX package is a link to 3 GB of samples elsewhere (sparse, so it costs no disk). The
    // removal deletes only the link, so the full volume has no room for the new package.
    ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);
    auto samples = w.prefix.driveC.getChildFile ("Samples");
    ASSERT_TRUE (samples.createDirectory().wasOk());
    ASSERT_TRUE (samples.getChildFile ("Huge.wav").create().wasOk());
    ASSERT_EQ (truncate (samples.getChildFile ("Huge.wav").getFullPathName().toRawUTF8(), 3 * gigabyte), 0);
    ASSERT_TRUE (w.avid.getChildFile ("Vantrel").createDirectory().wasOk());
    ASSERT_TRUE (samples.createSymbolicLink (w.avid.getChildFile ("Vantrel/Brivance.aaxplugin"), true));
    w.wizard.handleCommandMessage (1);
    platform::setFreeSpaceOverrideForTests ([] (const juce::File&) { return volumeSpaceReserve; });

    auto message = notEnoughSpaceAfterInstallNow (w.wizard);
    EXPECT_TRUE (message.startsWith ("Warning!:Required additional space on 'C:\\ ': 1 MB   Free space on disk: 0 MB\n"))
        << message;
    EXPECT_TRUE (w.avid.getChildFile ("Vantrel/Brivance.aaxplugin").isSymbolicLink());
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("VSTPlugins").exists());
}

TEST (WizardFlow, CompressionBombsCountWithTheSizeTheyUnpackToBeforeAnythingIsWritten)
{
    // A gigabyte of zeros packed into a megabyte, in a package and in the library. (An entry that claims to be
    // smaller than it unpacks is a damaged one, which never gets as far as a plan.)
    auto zip = RawZip::product();
    zip.addZeros ("AAX/Brivance.aaxplugin/Contents/x64/Zeros.bin", 1 << 30);
    zip.addFolder ("ContentLibrary/");
    zip.addZeros ("ContentLibrary/Zeros.bin", 1 << 30);
    ScannedWizard w (zip.build());
    platform::setFreeSpaceOverrideForTests ([] (const juce::File&) { return 2 * gigabyte; });

    auto message = notEnoughSpaceAfterInstallNow (w.wizard);
    // Two gigabytes of zeros (2147 MB) and the product's own few megabytes; the 2 GB disk keeps its reserve.
    EXPECT_TRUE (message.startsWith ("Warning!:Required additional space on 'C:\\ ': 2.15 GB   Free space on disk: 1.99 GB\n"))
        << message;
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vantrel").exists());
    EXPECT_FALSE (w.prefix.programData().getChildFile ("Vantrel").exists());
}

TEST (WizardFlow, InstallationWritesEveryRowAndTheFractionsCountAllRows)
{
    auto fixture = ZipFixture::product().addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "vst2 32")
                                        .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "vst3 32");
    ScannedWizard w (fixture, TestPrefix::Arch::win32);

    // Five rows: VST 32, VST 64, VST3 32, VST3 64, AAX; only the first and third take part here.
    ASSERT_EQ (w.wizard.installers.size(), 5);

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("Installation has finished!", "OK");

    ProgressSampler sampler (w.wizard);
    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    auto vst2 = w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");
    auto vst3 = w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");

    EXPECT_EQ (vst2.loadFileAsString(), "vst2 32");
    EXPECT_EQ (vst3.loadFileAsString(), "vst3 32");
    EXPECT_FLOAT_EQ (sampler.fractionWhile ("Create File: " + vst2.getFullPathName()), 0.0f);
    EXPECT_FLOAT_EQ (sampler.fractionWhile ("Create File: " + vst3.getFullPathName()), 2.0f / 5.0f);
    EXPECT_FALSE (w.prefix.programFilesX86().exists());
    EXPECT_EQ (w.quit.exitCode(), 0);
}

TEST (WizardFlow, AnUpdateFromADamagedPluginEntryKeepsTheInstalledPlugin)
{
    struct Case { const char* description; std::function<void (RawZip&)> damage; juce::String box; };

    // Data that unpacks to other bytes than its record says is a damaged installer, found before the plan; a
    // link is sound data, but not a plug-in, and found by the row before it removes anything.
    const std::vector<Case> cases
    {
        { "data longer than its record", [] (RawZip& z) { z.find ("VST 64bit/Brivance.dll")->centralUncompressedSize = 3; },
          damagedTitle },
        { "a link in the plug-in's place", [] (RawZip& z) { z.removeStartingWith ("VST 64bit/Brivance.dll");
                                                            z.addLink ("VST 64bit/Brivance.dll", "../VST3 64bit/Brivance.vst3"); },
          "Error" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto zip = RawZip::product();
        c.damage (zip);
        ScannedWizard w (zip.build(), TestPrefix::Arch::win64, false);
        auto installed = w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");
        installed.getParentDirectory().createDirectory();
        ASSERT_TRUE (installed.replaceWithText ("the plug-in the user has"));
        w.wizard.handleCommandMessage (1);

        ModalBoxDriver boxes;

        if (c.box == "Error")
            boxes.expect ("Please confirm the installation settings:", "Install Now!")
                 .expect ("Error", "OK")
                 .expect ("Installation canceled!", "OK");
        else
            boxes.expect (c.box, "OK");

        w.wizard.buttonClicked (&w.wizard.installButton);
        boxes.verifyAllAnswered();

        if (c.box == "Error")
            EXPECT_TRUE (boxes.messagesOf ("Error")[0].startsWith ("Could not create:\n" + installed.getFullPathName() + "\n"))
                << boxes.messagesOf ("Error")[0];
        else
            EXPECT_EQ (w.quit.exitCode(), damagedExitCode);

        EXPECT_EQ (installed.loadFileAsString(), "the plug-in the user has");
        EXPECT_FALSE (installed.isSymbolicLink());
    }
}

TEST (WizardFlow, FirstRunThatFailsStopsTheInstallation)
{
    ScannedWizard w;

    // A file where the VST folder must go: creating it fails, and the user cancels.
    auto blocker = w.prefix.programFiles().getChildFile ("VSTPlugins");
    blocker.getParentDirectory().createDirectory();
    blocker.replaceWithText ("in the way");

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("An error has occurred", "Cancel Installation")
         .expect ("Installation canceled!", "OK");

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    EXPECT_TRUE (w.quit.quitRequested());
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("Common Files/VST3").exists()) << "later rows are not run";
    EXPECT_FALSE (w.avid.getChildFile ("Vantrel").exists());
}

TEST (WizardFlow, QuitDuringARunStopsTheRowAtItsNextStepWithoutAnotherBox)
{
    ScannedWizard w;
    auto blocker = w.prefix.programFiles().getChildFile ("VSTPlugins");
    blocker.getParentDirectory().createDirectory();
    blocker.replaceWithText ("in the way");

    // The window's close button is pressed while the first row asks what to do; the user then says
    // Ignore. The row's next failure would ask again, but no box opens once the program is ending: the
    // row stops as if cancelled, and so does the run, without its cancelled box.
    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("An error has occurred", "Ignore", [] (juce::AlertWindow&) { quitApplication(); });

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    EXPECT_EQ (boxes.getSeen().size(), 2);
    EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { std::nullopt })) << "quit once, without a code";
    EXPECT_EQ (w.wizard.settingsStore.getSetting ("InstallLocation_Brivance_VST_64", {}), "");
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("Common Files/VST3").exists()) << "the next row never started";
}

namespace
{
    /** Asks to quit once, on the message thread, as soon as the row shows "finished": in the progress
        steps that follow the row, before the next one starts. */
    struct QuitWhenRowFinishes final : private juce::Timer
    {
        explicit QuitWhenRowFinishes (MainContentComponent::PluginLocationInstaller& r) : row (r) { startTimer (1); }
        ~QuitWhenRowFinishes() override { stopTimer(); }

        void timerCallback() override
        {
            if (row.resultText != "finished")
                return;

            stopTimer();
            quitApplication();
        }

        MainContentComponent::PluginLocationInstaller& row;
    };
}

TEST (WizardFlow, NoRowStartsOnceAQuitHasBeenRequested)
{
    for (auto installing : { true, false })
    {
        SCOPED_TRACE (installing ? "installation" : "uninstallation");
        ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);
        auto vst3 = w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");

        if (! installing)
        {
            w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll").create();
            vst3.create();
        }

        w.wizard.handleCommandMessage (1);

        ModalBoxDriver boxes;
        boxes.expect (installing ? "Please confirm the installation settings:" : "Uninstalling: ",
                      installing ? "Install Now!" : "Uninstall Now!");

        QuitWhenRowFinishes quitAfterFirstRow (w.row ("VST_64"));
        w.wizard.buttonClicked (installing ? &w.wizard.installButton : &w.wizard.uninstallButton);
        boxes.verifyAllAnswered();

        EXPECT_EQ (w.row ("VST_64").resultText, "finished");
        EXPECT_EQ (w.row ("VST3_64").resultText, "") << "the next row never started";
        EXPECT_EQ (vst3.exists(), ! installing);
        EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { std::nullopt })) << "quit once, without a code";
        EXPECT_EQ (boxes.getSeen().size(), 1) << "no box after the quit";
    }
}

TEST (WizardFlow, QuitWhileTheConfirmationIsOpenInstallsNothing)
{
    ScannedWizard w;

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!", [] (juce::AlertWindow&) { quitApplication(); });

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    EXPECT_TRUE (w.quit.quitRequested());
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("VSTPlugins").exists());
}

TEST (WizardFlow, UninstallationConfirmsWhatIsRemovedAndRemovesIt)
{
    ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);
    auto dll = w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");
    dll.getParentDirectory().createDirectory();
    dll.replaceWithText ("old");
    w.wizard.handleCommandMessage (1);

    ModalBoxDriver boxes;
    boxes.expect ("Uninstalling: ", "Uninstall Now!")
         .expect ("Uninstallation has finished!", "OK", [&] (juce::AlertWindow&)
         {
             EXPECT_FALSE (w.wizard.installButton.isEnabled());
             EXPECT_FALSE (w.wizard.uninstallButton.isEnabled());
         });

    w.wizard.buttonClicked (&w.wizard.uninstallButton);
    boxes.verifyAllAnswered();

    EXPECT_EQ (boxes.messagesOf ("Uninstalling: "),
               juce::StringArray ("The following files will be removed:\n" + dll.getFullPathName() + "\n\n"));
    EXPECT_FALSE (dll.exists());
    EXPECT_TRUE (dll.getParentDirectory().isDirectory()) << "the chosen folder stays";
    EXPECT_TRUE (w.quit.quitRequested());
}

// A library that is a link (or a junction) goes as a link, and the user is told so. One chosen in a cloud-synced
// Documents folder is a reparse point on Windows too, but no link: it is listed plainly, and its files go.
TEST (WizardFlow, UninstallingALibraryThatIsALinkSaysThatOnlyTheLinkGoes)
{
    for (auto tag : { ReparseTags::symbolicLink, ReparseTags::junction, ReparseTags::cloudFiles })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) tag));
        ScannedWizard w (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "a"),
                         TestPrefix::Arch::win64, false);
        ReparseTags tags;
        auto samples = w.prefix.driveC.getChildFile ("users/Me/OneDrive/Samples");
        ASSERT_TRUE (samples.getChildFile ("Mine.vtl3").create().wasOk());
        auto library = w.prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance");
        ASSERT_TRUE (library.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (samples.createSymbolicLink (library, true));
        tags.set (library, tag);
        w.wizard.handleCommandMessage (1);
        w.allRowsOff();
        w.row ("ContentLibrary").enableToggle.setToggleState (true, juce::dontSendNotification);
        w.wizard.logEditor.setVisible (true);

        ModalBoxDriver boxes;
        boxes.expect ("Uninstalling: ", "Uninstall Now!").expect ("Uninstallation has finished!", "OK");
        w.wizard.buttonClicked (&w.wizard.uninstallButton);
        boxes.verifyAllAnswered();

        const auto isLink = tag != ReparseTags::cloudFiles;
        const auto onlyTheLink = " (only this link: " + samples.getFullPathName() + " stays)";
        EXPECT_EQ (boxes.messagesOf ("Uninstalling: ")[0], "The following files will be removed:\n" + library.getFullPathName()
                                                               + (isLink ? onlyTheLink : juce::String()) + "\n\n");
        EXPECT_EQ (w.wizard.logEditor.getText().contains ("Remove Link Only: " + library.getFullPathName() + " ("
                                                          + samples.getFullPathName() + " stays)"),
                   isLink);
        EXPECT_FALSE (library.exists());
        EXPECT_EQ (samples.getChildFile ("Mine.vtl3").existsAsFile(), isLink);
    }
}

TEST (WizardFlow, UninstallationWithEveryRowOffHasAnEmptyMessageAndFinishes)
{
    ScannedWizard w;
    w.allRowsOff();

    ModalBoxDriver boxes;
    boxes.expect ("Uninstalling: ", "Uninstall Now!")
         .expect ("Uninstallation has finished!", "OK");

    w.wizard.buttonClicked (&w.wizard.uninstallButton);
    boxes.verifyAllAnswered();

    EXPECT_EQ (boxes.messagesOf ("Uninstalling: "), juce::StringArray (""));
}

TEST (WizardFlow, FailedUninstallationStopsAndSaysSo)
{
    ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);

    // The VST "file" is a folder with more than 150 files: its removal refuses, and the run stops.
    auto folder = w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");
    folder.createDirectory();

    for (int i = 0; i < 151; ++i)
        folder.getChildFile ("f" + juce::String (i)).replaceWithText ("x");

    auto vst3 = w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
    vst3.getParentDirectory().createDirectory();
    vst3.replaceWithText ("old");
    w.wizard.handleCommandMessage (1);

    ModalBoxDriver boxes;
    boxes.expect ("Uninstalling: ", "Uninstall Now!")
         .expect ("Internal Error", "OK")
         .expect ("Uninstallation canceled!", "OK");

    w.wizard.buttonClicked (&w.wizard.uninstallButton);
    boxes.verifyAllAnswered();

    EXPECT_TRUE (vst3.existsAsFile()) << "later rows are not run";
    EXPECT_TRUE (w.quit.quitRequested());
}

TEST (WizardFlow, InstallNowDoesNothingBeforeTheStartUpScan)
{
    // A quick second click on "I Agree" lands on "Install Now!" before the scan has given the rows their
    // folders; it must neither ask nor write anything (a row without a folder would write beside the program).
    ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);
    ModalBoxDriver boxes;

    w.wizard.buttonClicked (&w.wizard.installButton);
    w.wizard.buttonClicked (&w.wizard.uninstallButton);
    runMessageLoopFor (200);

    EXPECT_TRUE (boxes.getSeen().isEmpty());
    EXPECT_FALSE (w.quit.quitRequested());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Brivance.dll").exists());
}

//==============================================================================
TEST (WizardFlow, AQuitDuringTheStartUpScanEndsTheScan)
{
    // A failed archive check asks to quit; the rows after it are neither set up nor searched for.
    ScannedWizard w (ZipFixture::product().remove ("VST 64bit/Brivance.dll").remove ("VST 64bit/"),
                     TestPrefix::Arch::win64, false);
    w.prefix.programFiles().getChildFile ("Common Files/VST3").createDirectory();
    auto unsetFolder = w.row ("VST3_64").getChosenFolder();

    ModalBoxDriver boxes;
    boxes.expect ("Internal Error", "OK");
    w.wizard.handleCommandMessage (1);
    boxes.verifyAllAnswered();

    EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { 3000 }));
    EXPECT_EQ (w.row ("VST3_64").enableToggle.getButtonText(), "") << "the next row was not set up";
    EXPECT_EQ (w.row ("VST3_64").getChosenFolder(), unsetFolder);
    EXPECT_FALSE (w.wizard.uninstallButton.isVisible());

    // Nor does a second scan message start anything.
    w.wizard.handleCommandMessage (1);
    EXPECT_EQ (w.row ("VST3_64").getChosenFolder(), unsetFolder);
}

namespace
{
    /** Asks to quit at the first message-loop run after it is made, as the window's close button would. */
    struct QuitAtTheFirstStep final : private juce::Timer
    {
        QuitAtTheFirstStep() { startTimer (1); }
        ~QuitAtTheFirstStep() override { stopTimer(); }

        void timerCallback() override
        {
            stopTimer();
            quitApplication();
        }
    };
}

TEST (WizardFlow, AfterAQuitTheScanStillChecksEveryRemainingRowsArchiveItem)
{
    // The close button is pressed in the scan's first progress step; the AAX row comes later and has no
    // item in the payload. No box opens and no row is set up any more, but the program ends with the
    // payload's code.
    ScannedWizard w (ZipFixture::product().remove ("AAX/").remove ("AAX/Brivance.aaxplugin/")
                                          .remove ("AAX/Brivance.aaxplugin/Contents/")
                                          .remove ("AAX/Brivance.aaxplugin/Contents/x64/")
                                          .remove ("AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin"),
                     TestPrefix::Arch::win64, false);
    ASSERT_FALSE (w.wizard.hasArchiveFolder ("AAX/"));
    QuitAtTheFirstStep closeButton;

    ModalBoxDriver boxes;
    w.wizard.handleCommandMessage (1);

    EXPECT_TRUE (boxes.getSeen().isEmpty());
    EXPECT_EQ (w.row ("AAX_64").enableToggle.getButtonText(), "") << "the AAX row was not set up";
    EXPECT_EQ (w.quit.exitCode(), 3000);
}

namespace
{
    /** Presses and releases the left button over the component, through its window, as the system would:
        the window decides which component gets the click. */
    void clickThroughTheWindow (juce::Component& target, juce::ModifierKeys keys = {})
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);

        auto position = peer->globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre()).toFloat());
        auto now = juce::Time::currentTimeMillis();
        auto send = [&] (juce::ModifierKeys buttons, juce::int64 time)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        };

        // JUCE takes the keys held with a click from its record of the keyboard.
        const auto heldBefore = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = keys;
        send (keys.withFlags (juce::ModifierKeys::leftButtonModifier), now);
        send (keys, now + 20);
        juce::ModifierKeys::currentModifiers = heldBefore;
    }

    bool anyRowHasFocus (MainContentComponent& wizard)
    {
        for (auto* installer : wizard.installers)
            if (installer->hasKeyboardFocus (true))
                return true;

        return false;
    }

    /** Calls its action once, on the message thread, while the status line starts with the text. */
    struct DuringStatus final : private juce::Timer
    {
        DuringStatus (MainContentComponent& w, juce::String prefixToWaitFor, std::function<void()> actionToRun)
            : wizard (w), prefix (std::move (prefixToWaitFor)), action (std::move (actionToRun))
        {
            startTimer (1);
        }

        ~DuringStatus() override { stopTimer(); }

        void timerCallback() override
        {
            if (done || ! wizard.progressComponent.isVisible() || ! wizard.progressComponent.statusText.startsWith (prefix))
                return;

            done = true;
            action();
        }

        MainContentComponent& wizard;
        juce::String prefix;
        std::function<void()> action;
        bool done = false;
    };
}

// The message loop runs at every progress step, so clicks and keys would reach the rows while a flow runs;
// a run must do what was confirmed.
TEST (WizardFlow, RowsTakeNoClicksOrKeysWhileAFlowRunsAndLookTheSame)
{
    ScannedWizard w;
    w.wizard.licenseScreen->setVisible (false); // as "I Agree" leaves it
    w.wizard.setVisible (true);
    w.wizard.addToDesktop (0);

    auto& vst2 = w.row ("VST_64");
    auto& vst3 = w.row ("VST3_64");
    auto labels = juce::StringArray { vst2.enableToggle.getButtonText(), vst3.enableToggle.getButtonText() };

    // These clicks do reach a row of the main page when no flow runs.
    clickThroughTheWindow (vst3.enableToggle);
    ASSERT_FALSE (vst3.isSwitchedOn());
    clickThroughTheWindow (vst3.enableToggle);
    ASSERT_TRUE (vst3.isSwitchedOn());

    juce::Component* chooserBox = nullptr;

    for (auto* child : vst2.folderChooser.getChildren())
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            chooserBox = child;

    ASSERT_NE (chooserBox, nullptr);

    // A flow that returns to the main page gives the rows back.
    {
        ModalBoxDriver boxes;
        boxes.expect ("Please confirm the installation settings:", "Cancel", [&] (juce::AlertWindow&)
        {
            EXPECT_TRUE (vst2.isLocked());
            EXPECT_TRUE (vst3.isLocked());
        });

        w.wizard.buttonClicked (&w.wizard.installButton);
        boxes.verifyAllAnswered();
    }

    EXPECT_FALSE (vst3.isLocked());
    EXPECT_TRUE (chooserBox->getWantsKeyboardFocus()) << "focus wishes come back";
    chooserBox->grabKeyboardFocus();

    auto vst2Folder = vst2.getChosenFolder();
    bool hadFocusDuringRun = true, lookedDisabled = true;

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("Installation has finished!", "OK");

    DuringStatus poke (w.wizard, "Create File: ", [&]
    {
        hadFocusDuringRun = anyRowHasFocus (w.wizard);
        lookedDisabled = ! vst2.isEnabled() || ! vst3.isEnabled() || ! vst3.enableToggle.isEnabled()
                         || ! vst2.folderChooser.isEnabled();

        clickThroughTheWindow (vst3.enableToggle);
        clickThroughTheWindow (vst2.enableToggle);

        // Tab would move the focus into a row, and arrow keys would change a focused folder box.
        if (auto* peer = w.wizard.getPeer())
        {
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
        }

        EXPECT_FALSE (anyRowHasFocus (w.wizard));
    });

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    ASSERT_TRUE (poke.done);
    EXPECT_FALSE (hadFocusDuringRun);
    EXPECT_FALSE (lookedDisabled) << "a locked row is drawn as before";
    EXPECT_TRUE (vst2.isSwitchedOn());
    EXPECT_TRUE (vst3.isSwitchedOn());
    EXPECT_EQ (vst2.getChosenFolder(), vst2Folder);
    EXPECT_EQ (vst2.enableToggle.getButtonText(), labels[0]);
    EXPECT_EQ (vst3.enableToggle.getButtonText(), labels[1]);
    EXPECT_TRUE (w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll").existsAsFile());
    EXPECT_TRUE (w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").existsAsFile());

    w.wizard.removeFromDesktop();
}

namespace
{
    /** What a screen reader can do to a row: it finds the row's controls through their accessibility
        handlers and flips every toggle it finds there. Returns the actions the handlers offered (toggle,
        press, show menu) and the values they would take, as "control: action". */
    juce::StringArray actOnRowAsAScreenReader (MainContentComponent::PluginLocationInstaller& row)
    {
        juce::StringArray offered;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
        {
            for (auto* control : parent.getChildren())
            {
                visit (*control);
                auto* handler = control->getAccessibilityHandler();

                if (handler == nullptr)
                    continue;

                auto name = row.getLocationKeySuffix() + " " + handler->getTitle();
                auto& actions = handler->getActions();

                for (auto [type, word] : { std::pair { juce::AccessibilityActionType::toggle, "toggle" },
                                           std::pair { juce::AccessibilityActionType::press, "press" },
                                           std::pair { juce::AccessibilityActionType::showMenu, "show menu" } })
                    if (actions.contains (type))
                        offered.add (name + ": " + word);

                if (auto* value = handler->getValueInterface(); value != nullptr && ! value->isReadOnly())
                    offered.add (name + ": value");

                // Pressing "..." would open a folder dialog, and a list would open over the run: a flipped
                // toggle shows the fault on its own.
                actions.invoke (juce::AccessibilityActionType::toggle);
            }
        };

        visit (row);
        return offered;
    }

    /** Calls its action once, on the message thread, as soon as the condition holds. */
    struct OnceWhen final : private juce::Timer
    {
        OnceWhen (std::function<bool()> conditionToWaitFor, std::function<void()> actionToRun)
            : condition (std::move (conditionToWaitFor)), action (std::move (actionToRun))
        {
            startTimer (1);
        }

        ~OnceWhen() override { stopTimer(); }

        void timerCallback() override
        {
            if (done || ! condition())
                return;

            done = true;
            action();
        }

        std::function<bool()> condition;
        std::function<void()> action;
        bool done = false;
    };
}

// A screen reader reaches the rows through JUCE's accessibility handlers, which act on the controls directly,
// whatever the mouse and the keyboard may do: while the confirmation is open and between two rows of a run,
// no row may be changed that way.
TEST (WizardFlow, AScreenReaderCannotChangeALockedRow)
{
    ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);
    w.wizard.setVisible (true);
    w.wizard.addToDesktop (0);

    // Agreed as a person does, so that the main page is what a screen reader finds.
    w.wizard.licenseScreen->agreeButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.wizard.uninstallButton.isVisible(); }, 30000));

    auto& vst2 = w.row ("VST_64");
    auto& vst3 = w.row ("VST3_64");
    auto& aax = w.row ("AAX_64");
    auto* toggle = vst3.enableToggle.getAccessibilityHandler();
    ASSERT_NE (toggle, nullptr) << "an idle row is in the tree";
    ASSERT_TRUE (toggle->getActions().invoke (juce::AccessibilityActionType::toggle));
    ASSERT_FALSE (vst3.isSwitchedOn()) << "and a screen reader can switch it";
    toggle->getActions().invoke (juce::AccessibilityActionType::toggle);
    ASSERT_TRUE (vst3.isSwitchedOn());

    const juce::File folders[] = { vst2.getChosenFolder(), vst3.getChosenFolder(), aax.getChosenFolder() };
    juce::StringArray offeredWhileLocked;
    auto actOnEveryRow = [&]
    {
        for (auto* row : w.wizard.installers)
            offeredWhileLocked.addArray (actOnRowAsAScreenReader (*row));
    };

    // A confirmation answered "Cancel" leaves the rows as they were, and gives them back to the screen reader.
    {
        ModalBoxDriver boxes;
        boxes.expect ("Please confirm the installation settings:", "Cancel", [&] (juce::AlertWindow&) { actOnEveryRow(); });
        w.wizard.buttonClicked (&w.wizard.installButton);
        boxes.verifyAllAnswered();
    }

    EXPECT_TRUE (vst2.isSwitchedOn() && vst3.isSwitchedOn() && aax.isSwitchedOn());
    toggle = vst3.enableToggle.getAccessibilityHandler();
    ASSERT_NE (toggle, nullptr) << "back in the tree";
    EXPECT_TRUE (toggle->getActions().contains (juce::AccessibilityActionType::toggle));

    // Confirmed, then poked while the box is open and again when the first row is done and the others wait.
    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!", [&] (juce::AlertWindow&) { actOnEveryRow(); })
         .expect ("Installation has finished!", "OK");

    OnceWhen betweenRows ([&] { return vst2.resultText == "finished" && aax.resultText.isEmpty(); }, actOnEveryRow);

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    EXPECT_TRUE (betweenRows.done);
    EXPECT_TRUE (offeredWhileLocked.isEmpty()) << "what a screen reader found on a locked row:\n"
                                                << offeredWhileLocked.joinIntoString ("\n");
    EXPECT_TRUE (vst2.isSwitchedOn() && vst3.isSwitchedOn() && aax.isSwitchedOn());
    EXPECT_EQ (vst2.getChosenFolder(), folders[0]);
    EXPECT_EQ (vst3.getChosenFolder(), folders[1]);
    EXPECT_EQ (aax.getChosenFolder(), folders[2]);
    EXPECT_TRUE (folders[0].getChildFile ("Brivance.dll").existsAsFile());
    EXPECT_TRUE (folders[1].getChildFile ("Brivance.vst3").existsAsFile());
    EXPECT_TRUE (folders[2].getChildFile ("Brivance.aaxplugin").isDirectory());

    w.wizard.removeFromDesktop();
}

// Should the folder change all the same (a message the row does not expect), the row's run still removes
// and writes in one folder, and remembers that folder.
TEST (WizardFlow, ACtrlAltClickOpensTheSetupLogFromThePageButNeverFromARow)
{
    ScannedWizard w;
    w.wizard.licenseScreen->setVisible (false);
    w.wizard.setVisible (true);
    w.wizard.addToDesktop (0);

    const juce::ModifierKeys ctrlAlt (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    auto& row = w.row ("VST_64");
    bool openedDuringRun = true;

    // The page's own background opens it.
    {
        juce::Component background;
        w.wizard.addAndMakeVisible (background);
        background.setBounds (2, 2, 3, 3);
        background.setInterceptsMouseClicks (false, false);
        clickThroughTheWindow (background, ctrlAlt);
        w.wizard.removeChildComponent (&background);
    }

    ASSERT_TRUE (w.wizard.logWindow.isVisible());
    w.wizard.logWindow.setVisible (false);

    clickThroughTheWindow (row, ctrlAlt);
    EXPECT_FALSE (w.wizard.logWindow.isVisible()) << "an idle row";

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("Installation has finished!", "OK");

    DuringStatus poke (w.wizard, "Create File: ", [&]
    {
        ASSERT_TRUE (row.isLocked());
        clickThroughTheWindow (row, ctrlAlt);
        clickThroughTheWindow (row.enableToggle, ctrlAlt);
        openedDuringRun = w.wizard.logWindow.isVisible();
    });

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    ASSERT_TRUE (poke.done);
    EXPECT_FALSE (openedDuringRun) << "a row locked by the installation";

}

TEST (WizardFlow, ARowRunsInTheFolderItStartedWith)
{
    ScannedWizard w;
    auto& row = w.row ("VST_64");
    auto folder = row.getChosenFolder();
    auto elsewhere = w.prefix.driveC.getChildFile ("Elsewhere");

    for (auto* installer : w.wizard.installers)
        installer->enableToggle.setToggleState (installer == &row, juce::dontSendNotification);

    folder.getChildFile ("Brivance.dll").create();
    folder.getChildFile ("Brivance.dll").replaceWithText ("old");
    elsewhere.getChildFile ("Brivance.dll").create();
    elsewhere.getChildFile ("Brivance.dll").replaceWithText ("someone else's");

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("Installation has finished!", "OK");

    DuringStatus change (w.wizard, "Remove File: ", [&]
    {
        row.folderChooser.setCurrentFile (elsewhere, false, juce::dontSendNotification);
    });

    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    ASSERT_TRUE (change.done);
    EXPECT_EQ (folder.getChildFile ("Brivance.dll").loadFileAsString(), "vst2 64 of Brivance");
    EXPECT_EQ (elsewhere.getChildFile ("Brivance.dll").loadFileAsString(), "someone else's");
    EXPECT_EQ (w.wizard.settingsStore.getSetting ("InstallLocation_Brivance_VST_64", {}), folder.getFullPathName());
}

//==============================================================================
namespace
{
    /** Runs on the integrity check's thread after each block it reads, for as long as it lives: made before
        the wizard that starts the check, gone after the wizard. */
    struct BlockHook
    {
        explicit BlockHook (std::function<void()> hook) { MainContentComponent::IntegrityCheck::setBlockHookForTests (std::move (hook)); }
        ~BlockHook() { MainContentComponent::IntegrityCheck::setBlockHookForTests (nullptr); }
    };

    /** Holds the payload's integrity check at its first block until released. */
    struct HeldIntegrityCheck
    {
        std::atomic<bool> held { true };
        BlockHook hook { [this]
        {
            while (held.load() && ! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (5);
        } };
    };

    /** Releases the held check once the wizard shows that a flow waits for it: the buttons disabled and the
        progress box with the check's status line. */
    struct ReleaseWhenWaiting final : private juce::Timer
    {
        ReleaseWhenWaiting (MainContentComponent& w, HeldIntegrityCheck& c) : wizard (w), check (c) { startTimer (10); }
        ~ReleaseWhenWaiting() override { stopTimer(); }

        void timerCallback() override
        {
            auto& box = wizard.progressComponent;

            if (box.isVisible() && box.statusText == "Checking the installer for damage" && ! wizard.installButton.isEnabled())
            {
                sawTheWait = true;
                check.held = false;
                stopTimer();
            }
        }

        MainContentComponent& wizard;
        HeldIntegrityCheck& check;
        bool sawTheWait = false;
    };
}

TEST (WizardFlow, InstallNowWaitsForTheIntegrityCheckShowingItAndThenInstallsAsBefore)
{
    HeldIntegrityCheck check;
    ScannedWizard w;
    ReleaseWhenWaiting release (w.wizard, check);

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("Installation has finished!", "OK");
    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    EXPECT_TRUE (release.sawTheWait);
    EXPECT_EQ (w.quit.exitCode(), 0);
    EXPECT_EQ (w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").loadFileAsString(),
               "vst3 64 of Brivance");
}

TEST (WizardFlow, ADamagedInstallerEndsInstallNowAndUninstallWithItsBoxAndChangesNothing)
{
    for (auto uninstalling : { false, true })
    {
        SCOPED_TRACE (uninstalling ? "Uninstall" : "Install Now!");
        auto zip = ZipFixture::product().build();
        zipdamage::flipStoredByte (zip, "VST3 64bit/Brivance.vst3");

        // Damage found while the flow waits for the check, over an installation the user has.
        HeldIntegrityCheck check;
        ScannedWizard w (zip, TestPrefix::Arch::win64, false);
        auto installed = w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
        installed.getParentDirectory().createDirectory();
        ASSERT_TRUE (installed.replaceWithText ("the plug-in the user has"));
        w.wizard.handleCommandMessage (1);
        ASSERT_TRUE (w.wizard.uninstallButton.isEnabled());
        auto before = fileopstest::listTree (w.prefix.driveC);

        ReleaseWhenWaiting release (w.wizard, check);
        ModalBoxDriver boxes;
        boxes.expect (damagedTitle, "OK");
        w.wizard.buttonClicked (uninstalling ? &w.wizard.uninstallButton : &w.wizard.installButton);
        boxes.verifyAllAnswered();

        EXPECT_TRUE (release.sawTheWait);
        EXPECT_EQ (boxes.messagesOf (damagedTitle),
                   juce::StringArray (damagedMessage ("First damaged file in it: VST3 64bit/Brivance.vst3")));
        EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { damagedExitCode }));
        EXPECT_EQ (installed.loadFileAsString(), "the plug-in the user has");
        EXPECT_EQ (fileopstest::listTree (w.prefix.driveC), before);
    }
}

TEST (WizardFlow, DamagedMetadataOrDirectoryShowsTheDamagedBoxAtStartUpInsteadOfTheMissingEntriesBoxes)
{
    struct Case { const char* description; std::function<void (juce::MemoryBlock&)> damage; juce::String lastLine; };

    // The edition is missing too: only the damage is told, with its own code.
    const std::vector<Case> cases
    {
        { "a byte of the version", [] (juce::MemoryBlock& z) { zipdamage::flipStoredByte (z, "metaData/version.txt"); },
          "First damaged file in it: metaData/version.txt" },
        { "the end record's counts lowered by 2", [] (juce::MemoryBlock& z) { zipdamage::lowerEntryCounts (z, 2); },
          "The list of the files in it is damaged." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto zip = ZipFixture::product().remove ("metaData/productNameAdd.txt").build();
        c.damage (zip);

        TestPrefix prefix;
        QuitRecorder quit;
        MyLookAndFeel lookAndFeel;
        ModalBoxDriver boxes;
        boxes.expect (damagedTitle, "OK");
        MainContentComponent wizard ("", &lookAndFeel, ZipFixture::toChunks (zip));
        boxes.verifyAllAnswered();

        EXPECT_EQ (boxes.getSeen().size(), 1);
        EXPECT_EQ (boxes.messagesOf (damagedTitle), juce::StringArray (damagedMessage (c.lastLine)));
        EXPECT_EQ (quit.requests, (std::vector<std::optional<int>> { damagedExitCode }));
    }
}

TEST (WizardFlow, EndingTheProgramWhileTheIntegrityCheckRunsStopsItWithinABlock)
{
    // A quarter of a gigabyte to check, one block a millisecond at least: seconds, unless it stops.
    std::atomic<int> blocks { 0 };
    BlockHook hook ([&blocks] { ++blocks; juce::Thread::sleep (1); });
    constexpr int blocksInAll = (1 << 28) / 65536;

    {
        auto zip = RawZip::product();
        zip.addFolder ("ContentLibrary/");
        zip.addZeros ("ContentLibrary/Zeros.bin", 1 << 28);
        ScannedWizard w (zip.build(), TestPrefix::Arch::win64, false);
        ASSERT_TRUE (runMessageLoopUntil ([&blocks] { return blocks.load() > 100; }));
    }

    auto atTheEnd = blocks.load();
    juce::Thread::sleep (300);

    EXPECT_EQ (blocks.load(), atTheEnd) << "nothing is read once the wizard has gone";
    EXPECT_LT (atTheEnd, blocksInAll / 2);
}

//==============================================================================
namespace
{
    /** While it lives, the integrity checks made get no thread of their own, as where the system has none
        to give. */
    struct RefusedThreads
    {
        RefusedThreads() { MainContentComponent::IntegrityCheck::refuseThreadsForTests (true); }
        ~RefusedThreads() { MainContentComponent::IntegrityCheck::refuseThreadsForTests (false); }
    };

    /** Watches the progress box while a flow waits for the check: the fractions it shows below the end, and
        optionally a quit, as the window's close button asks for one, once it has shown a few. */
    struct WatchTheWait final : private juce::Timer
    {
        WatchTheWait (MainContentComponent& w, int quitAfterFractions = 0) : wizard (w), quitAfter (quitAfterFractions)
        {
            startTimer (10);
        }

        ~WatchTheWait() override { stopTimer(); }

        void timerCallback() override
        {
            auto& box = wizard.progressComponent;

            if (! box.isVisible() || box.statusText != "Checking the installer for damage")
                return;

            sawTheWait = true;

            if (box.progress > 0.0f && box.progress < 1.0f)
                fractions.insert (box.progress);

            if (quitAfter > 0 && (int) fractions.size() >= quitAfter && ! isQuitRequested())
                quitApplication();
        }

        MainContentComponent& wizard;
        const int quitAfter;
        bool sawTheWait = false;
        std::set<float> fractions;
    };
}

TEST (WizardFlow, WhereTheCheckGetsNoThreadItRunsWhileInstallNowWaitsAndItsResultFollows)
{
    for (auto damaged : { false, true })
    {
        SCOPED_TRACE (damaged ? "damaged" : "sound");
        RefusedThreads refused;
        auto zip = ZipFixture::product().build();

        if (damaged)
            zipdamage::flipStoredByte (zip, "VST3 64bit/Brivance.vst3");

        ScannedWizard w (zip);
        auto vst3 = w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
        WatchTheWait watch (w.wizard);

        ModalBoxDriver boxes;

        if (damaged)
            boxes.expect (damagedTitle, "OK");
        else
            boxes.expect ("Please confirm the installation settings:", "Install Now!").expect ("Installation has finished!", "OK");

        w.wizard.buttonClicked (&w.wizard.installButton);
        boxes.verifyAllAnswered();

        EXPECT_TRUE (watch.sawTheWait);

        if (damaged)
        {
            EXPECT_EQ (boxes.messagesOf (damagedTitle),
                       juce::StringArray (damagedMessage ("First damaged file in it: VST3 64bit/Brivance.vst3")));
            EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { damagedExitCode }));
            EXPECT_FALSE (vst3.exists());
        }
        else
        {
            EXPECT_EQ (w.quit.exitCode(), 0);
            EXPECT_EQ (vst3.loadFileAsString(), "vst3 64 of Brivance");
        }
    }
}

TEST (WizardFlow, WhereTheCheckRunsWhileInstallNowWaitsTheWindowStillAnswersAndAQuitEndsTheWait)
{
    // A gigabyte to check on the message thread: the progress box moves on, and closing the window ends
    // the wait there, with nothing installed and no box.
    RefusedThreads refused;
    auto zip = RawZip::product();
    zip.addFolder ("ContentLibrary/");
    zip.addZeros ("ContentLibrary/Zeros.bin", 1 << 30);
    ScannedWizard w (zip.build());
    WatchTheWait watch (w.wizard, 3);

    ModalBoxDriver boxes;
    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();

    ASSERT_GE (watch.fractions.size(), 3u);
    EXPECT_LT (*watch.fractions.rbegin(), 0.9f) << "the quit came long before the check's end";
    EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { std::nullopt }));
    EXPECT_TRUE (boxes.getSeen().isEmpty());
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").exists());
}

namespace
{
    /** Records the calls that a run makes to keep Windows from ending the session, for as long as it lives. */
    struct SessionEndCalls
    {
        SessionEndCalls()
        {
            platform::setSessionEndCallsRecorderForTests ([this] (const juce::String& function, const juce::String& reason)
            {
                calls.add (reason.isEmpty() ? function : function + " " + reason);
            });
        }

        ~SessionEndCalls()
        {
            platform::setSessionEndCallsRecorderForTests (nullptr);
        }

        juce::StringArray calls;
    };

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}

// From the confirmation's "yes" to the end box, boxes in the middle of a row included, Windows' question
// whether the session may end is answered no, with the reason it shows; the system's request to end is then
// declined and the run goes on. At the end box, and before the confirmation is answered, the rules that
// stand between flows hold.
TEST (WizardFlow, FromTheConfirmationToTheEndBoxTheSessionMayNotEndAndWindowsIsToldWhy)
{
    struct Case
    {
        const char* what;
        bool installing;
        const char* retryOrCancel; // the answer to the box in the middle of the first row, if any
        const char* endBox;
    };

    for (auto c : { Case { "an installation", true, "Retry", "Installation has finished!" },
                    Case { "a cancelled installation", true, "Cancel Installation", "Installation canceled!" },
                    Case { "an uninstallation", false, nullptr, "Uninstallation has finished!" } })
    {
        SCOPED_TRACE (c.what);
        ScannedWizard w (ZipFixture::product(), TestPrefix::Arch::win64, false);
        auto dll = w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");
        auto vst3 = w.prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");

        // A file where the first row's folder must go: the row asks, and a retry after it has gone goes on.
        auto blocker = dll.getParentDirectory();

        if (c.installing)
        {
            blocker.getParentDirectory().createDirectory();
            blocker.replaceWithText ("in the way");
        }
        else
        {
            for (auto& file : { dll, vst3 })
            {
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("old");
            }
        }

        w.wizard.setVisible (true);
        w.wizard.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        w.wizard.handleCommandMessage (1);
        SessionEndCalls recorded;
        auto reason = juce::String (c.installing ? "Installing Brivance" : "Uninstalling Brivance") + ellipsis;

        // While the rows run, the system asks to end at every step; each time it is declined.
        struct AskWhileRowsRun final : private juce::Timer
        {
            explicit AskWhileRowsRun (MainContentComponent& wizardToWatch) : wizard (wizardToWatch) { startTimer (1); }
            ~AskWhileRowsRun() override { stopTimer(); }

            void timerCallback() override
            {
                if (! wizard.progressComponent.statusText.startsWith ("Remove File: ")
                    && ! wizard.progressComponent.statusText.startsWith ("Create File: "))
                    return;

                ++asked;
                blockedEveryTime = blockedEveryTime && platform::isSessionEndBlocked();
                quitForTheSystem();
            }

            MainContentComponent& wizard;
            int asked = 0;
            bool blockedEveryTime = true;
        };

        AskWhileRowsRun asking (w.wizard);
        ModalBoxDriver boxes;
        boxes.expect (c.installing ? "Please confirm the installation settings:" : "Uninstalling: ",
                      c.installing ? "Install Now!" : "Uninstall Now!", [&] (juce::AlertWindow&)
             {
                 EXPECT_FALSE (platform::isSessionEndBlocked());
                 EXPECT_TRUE (recorded.calls.isEmpty());
             });

        if (c.retryOrCancel != nullptr)
            boxes.expect ("An error has occurred", c.retryOrCancel, [&] (juce::AlertWindow&)
            {
                EXPECT_TRUE (platform::isSessionEndBlocked());
                EXPECT_EQ (recorded.calls, juce::StringArray ("ShutdownBlockReasonCreate " + reason));

                quitForTheSystem();
                EXPECT_FALSE (w.quit.quitRequested()) << "the system's request to end waits for the run";
                blocker.deleteFile();
            });

        boxes.expect (c.endBox, "OK", [&] (juce::AlertWindow&)
        {
            EXPECT_FALSE (platform::isSessionEndBlocked());
            EXPECT_EQ (recorded.calls, juce::StringArray ("ShutdownBlockReasonCreate " + reason, "ShutdownBlockReasonDestroy"));
        });

        w.wizard.buttonClicked (c.installing ? &w.wizard.installButton : &w.wizard.uninstallButton);
        boxes.verifyAllAnswered();

        EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { std::nullopt })) << "only the run's own end";
        EXPECT_FALSE (platform::isSessionEndBlocked());
        EXPECT_TRUE (asking.blockedEveryTime);

        // The runs went on to their ends, as if the system had not asked.
        if (c.retryOrCancel == nullptr)
        {
            EXPECT_GT (asking.asked, 0);
            EXPECT_FALSE (vst3.exists());
        }
        else
        {
            EXPECT_EQ (vst3.existsAsFile(), juce::String (c.retryOrCancel) == "Retry");
        }

        w.wizard.removeFromDesktop();
    }
}

TEST (WizardFlow, BetweenFlowsTheSystemsRequestToEndEndsTheProgram)
{
    ScannedWizard w;
    SessionEndCalls recorded;

    quitForTheSystem();

    EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { std::nullopt }));
    EXPECT_TRUE (recorded.calls.isEmpty());
}

// A plug-in of a gigabyte is checked for damage before its row removes or writes anything: a quit during that
// check ends the run there, without the rest of the check, without a box, and with nothing written.
TEST (WizardFlow, AQuitWhileARowChecksItsPluginEndsTheRunBeforeAnythingIsWritten)
{
    auto zip = RawZip::product();
    zip.removeStartingWith ("VST 64bit/Brivance.dll");
    zip.addZeros ("VST 64bit/Brivance.dll", 1 << 30);
    ScannedWizard w (zip.build());
    auto dll = w.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll");

    ModalBoxDriver boxes;
    boxes.expect ("Please confirm the installation settings:", "Install Now!", [] (juce::AlertWindow&)
    {
        // Well within the check of the first row, the VST 64bit plug-in.
        juce::Timer::callAfterDelay (300, [] { quitApplication(); });
    });

    auto started = juce::Time::getMillisecondCounter();
    w.wizard.buttonClicked (&w.wizard.installButton);
    boxes.verifyAllAnswered();
    std::cout << "[ figures  ] the run ended " << (juce::Time::getMillisecondCounter() - started) << " ms after the click\n";

    EXPECT_EQ (w.quit.requests, (std::vector<std::optional<int>> { std::nullopt }));
    EXPECT_EQ (boxes.getSeen().size(), 1);
    EXPECT_FALSE (dll.getParentDirectory().exists()) << "the row wrote nothing, not even its folder";
    EXPECT_FALSE (w.prefix.programFiles().getChildFile ("Common Files/VST3").exists()) << "no later row started";
}
