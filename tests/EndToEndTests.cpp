// The real installer with the sample product, driven through its window like a person would.
#include "support/JucePrinters.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    // Window coordinates of the 800 x 600 page: the big right-hand button is "I Agree" on the licence page
    // and "Install Now!" on the main page; "Uninstall" sits in the header band.
    const juce::Point<int> agreeOrInstall { 597, 550 };
    const juce::Point<int> uninstall { 745, 90 };

    /** Clicks until the box appears: the button is disabled while the start-up scan runs. */
    juce::String clickUntilBox (InstallerProcess& installer, const juce::String& window, juce::Point<int> where,
                                const juce::String& boxTitle)
    {
        for (int attempt = 0; attempt < 60; ++attempt)
        {
            installer.click (window, where.x, where.y);

            auto box = installer.waitForWindow (boxTitle, 500);

            if (box.isNotEmpty())
                return box;
        }

        return {};
    }

    void answer (InstallerProcess& installer, const juce::String& boxTitle)
    {
        auto box = installer.waitForWindow (boxTitle);
        ASSERT_TRUE (box.isNotEmpty()) << "no box \"" << boxTitle << "\"\n" << installer.getOutput();
        installer.pressReturn (box);
    }

    void installEverything (const TestPrefix& prefix)
    {
        InstallerProcess installer (juce::File (PLUGSTALL_INSTALLER), prefix);
        auto window = installer.waitForWindow ("Plugstall");
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

        installer.click (window, agreeOrInstall.x, agreeOrInstall.y);
        juce::Thread::sleep (300);

        auto confirmation = clickUntilBox (installer, window, agreeOrInstall, "Please confirm the installation settings:");
        ASSERT_TRUE (confirmation.isNotEmpty()) << installer.getOutput();
        installer.pressReturn (confirmation);

        answer (installer, "Installation has finished!");
        ASSERT_TRUE (installer.waitForExit()) << installer.getOutput();
        EXPECT_EQ (installer.exitCode, 0u);
    }

    void uninstallEverything (const TestPrefix& prefix)
    {
        InstallerProcess installer (juce::File (PLUGSTALL_INSTALLER), prefix);
        auto window = installer.waitForWindow ("Plugstall");
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

        installer.click (window, agreeOrInstall.x, agreeOrInstall.y);
        auto confirmation = clickUntilBox (installer, window, uninstall, "Uninstalling: ");
        ASSERT_TRUE (confirmation.isNotEmpty()) << installer.getOutput();
        installer.pressReturn (confirmation);

        answer (installer, "Uninstallation has finished!");
        ASSERT_TRUE (installer.waitForExit()) << installer.getOutput();
        EXPECT_EQ (installer.exitCode, 0u);
    }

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
}

TEST (EndToEnd, InstallsTheSampleProductAndUninstallsItOnTheNextStart)
{
    TestPrefix prefix;
    auto pf = prefix.programFiles();
    auto pf86 = prefix.programFilesX86();
    auto avid = pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    avid.createDirectory();

    installEverything (prefix);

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

    // The package folder is left read-only, as installers of this format do.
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

    uninstallEverything (prefix);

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

    installEverything (prefix);

    auto pf = prefix.programFiles();
    EXPECT_TRUE (pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").existsAsFile());
    EXPECT_TRUE (pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").existsAsFile());
    EXPECT_TRUE (prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance").isDirectory());
    EXPECT_EQ (pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").getSize(), 640000) << "the 32-bit file";
    EXPECT_FALSE (prefix.programFilesX86().exists());
    EXPECT_FALSE (pf.getChildFile ("Common Files/Avid").exists());
}
