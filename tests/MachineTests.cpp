// Whether Windows is 64-bit, decided from Windows' own answers: x86, x64 and ARM64 Windows, with and without
// IsWow64Process2; and what the real main page offers on an ARM64 PC.
#include "app/MyLookAndFeel.h"
#include "locations/FormatVariants.h"
#include "platform/Platform.h"
#include "support/JucePrinters.h"
#include "support/ModalBoxDriver.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/WowAnswersStandIn.h"
#include "support/ZipFixture.h"
#include "wizard/MainContentComponent.h"

#include <gtest/gtest.h>

namespace
{
    using namespace platform::machine;

    // What each Windows answers to a 32-bit x86 program (Microsoft's documentation of both calls).
    const platform::WowAnswers x86Windows { true, unknown, x86, false };
    // The fields are whether IsWow64Process2 exists, the process machine and the native machine
    // that it reports, and the answer of IsWow64Process. On x64 Windows a 32-bit program runs
    // under WOW64, so the process machine is x86; on x86 Windows there is no WOW64 and the process
    // machine stays unknown.
    const platform::WowAnswers x64Windows { true, x86, x64, true };
    const platform::WowAnswers arm64Windows = WowAnswersStandIn::arm64Windows;

    struct MachineCase
    {
        const char* windows;
        platform::WowAnswers answers;
        bool is64Bit;
        const char* described;
    };

    // A known native machine settles the matter. Where IsWow64Process2 does not exist both
    // machines are unknown, and being under WOW64 is the one sign of a 64-bit Windows; it is then
    // described as x64. The last case has the newer call but a machine value that this code does
    // not know, so the older answer decides and the description shows the raw number.
    const MachineCase machineCases[] = {
        { "x86 Windows", x86Windows, false, "x86 process on x86 Windows" },
        { "x64 Windows", x64Windows, true, "x86 process on x64 Windows" },
        { "ARM64 Windows", arm64Windows, true, "x86 process on ARM64 Windows" },
        { "x64 Windows before 10 1709, without IsWow64Process2", { false, unknown, unknown, true }, true,
          "x86 process on x64 Windows" },
        { "x86 Windows before 10 1709, without IsWow64Process2", { false, unknown, unknown, false }, false,
          "x86 process on x86 Windows" },
        { "a native machine unknown here: IsWow64Process decides", { true, x86, 0x0200, true }, true,
          "x86 process on machine 0x0200 Windows" },
    };
}

TEST (Machine, WindowsIs64BitWhenItsNativeMachineIsAndOnlyIsWow64ProcessSpeaksWhereIsWow64Process2IsMissing)
{
    for (auto& c : machineCases)
    {
        SCOPED_TRACE (c.windows);
        // The answers hold for this pass of the loop only, as the object ends with it. They have
        // to be in place before getMachine() is called.
        WowAnswersStandIn answers (c.answers);

        auto machine = platform::getMachine();
        EXPECT_EQ (machine.isWindows64Bit, c.is64Bit);
        EXPECT_EQ (machine.describe(), c.described);
        EXPECT_EQ (platform::isOperatingSystem64Bit(), c.is64Bit);
        // The decision is also made straight from the table's answers. Both ways must give the
        // same text, which shows that getMachine() passes on what it was told.
        EXPECT_EQ (platform::decideMachine (c.answers).describe(), c.described);
    }

    // A process that is not under WOW64 runs on the native machine itself.
    EXPECT_EQ (platform::decideMachine ({ true, unknown, arm64, false }).describe(), "ARM64 process on ARM64 Windows");
}

TEST (Machine, WithoutStandInsTheLinuxLayerAnswersAsWineDoesInItsPrefix)
{
    {
        // Each prefix has a block of its own, so the first is gone before the 32-bit one is set up
        // and the two cannot mix.
        TestPrefix prefix;
        EXPECT_EQ (platform::getMachine().describe(), "x86 process on x64 Windows");
        EXPECT_TRUE (platform::isOperatingSystem64Bit());
    }
    {
        TestPrefix prefix (TestPrefix::Arch::win32);
        EXPECT_EQ (platform::getMachine().describe(), "x86 process on x86 Windows");
        EXPECT_FALSE (platform::isOperatingSystem64Bit());
    }
}

