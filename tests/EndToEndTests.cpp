// The sample product from end to end through the real window: "I Agree", "Install Now!", the boxes, and a
// second start that uninstalls. Driven in-process (real buttons, real boxes answered by the driver), which
// never races the way clicks sent from outside do on a loaded machine.
#include "MakerTools.h"

#include "locations/PluginLocationInstaller.h"
#include "support/JucePrinters.h"
#include "support/ModalBoxDriver.h"
#include "support/PeFile.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/WowAnswersStandIn.h"
#include "support/ZipFixture.h"
#include "wizard/LicenseScreen.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace
{
    /** One start of the installer, with the sample product built into this program or another payload. */
    struct InstallerStart
    {
        // Members are built in the order they are declared, not in the order named here: the quit
        // recorder and the look-and-feel exist before the wizard, which takes the look-and-feel's
        // address, and the window comes last.
        explicit InstallerStart (const juce::Array<PayloadChunk>& payload = getEmbeddedPayloadChunks())
            : wizard ("", &lookAndFeel, payload),
              window ("Plugstall", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
        {
            // The wizard is a member of this struct, so the window must not own it: an owning
            // window would delete it a second time.
            window.setContentNonOwned (&wizard, true);
            window.setVisible (true);
        }

        ~InstallerStart()
        {
            // Takes the wizard out of the window while both still exist. The members then go in
            // reverse order, the window first and the quit recorder last.
            window.clearContentComponent();
        }

        /** Presses "I Agree" and waits for the start-up scan to reveal "Uninstall". */
        void agree()
        {
            // triggerClick only posts the click. Nothing happens until the message loop runs,
            // which is what the wait below does.
            wizard.licenseScreen->agreeButton.triggerClick();
            // A failed assertion here leaves agree() alone, not the test that called it, so the
            // caller goes on with its own checks.
            ASSERT_TRUE (runMessageLoopUntil ([this] { return wizard.uninstallButton.isVisible(); }, 60000));
        }

        // Boxes that the click opens are shown inside this wait, so the caller sets up its
        // ModalBoxDriver first. The outcome of the wait is not reported here; callers look at the
        // answered boxes and the results on disk.
        void click (juce::Button& button)
        {
            button.triggerClick();
            runMessageLoopUntil ([this] { return quit.quitRequested(); }, 60000);
        }

        // Stands first so that it is there before the wizard is built and still there when the
        // wizard is destroyed.
        QuitRecorder quit;
        MyLookAndFeel lookAndFeel;
        MainContentComponent wizard;
        juce::DocumentWindow window;
    };

    juce::File settingsFile (const TestPrefix& prefix)
    {
        return prefix.userAppData().getChildFile ("Vantrel/Plugstall/Plugstall.settings");
    }

    /** The read-only attribute as the file system holds it (root ignores it, so access() cannot tell). */
    bool isReadOnly (const juce::File& file)
    {
        // A file that cannot be found counts as not read-only. Only the owner's write bit is
        // asked: mode 0555 gives true, 0755 gives false.
        struct stat info;
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
    }

    /** Installs every row with the folders it proposes, or the folders given for some rows (by key suffix);
        returns the confirmation's text. */
    juce::String installEverything (const juce::Array<PayloadChunk>& payload = getEmbeddedPayloadChunks(),
                                    const std::map<juce::String, juce::File>& chosenFolders = {})
    {
        // The start lives for this call only, so its window is gone before the caller looks at the
        // files or makes the next start.
        InstallerStart start (payload);
        start.agree();

        // The lookup goes from the rows to the map: with { "CLAP_64", folder } only that row
        // changes and the others keep what they propose. A key that no row carries has no effect.
        // The notification makes the change reach the chooser's listeners, as a choice by the user
        // does.
        for (auto* row : start.wizard.installers)
            if (auto chosen = chosenFolders.find (row->getLocationKeySuffix()); chosen != chosenFolders.end())
                row->folderChooser.setCurrentFile (chosen->second, true, juce::sendNotification);

        ModalBoxDriver boxes;
        // Both answers must be known before the click, because the boxes come up while click() is
        // still waiting.
        boxes.expect ("Please confirm the installation settings:", "Install Now!")
             .expect ("Installation has finished!", "OK");

        start.click (start.wizard.installButton);
        boxes.verifyAllAnswered();
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure.
        EXPECT_EQ (start.quit.exitCode(), 0);
        return boxes.messagesOf ("Please confirm the installation settings:").joinIntoString ("\n");
    }
}

TEST (EndToEnd, InstallsTheSampleProductAndUninstallsItOnTheNextStart)
{
    // Made before the first start and kept until the end of the test: both starts work on the same
    // folders, which is how the second finds what the first left.
    TestPrefix prefix;
    auto pf = prefix.programFiles();
    auto pf86 = prefix.programFilesX86();
    auto avid = pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    // Made before the installer starts, so that its scan meets it. The AAX files expected below
    // all lie under this folder.
    avid.createDirectory();

    installEverything();

    // The list is used twice, for what must be there after the installation and for what must be
    // gone after the removal. Its order counts: the size check below takes the second entry, the
    // 64-bit VST file.
    const juce::File installed[] = {
        pf86.getChildFile ("VSTPlugins/Vantrel/Brivance.dll"),
        pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll"),
        pf86.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3"),
        pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3"),
        avid.getChildFile ("Vantrel/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin"),
        avid.getChildFile ("Vantrel/Brivance.aaxplugin/Contents/Win32/Brivance.aaxplugin"),
        avid.getChildFile ("Vantrel/Brivance.aaxplugin/desktop.ini"),
        prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance/Halls/Large Hall.vtl3"),
        prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance/Readme.txt"),
    };

    for (auto& file : installed)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    // A folder, so it is asked for apart from the list, whose loop accepts files only.
    EXPECT_TRUE (avid.getChildFile ("Vantrel/Brivance.aaxplugin/Contents/Resources").isDirectory());
    // Both VST files have the same name, so only the size shows that the 64-bit one went into the
    // 64-bit folder; the 32-bit one has 640000 bytes.
    EXPECT_EQ (installed[1].getSize(), 760000);
    // The mark is on the bundle folder itself. It must not keep the uninstallation from removing
    // the bundle, which is checked at the end.
    EXPECT_TRUE (isReadOnly (avid.getChildFile ("Vantrel/Brivance.aaxplugin")));

    auto settings = settingsFile (prefix).loadFileAsString();

    // Each location is stored under two names, one with the product and one without, such as
    // InstallLocation_Brivance_VST_64 and InstallLocation_VST_64. The quotes belong to the
    // searched text, so a longer name that merely begins alike does not count.
    for (auto key : { "VST_32", "VST_64", "VST3_32", "VST3_64", "AAX_64", "ContentLibrary" })
    {
        EXPECT_TRUE (settings.contains (juce::String ("\"InstallLocation_Brivance_") + key + "\"")) << key << "\n" << settings;
        EXPECT_TRUE (settings.contains (juce::String ("\"InstallLocation_") + key + "\"")) << key;
    }

    // A file of the user's own in the library survives the uninstallation, and so does its folder.
    auto library = prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance");
    auto ownFile = library.getChildFile ("My Presets/mine.preset");
    ownFile.getParentDirectory().createDirectory();
    ownFile.replaceWithText ("mine");
    // Read before the second start, so that the comparison at the end covers that start as well as
    // the uninstallation.
    auto settingsBefore = settingsFile (prefix).loadFileAsString();

    {
        // The block ends the second start before the disk is examined.
        InstallerStart second;
        second.agree();

        // The second start proposes the folders of the first and offers to remove what it installed.
        for (auto* row : second.wizard.installers)
            EXPECT_TRUE (row->getTargetFile().exists()) << row->getTargetFile().getFullPathName();

        // agree() waits only until the button is visible. Whether it can also be pressed is a
        // separate state and is asked here.
        EXPECT_TRUE (second.wizard.uninstallButton.isEnabled());

        ModalBoxDriver boxes;
        boxes.expect ("Uninstalling: ", "Uninstall Now!")
             .expect ("Uninstallation has finished!", "OK");

        second.click (second.wizard.uninstallButton);
        boxes.verifyAllAnswered();
    }

    // Asks for exists() and not existsAsFile(), so that a folder left under one of these names
    // fails the test too.
    for (auto& file : installed)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    // The whole bundle has to go, including the Resources folder that the list does not name.
    EXPECT_FALSE (avid.getChildFile ("Vantrel/Brivance.aaxplugin").exists());
    EXPECT_TRUE (ownFile.existsAsFile());
    EXPECT_TRUE (pf.getChildFile ("VSTPlugins/Vantrel").isDirectory()) << "chosen folders stay";
    // Uninstalling leaves the stored locations as they were, character for character.
    EXPECT_EQ (settingsFile (prefix).loadFileAsString(), settingsBefore);
}

TEST (EndToEnd, ThirtyTwoBitWindowsGetsOnlyTheThirtyTwoBitFormatsAndTheLibrary)
{
    // With this architecture the one Program Files folder receives the 32-bit files, which go to
    // the (x86) folder on 64-bit Windows.
    TestPrefix prefix (TestPrefix::Arch::win32);

    installEverything();

    auto pf = prefix.programFiles();
    EXPECT_TRUE (pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").existsAsFile());
    EXPECT_TRUE (pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").existsAsFile());
    EXPECT_TRUE (prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance").isDirectory());
    // Folder and name are those of the 64-bit file on 64-bit Windows, which has 760000 bytes. Only
    // the size tells which of the two was installed.
    EXPECT_EQ (pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").getSize(), 640000) << "the 32-bit file";
    // Neither this folder nor the Avid one below was made by the test, so finding one would mean
    // that the installer had created it.
    EXPECT_FALSE (prefix.programFilesX86().exists());
    EXPECT_FALSE (pf.getChildFile ("Common Files/Avid").exists());
}

//==============================================================================
namespace
{
    /** The product as a JUCE 7 CMake build makes it today (both VST3 plug-ins as bundle folders, and CLAP),
        packed and checked by the maker's own tools as the build does. */
    struct ModernProduct
    {
        // A constructor cannot use fatal assertions, so a failure here does not stop the test. The
        // tests therefore assert for themselves that the zip is not empty before they install it.
        explicit ModernProduct (const juce::File& work) : folder (work.getChildFile ("Brivance"))
        {
            auto zipFile = work.getChildFile ("modern.zip");
            makertest::makeSampleProduct (folder, { makertest::modernProductChanges() });
            // The archive is needed in two forms: as bytes for the payload and as a file on disk
            // for the check tool.
            zip = makertest::pack (folder, zipFile);

            auto check = makertest::runTool ({ PLUGSTALL_CHECK, zipFile.getFullPathName() });
            EXPECT_EQ (check.exitCode, 0u) << check.output;
            // Exit code 0 alone is not enough, because warnings do not change it; the text has to
            // be empty as well.
            EXPECT_EQ (makertest::withoutStandInWarnings (check.output), "") << "the check finds nothing to say but for its stand-ins";
        }

        juce::Array<PayloadChunk> chunks() const { return ZipFixture::toChunks (zip); }

        /** The product folder's bundle or file of this format, and where it must have been installed. */
        juce::File source (const juce::String& path) const { return folder.getChildFile (path); }

        // Stays on disk after packing, as the reference that the installed files are compared
        // with.
        juce::File folder;
        juce::MemoryBlock zip;
    };

    /** Every file below the source folder is at the same place below the target, with the same bytes. */
    void expectSameTree (const juce::File& source, const juce::File& target)
    {
        // Without the folder every comparison below would fail in the same way, so the function
        // ends here. The calling test goes on.
        ASSERT_TRUE (target.isDirectory()) << target.getFullPathName();
        int files = 0;

        // The walk follows the source, so it shows that nothing is missing or changed. What stands
        // only in the target is not looked at.
        for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFilesAndDirectories))
        {
            // An entry Contents/x86_64-win/Brivance.vst3 below the source is looked up under the
            // same relative path below the target.
            auto installed = target.getChildFile (entry.getFile().getRelativePathFrom (source));

            if (entry.isDirectory())
            {
                // A folder needs only to exist, even an empty one, and does not count as a file.
                EXPECT_TRUE (installed.isDirectory()) << installed.getFullPathName();
                continue;
            }

            ++files;
            juce::MemoryBlock expected, found;
            entry.getFile().loadFileAsData (expected);
            // The result of loading is checked by itself: for an empty source file, a missing
            // target would otherwise compare as equal.
            EXPECT_TRUE (installed.loadFileAsData (found)) << installed.getFullPathName();
            EXPECT_TRUE (found == expected) << installed.getFullPathName() << " is not the product's file";
        }

        // An empty or missing source would pass the loop without a single comparison.
        EXPECT_GT (files, 0) << source.getFullPathName();
    }
}

TEST (EndToEnd, BundlesAndClapReplaceAnEarlierSingleFileVst3AndTheNextStartFindsAndUninstallsThem)
{
    TestPrefix prefix;
    auto pf = prefix.programFiles();
    auto pf86 = prefix.programFilesX86();
    pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins").createDirectory();
    ModernProduct product (prefix.root.getChildFile ("maker"));
    ASSERT_FALSE (product.zip.isEmpty());

    // An earlier version, with the VST3 plug-ins as single files.
    installEverything();
    // These two paths name single files now and bundle folders after the next installation; the
    // name stays the same while the kind changes.
    auto vst3_64 = pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
    auto vst3_32 = pf86.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
    ASSERT_TRUE (vst3_64.existsAsFile());
    ASSERT_TRUE (vst3_32.existsAsFile());

    // The new version, with CLAP in a folder the user chose.
    auto clapFolder = prefix.driveC.getChildFile ("Audio/My CLAP");
    auto confirmation = installEverything (product.chunks(), { { "CLAP_64", clapFolder } });
    // Gives the text after the heading, or an empty text if the heading is absent, so the checks
    // below fail when nothing is announced as replaced.
    auto replaced = confirmation.fromFirstOccurrenceOf ("The following files will be replaced:\n", false, false);
    // The line break after the path matters: the old plug-in must stand on a line that ends with
    // its own name, which a path to something inside a bundle would not do.
    EXPECT_TRUE (replaced.contains (vst3_64.getFullPathName() + "\n")) << confirmation;
    EXPECT_TRUE (replaced.contains (vst3_32.getFullPathName() + "\n")) << confirmation;
    // Heading and folder are searched as one text, so the chosen folder has to come directly below
    // the heading.
    EXPECT_TRUE (confirmation.contains ("The following directories will be created:\n" + clapFolder.getFullPathName() + "\n"))
        << confirmation;
    EXPECT_TRUE (confirmation.contains (clapFolder.getChildFile ("Brivance.clap").getFullPathName())) << confirmation;

    expectSameTree (product.source ("VST3 64bit/Brivance.vst3"), vst3_64);
    expectSameTree (product.source ("VST3 32bit/Brivance.vst3"), vst3_32);
    // expectSameTree only compares with the source. These lines fix the folder names themselves:
    // x86_64-win for the 64-bit bundle, x86-win for the 32-bit one.
    EXPECT_TRUE (vst3_64.getChildFile ("Contents/x86_64-win/Brivance.vst3").existsAsFile());
    EXPECT_TRUE (vst3_32.getChildFile ("Contents/x86-win/Brivance.vst3").existsAsFile());
    EXPECT_TRUE (isReadOnly (vst3_64)) << "marked so that Explorer reads its desktop.ini";
    EXPECT_TRUE (isReadOnly (vst3_32));
    EXPECT_EQ (clapFolder.getChildFile ("Brivance.clap").getSize(), 790000);
    EXPECT_FALSE (pf.getChildFile ("Common Files/CLAP").exists()) << "nothing in the default folder";

    auto settings = settingsFile (prefix).loadFileAsString();
    // Name and value are checked together, so the folder must be stored under this very key. The
    // next start has to propose it again.
    EXPECT_TRUE (settings.contains ("name=\"InstallLocation_Brivance_CLAP_64\" val=\"" + clapFolder.getFullPathName() + "\"")) << settings;
    EXPECT_TRUE (settings.contains ("name=\"InstallLocation_CLAP_64\" val=\"" + clapFolder.getFullPathName() + "\"")) << settings;

    {
        InstallerStart second (product.chunks());
        second.agree();

        // All three are found where they were installed, and offered for removal.
        juce::StringArray proposed;

        for (auto* row : second.wizard.installers)
        {
            EXPECT_TRUE (row->getTargetFile().exists()) << row->getTargetFile().getFullPathName();
            // Key and folder are joined into one text, so that the right folder on the wrong row
            // does not pass.
            proposed.add (row->getLocationKeySuffix() + " " + row->getChosenFolder().getFullPathName());
        }

        EXPECT_TRUE (proposed.contains ("CLAP_64 " + clapFolder.getFullPathName())) << proposed.joinIntoString ("\n");
        // A row's folder is the one that holds the bundle, here Common Files/VST3/Vantrel, not the
        // bundle itself.
        EXPECT_TRUE (proposed.contains ("VST3_64 " + vst3_64.getParentDirectory().getFullPathName()));
        EXPECT_TRUE (proposed.contains ("VST3_32 " + vst3_32.getParentDirectory().getFullPathName()));

        ModalBoxDriver boxes;
        boxes.expect ("Uninstalling: ", "Uninstall Now!")
             .expect ("Uninstallation has finished!", "OK");

        second.click (second.wizard.uninstallButton);
        boxes.verifyAllAnswered();

        auto removal = boxes.messagesOf ("Uninstalling: ").joinIntoString ("\n");

        // Each bundle is announced by its own path at the end of a line, as the single CLAP file
        // is.
        for (auto& target : { vst3_64, vst3_32, clapFolder.getChildFile ("Brivance.clap") })
            EXPECT_TRUE (removal.contains (target.getFullPathName() + "\n")) << removal;
    }

    // True only if neither the bundle nor the earlier single file is there under this name.
    EXPECT_FALSE (vst3_64.exists());
    EXPECT_FALSE (vst3_32.exists());
    EXPECT_FALSE (clapFolder.getChildFile ("Brivance.clap").exists());
    EXPECT_TRUE (clapFolder.isDirectory()) << "the folder the user chose stays";
}

TEST (EndToEnd, ASingleFileVst3ReplacesAnInstalledBundle)
{
    TestPrefix prefix;
    auto pf = prefix.programFiles();
    pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins").createDirectory();
    ModernProduct product (prefix.root.getChildFile ("maker"));
    ASSERT_FALSE (product.zip.isEmpty());

    installEverything (product.chunks());
    auto vst3_64 = pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
    auto vst3_32 = prefix.programFilesX86().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
    // The case under test needs these two facts: a folder marked read-only stands where the single
    // file has to go. Without them the rest would prove nothing.
    ASSERT_TRUE (vst3_64.isDirectory());
    ASSERT_TRUE (isReadOnly (vst3_64));

    // The sample product carries the single files, and no CLAP: that row is not offered and its file stays.
    auto confirmation = installEverything();
    auto replaced = confirmation.fromFirstOccurrenceOf ("The following files will be replaced:\n", false, false);
    EXPECT_TRUE (replaced.contains (vst3_64.getFullPathName() + "\n")) << confirmation;
    EXPECT_TRUE (replaced.contains (vst3_32.getFullPathName() + "\n")) << confirmation;

    EXPECT_TRUE (vst3_64.existsAsFile());
    EXPECT_TRUE (vst3_32.existsAsFile());
    // The sizes differ between the two files, so a mix-up of the 32-bit and 64-bit plug-ins would
    // show.
    EXPECT_EQ (vst3_64.getSize(), 770000);
    EXPECT_EQ (vst3_32.getSize(), 650000);
    // No folder was chosen in this test, so the CLAP file is in the default folder.
    EXPECT_TRUE (pf.getChildFile ("Common Files/CLAP/Vantrel/Brivance.clap").existsAsFile());
}

// Windows on Arm: the 64-bit VST3 bundle carries an ARM64EC binary beside the x64 one. The maker's check
// notes whom it serves, and on an ARM64 PC the bundle goes whole into the 64-bit Program Files, is found
// there by the next start and is removed by it.
TEST (EndToEnd, AVst3BundleWithAnArm64ecBinaryBesideTheX64OneInstallsWholeIsFoundAgainAndIsRemoved)
{
    TestPrefix prefix;
    // Made before the first start and kept to the end of the test, so that both starts meet the
    // same ARM64 Windows.
    WowAnswersStandIn answers (WowAnswersStandIn::arm64Windows);
    auto pf = prefix.programFiles();
    pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins").createDirectory();

    auto maker = prefix.root.getChildFile ("maker");
    auto folder = maker.getChildFile ("Brivance");
    // ModernProduct is not used here: it packs and checks at once, while this test still has to
    // change the bundle before packing.
    makertest::makeSampleProduct (folder, { makertest::modernProductChanges() });
    auto bundle = folder.getChildFile ("VST3 64bit/Brivance.vst3");

    // The appended text makes the two binaries differ in content and length, so that one put in
    // the other's place is noticed. False comes back if either the folder or the file cannot be
    // written.
    auto writeBinary = [] (const juce::File& file, juce::uint16 machine, const juce::String& code)
    {
        auto bytes = makePeFile (machine);
        bytes.append (code.toRawUTF8(), code.getNumBytesAsUTF8());
        return file.getParentDirectory().createDirectory() && file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    ASSERT_TRUE (writeBinary (bundle.getChildFile ("Contents/x86_64-win/Brivance.vst3"), platform::machine::x64, "x64 code"));
    // An ARM64EC binary carries the x64 machine value in its header, so both files get the same
    // one and only the folder name tells them apart.
    ASSERT_TRUE (writeBinary (bundle.getChildFile ("Contents/arm64ec-win/Brivance.vst3"), platform::machine::x64, "arm64ec code"));

    auto zipFile = maker.getChildFile ("arm.zip");
    auto zip = makertest::pack (folder, zipFile);
    ASSERT_FALSE (zip.isEmpty());

    auto check = makertest::runTool ({ PLUGSTALL_CHECK, zipFile.getFullPathName() });
    EXPECT_EQ (check.exitCode, 0u) << check.output;
    // The summary still counts 6 warnings although their lines have been taken out of the text;
    // the note about the Arm binary is what must remain.
    EXPECT_EQ (makertest::withoutStandInWarnings (check.output),
               "note: VST3 64bit/Brivance.vst3/: carries x86_64-win, arm64ec-win: serves x64 hosts, emulated x64 hosts on "
               "Windows on Arm and ARM64EC hosts (in Arm code); classic ARM64 hosts load none of its binaries\n"
               "plugstall_check: " + zipFile.getFullPathName() + ": 0 errors, 6 warnings; the build goes on\n");

    auto chunks = ZipFixture::toChunks (zip);
    installEverything (chunks);

    auto installed = pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3");
    expectSameTree (bundle, installed);
    // The Arm text has 12 bytes and the x64 text 8, so the size alone tells the two binaries
    // apart.
    EXPECT_EQ (installed.getChildFile ("Contents/arm64ec-win/Brivance.vst3").getSize(),
               bundle.getChildFile ("Contents/arm64ec-win/Brivance.vst3").getSize());
    EXPECT_FALSE (prefix.programFilesX86().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3/Contents/arm64ec-win").exists())
        << "the 32-bit bundle carries no Arm folder";

    {
        InstallerStart second (chunks);
        second.agree();

        juce::StringArray proposed;

        for (auto* row : second.wizard.installers)
            proposed.add (row->getLocationKeySuffix() + " " + row->getChosenFolder().getFullPathName());

        // The row must point to the 64-bit Program Files, where the first start put the bundle.
        EXPECT_TRUE (proposed.contains ("VST3_64 " + installed.getParentDirectory().getFullPathName())) << proposed.joinIntoString ("\n");

        ModalBoxDriver boxes;
        boxes.expect ("Uninstalling: ", "Uninstall Now!").expect ("Uninstallation has finished!", "OK");
        second.click (second.wizard.uninstallButton);
        boxes.verifyAllAnswered();
        EXPECT_TRUE (boxes.messagesOf ("Uninstalling: ").joinIntoString ("\n").contains (installed.getFullPathName() + "\n"));
    }

    // The bundle goes as a whole, with both binaries.
    EXPECT_FALSE (installed.exists());
}
