// The sample product from end to end through the real window: "I Agree", "Install Now!", the boxes, and a
// second start that uninstalls. Driven in-process (real buttons, real boxes answered by the driver), which
// never races the way clicks sent from outside do on a loaded machine.
#include "locations/PluginLocationInstaller.h"
#include "support/JucePrinters.h"
#include "support/ModalBoxDriver.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "wizard/LicenseScreen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    /** One start of the installer with the sample product built into this program. */
    struct InstallerStart
    {
        InstallerStart() : window ("Plugstall", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
        {
            window.setContentNonOwned (&wizard, true);
            window.setVisible (true);
        }

        ~InstallerStart()
        {
            window.clearContentComponent();
        }

        /** Presses "I Agree" and waits for the start-up scan to reveal "Uninstall". */
        void agree()
        {
            wizard.licenseScreen->agreeButton.triggerClick();
            ASSERT_TRUE (runMessageLoopUntil ([this] { return wizard.uninstallButton.isVisible(); }, 60000));
        }

        void click (juce::Button& button)
        {
            button.triggerClick();
            runMessageLoopUntil ([this] { return quit.quitRequested(); }, 60000);
        }

        QuitRecorder quit;
        MyLookAndFeel lookAndFeel;
        MainContentComponent wizard { "", &lookAndFeel };
        juce::DocumentWindow window;
    };

    juce::File settingsFile (const TestPrefix& prefix)
    {
        return prefix.userAppData().getChildFile ("Vantrel/Plugstall/Plugstall.settings");
    }

    /** The read-only attribute as the file system holds it (root ignores it, so access() cannot tell). */
    bool isReadOnly (const juce::File& file)
    {
        struct stat info;
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
    }

    void installEverything()
    {
        InstallerStart start;
        start.agree();

        ModalBoxDriver boxes;
        boxes.expect ("Please confirm the installation settings:", "Install Now!")
             .expect ("Installation has finished!", "OK");

        start.click (start.wizard.installButton);
        boxes.verifyAllAnswered();
        EXPECT_EQ (start.quit.exitCode(), 0);
    }
}

TEST (EndToEnd, InstallsTheSampleProductAndUninstallsItOnTheNextStart)
{
    TestPrefix prefix;
    auto pf = prefix.programFiles();
    auto pf86 = prefix.programFilesX86();
    auto avid = pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    avid.createDirectory();

    installEverything();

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

    EXPECT_TRUE (avid.getChildFile ("Vantrel/Brivance.aaxplugin/Contents/Resources").isDirectory());
    EXPECT_EQ (installed[1].getSize(), 760000);
    EXPECT_TRUE (isReadOnly (avid.getChildFile ("Vantrel/Brivance.aaxplugin")));

    auto settings = settingsFile (prefix).loadFileAsString();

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
    auto settingsBefore = settingsFile (prefix).loadFileAsString();

    {
        InstallerStart second;
        second.agree();

        // The second start proposes the folders of the first and offers to remove what it installed.
        for (auto* row : second.wizard.installers)
            EXPECT_TRUE (row->getTargetFile().exists()) << row->getTargetFile().getFullPathName();

        EXPECT_TRUE (second.wizard.uninstallButton.isEnabled());

        ModalBoxDriver boxes;
        boxes.expect ("Uninstalling: ", "Uninstall Now!")
             .expect ("Uninstallation has finished!", "OK");

        second.click (second.wizard.uninstallButton);
        boxes.verifyAllAnswered();
    }

    for (auto& file : installed)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    EXPECT_FALSE (avid.getChildFile ("Vantrel/Brivance.aaxplugin").exists());
    EXPECT_TRUE (ownFile.existsAsFile());
    EXPECT_TRUE (pf.getChildFile ("VSTPlugins/Vantrel").isDirectory()) << "chosen folders stay";
    EXPECT_EQ (settingsFile (prefix).loadFileAsString(), settingsBefore);
}

TEST (EndToEnd, ThirtyTwoBitWindowsGetsOnlyTheThirtyTwoBitFormatsAndTheLibrary)
{
    TestPrefix prefix (TestPrefix::Arch::win32);

    installEverything();

    auto pf = prefix.programFiles();
    EXPECT_TRUE (pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").existsAsFile());
    EXPECT_TRUE (pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").existsAsFile());
    EXPECT_TRUE (prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance").isDirectory());
    EXPECT_EQ (pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").getSize(), 640000) << "the 32-bit file";
    EXPECT_FALSE (prefix.programFilesX86().exists());
    EXPECT_FALSE (pf.getChildFile ("Common Files/Avid").exists());
}