// The prefix is marked 32-bit, so only Windows' answers can make the main page offer the 64-bit rows.
TEST (Machine, AnArm64PcGetsEveryRowOfX64WindowsWithTheSixtyFourBitFoldersInTheSixtyFourBitProgramFiles)
{
    TestPrefix prefix (TestPrefix::Arch::win32);
    WowAnswersStandIn answers (arm64Windows);
    // Both folders are named here although the prefix is a 32-bit one. The rows are expected to
    // split between them, as on x64 Windows.
    auto pf = prefix.programFiles();
    auto pf86 = prefix.programFilesX86();
    // With this folder in place the AAX row starts switched on, which the loop below asks of every
    // row.
    pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins").createDirectory();
    pf86.createDirectory();

    QuitRecorder quits;
    MyLookAndFeel lookAndFeel;
    auto zip = ZipFixture::product().addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "vst2 32")
                                    .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "vst3 32")
                                    .addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "clap").build();
    MainContentComponent wizard ("", &lookAndFeel, ZipFixture::toChunks (zip));
    // The folders, labels and switches checked below are those the wizard holds after this
    // message, so it has to come before them.
    wizard.handleCommandMessage (1);

    EXPECT_EQ (wizard.programFilesDirectory, pf86);
    EXPECT_EQ (wizard.programFilesDirectory64, pf);

    const std::pair<const char*, juce::File> expected[] = {
        { "VST_32", pf86.getChildFile ("VSTPlugins/Vantrel") },
        { "VST_64", pf.getChildFile ("VSTPlugins/Vantrel") },
        { "VST3_32", pf86.getChildFile ("Common Files/VST3/Vantrel") },
        { "VST3_64", pf.getChildFile ("Common Files/VST3/Vantrel") },
        { "CLAP_64", pf.getChildFile ("Common Files/CLAP/Vantrel") },
        { "AAX_64", pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vantrel") },
    };

    // The table must hold as many entries as there are rows. The loop looks folders up by suffix,
    // so the order of the two does not matter.
    ASSERT_EQ (wizard.installers.size(), (int) std::size (expected));

    for (auto* row : wizard.installers)
    {
        SCOPED_TRACE (row->getLocationKeySuffix());
        EXPECT_TRUE (row->isEnabled());
        EXPECT_TRUE (wizard.isEligible (*row));
        EXPECT_FALSE (row->enableToggle.getButtonText().contains ("not enabled"));
        EXPECT_TRUE (row->isSwitchedOn());

        for (auto& [suffix, folder] : expected)
        {
            if (row->getLocationKeySuffix() == suffix)
            {
                EXPECT_EQ (row->getChosenFolder(), folder);
            }
        }
    }

    // And the installation writes every one of them there.
    ModalBoxDriver boxes;
    // Both answers are queued in the order in which the boxes open, before the click, since the
    // whole installation runs inside that one call.
    boxes.expect ("Please confirm the installation settings:", "Install Now!").expect ("Installation has finished!", "OK");
    wizard.buttonClicked (&wizard.installButton);
    boxes.verifyAllAnswered();

    // Each part has its own text, so a 32-bit file written into the 64-bit folder, or the other
    // way round, shows up as wrong content even though a file of that name exists.
    EXPECT_EQ (pf.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").loadFileAsString(), "vst2 64 of Brivance");
    EXPECT_EQ (pf86.getChildFile ("VSTPlugins/Vantrel/Brivance.dll").loadFileAsString(), "vst2 32");
    EXPECT_EQ (pf.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").loadFileAsString(), "vst3 64 of Brivance");
    EXPECT_EQ (pf86.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3").loadFileAsString(), "vst3 32");
    EXPECT_TRUE (pf.getChildFile ("Common Files/CLAP/Vantrel/Brivance.clap").existsAsFile());
    // The AAX part is a package, so the installed item is a folder, unlike the files above.
    EXPECT_TRUE (pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vantrel/Brivance.aaxplugin").isDirectory());
    EXPECT_FALSE (prefix.driveC.getChildFile ("Program Files (Arm)").exists()) << "for 32-bit Arm programs only";
}
