// The location rows: start-up set-up, keys, archive check, layout, drawing and the library's overlay.
#include "app/MyLookAndFeel.h"
#include "locations/FormatVariants.h"
#include "locations/PlugstallProperties.h"
#include "support/JucePrinters.h"
#include "support/ModalBoxDriver.h"
#include "support/ProcessRunner.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

namespace
{
    using Row = MainContentComponent::PluginLocationInstaller;

    // Adds four optional parts to the standard product, each as a folder entry followed by the one
    // file its row looks for. With the three parts the product already has, a wizard built from
    // this archive makes seven rows instead of three.
    ZipFixture withEveryOptionalFolder()
    {
        return ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/Presets.vtl3", "x")
                                    .addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "x")
                                    .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "x")
                                    .addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "x");
    }

    // A real main component built from a fixture archive. The member order matters: members are
    // constructed in declaration order and destroyed in reverse, so the look-and-feel and the ZIP
    // data are ready before the component that receives them and are released after it.
    struct Wizard
    {
        // The rows can be looked up as soon as construction ends, but their start-up set-up is
        // left to the test. A test can therefore store settings or queue an expected box before it
        // calls initialise().
        explicit Wizard (const ZipFixture& fixture)
            : zip (fixture.build()),
              mcc ("", &laf, ZipFixture::toChunks (zip))
        {
        }

        // Finds a row by the suffix of its settings key, so a test does not depend on how many
        // rows the archive produced or in what order. The fallback for an unknown suffix needs at
        // least one row.
        Row& row (const juce::String& keySuffix)
        {
            for (auto* r : mcc.installers)
                if (r->getLocationKeySuffix() == keySuffix)
                    return *r;

            // ADD_FAILURE records the failure without leaving the function, so a reference still
            // has to be returned. The first row serves for that; later failures in the same test
            // may then come from the wrong row.
            ADD_FAILURE() << "no row " << keySuffix;
            return *mcc.installers.getFirst();
        }

        // Runs the set-up in row order. That order decides which of several missing archive items
        // is reported first.
        void initialiseAll()
        {
            for (auto* r : mcc.installers)
                r->initialise();
        }

        // Collects the toggle texts in row order, so comparing the result checks the wording, the
        // order and the number of the rows at once.
        juce::StringArray labels() const
        {
            juce::StringArray result;

            for (auto* r : mcc.installers)
                result.add (r->enableToggle.getButtonText());

            return result;
        }

        MyLookAndFeel laf;
        juce::MemoryBlock zip;
        MainContentComponent mcc;
    };

    // Draws the component into a new image of its own bounds and reads one pixel, so x and y count
    // from the component's own top left corner. No window is needed.
    juce::Colour pixelOf (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
    }

    // Builds a single click at the component's centre with no modifier keys. The press position
    // and time equal those of the event itself and the dragged flag is false, so the handler sees
    // a plain press and no drag.
    juce::MouseEvent clickOn (juce::Component& c)
    {
        auto now = juce::Time::getCurrentTime();
        auto centre = c.getLocalBounds().getCentre().toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, centre, now, 1, false };
    }
}

//==============================================================================
TEST (LocationRows, InitialisedRowsOfBothArchivesProposeTheirDefaultFolders)
{
    TestPrefix prefix;
    // Creates the bare program files folder and nothing below it. The folder that the AAX row
    // looks for is therefore absent, which is why that row is the one expected to start switched
    // off.
    prefix.programFiles().createDirectory();
    QuitRecorder quit;
    ModalBoxDriver boxes;

    // Both archives are tried under the same prefix. The first has none of the optional parts and
    // must lead to exactly the three rows that do not depend on a matching folder in the archive.
    Wizard required (ZipFixture::product());
    required.initialiseAll();
    EXPECT_EQ (required.labels(), juce::StringArray ({ "VST 64bit", "VST3 64bit", "AAX 64bit" }));

    Wizard everything (withEveryOptionalFolder());
    everything.initialiseAll();
    // The expected order is the library, then VST, VST3, CLAP and AAX, with the 32-bit row before
    // the 64-bit one where a format has both. Toggle texts are compared in that order, so a
    // reordered row fails here.
    EXPECT_EQ (everything.labels(), juce::StringArray ({ "Brivance Content Library", "VST 32bit", "VST 64bit",
                                                         "VST3 32bit", "VST3 64bit", "CLAP 64bit", "AAX 64bit" }));

    auto pf = prefix.programFiles();
    auto pf86 = prefix.programFilesX86();

    struct Expected
    {
        const char* suffix;
        juce::File folder;
        bool switchedOn;
    };

    // A 32-bit row starts from the x86 program files folder and a 64-bit row from the other one;
    // then come the format's own subfolder and the vendor's folder. The library alone lies under
    // the program data folder, with the product name as the last part.
    const Expected expected[] = {
        { "ContentLibrary", prefix.programData().getChildFile ("Vantrel/Brivance"), true },
        { "VST_32", pf86.getChildFile ("VSTPlugins/Vantrel"), true },
        { "VST_64", pf.getChildFile ("VSTPlugins/Vantrel"), true },
        { "VST3_32", pf86.getChildFile ("Common Files/VST3/Vantrel"), true },
        { "VST3_64", pf.getChildFile ("Common Files/VST3/Vantrel"), true },
        { "CLAP_64", pf.getChildFile ("Common Files/CLAP/Vantrel"), true },
        { "AAX_64", pf.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vantrel"), false }, // no Avid folder
    };

    for (auto& e : expected)
    {
        auto& row = everything.row (e.suffix);
        EXPECT_EQ (row.getChosenFolder(), e.folder) << e.suffix;
        EXPECT_EQ (row.isSwitchedOn(), e.switchedOn) << e.suffix;
        // Enabled and switched on are separate states. The AAX row is off but still enabled, so
        // the loop asks for isEnabled() on every row, whatever its switch says.
        EXPECT_TRUE (row.isEnabled()) << e.suffix;
    }

    // The target file is the proposed folder plus the row's own name for the installed item. For
    // the library that is a name starting with "Library.", for a plug-in the file name with the
    // format's extension.
    EXPECT_EQ (everything.row ("ContentLibrary").getTargetFile(), prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance"));
    EXPECT_EQ (everything.row ("VST3_32").getTargetFile(), pf86.getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3"));
    EXPECT_FALSE (prefix.programData().getChildFile ("Vantrel").exists()) << "proposing a folder creates nothing";
    EXPECT_FALSE (quit.quitRequested());
}

TEST (LocationRows, ThirtyTwoBitWindowsShowsTheSixtyFourBitRowsDisabledAndDimmed)
{
    // The 32-bit prefix has to be in place before the wizard is built, because the labels and the
    // enabled state checked below depend on the kind of Windows that the wizard finds.
    TestPrefix prefix (TestPrefix::Arch::win32);
    QuitRecorder quit;
    ModalBoxDriver boxes;
    Wizard wizard (withEveryOptionalFolder());
    wizard.initialiseAll();

    // No row is left out on 32-bit Windows. The 64-bit rows stay in their usual places and get "
    // (not enabled)" after their names, while the library and the 32-bit rows keep their plain
    // labels.
    EXPECT_EQ (wizard.labels(), juce::StringArray ({ "Brivance Content Library", "VST 32bit", "VST 64bit (not enabled)",
                                                     "VST3 32bit", "VST3 64bit (not enabled)", "CLAP 64bit (not enabled)",
                                                     "AAX 64bit (not enabled)" }));

    for (auto* row : wizard.mcc.installers)
    {
        EXPECT_TRUE (row->isVisible());
        // Enabled must be the exact opposite of 64-bit. This covers the library too: it does not
        // count as 64-bit, so it stays available on 32-bit Windows.
        EXPECT_EQ (row->isEnabled(), ! row->is64Bit()) << row->getLocationKeySuffix();
    }

    // The row's own fill is white at alpha 64; a disabled row draws it through a half-opacity layer.
    auto& enabled = wizard.row ("VST3_32");
    // The same point is read in both rows. It lies between the toggle and the chooser, where
    // nothing but the fill is drawn while there is no result text. Half of alpha 64 is 32, and the
    // tolerance of 1 allows for rounding when the layer is blended.
    auto& disabled = wizard.row ("VST3_64");
    auto middle = enabled.getLocalBounds().getCentre();
    EXPECT_EQ (pixelOf (enabled, middle.x, middle.y).getAlpha(), 64);
    EXPECT_NEAR (pixelOf (disabled, middle.x, middle.y).getAlpha(), 32, 1);

    // The 32-bit rows search under the only program files folder there is.
    EXPECT_EQ (wizard.row ("VST3_32").getChosenFolder(), prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel"));
    EXPECT_FALSE (quit.quitRequested());
}

//==============================================================================
TEST (LocationRows, KeysJoinTheProductNameAndTheSuffix)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    Wizard wizard (withEveryOptionalFolder());

    // The product key is "InstallLocation_", the product name, an underscore and the suffix. The
    // values are written out in full, because a changed key would no longer find the folders that
    // users have already saved under it.
    const std::pair<const char*, const char*> keys[] = {
        { "ContentLibrary", "InstallLocation_Brivance_ContentLibrary" },
        { "VST_32", "InstallLocation_Brivance_VST_32" },
        { "VST_64", "InstallLocation_Brivance_VST_64" },
        { "VST3_32", "InstallLocation_Brivance_VST3_32" },
        { "VST3_64", "InstallLocation_Brivance_VST3_64" },
        { "CLAP_64", "InstallLocation_Brivance_CLAP_64" },
        { "AAX_64", "InstallLocation_Brivance_AAX_64" },
    };

    for (auto& [suffix, productKey] : keys)
    {
        EXPECT_EQ (wizard.row (suffix).getProductLocationKey(), juce::String (productKey));
        // The shared key leaves the product name out, for example "InstallLocation_VST_64". It is
        // therefore the same for any product, and a folder saved under it can serve another one.
        EXPECT_EQ (wizard.row (suffix).getSharedLocationKey(), "InstallLocation_" + juce::String (suffix));
    }
}

TEST (LocationRows, ProductKeyIsReadFirstAndTheSharedKeyOnlyWhenItIsEmpty)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;

    auto productFolder = prefix.driveC.getChildFile ("Product VST");
    auto sharedFolder = prefix.driveC.getChildFile ("Shared VST");
    // Both folders must really exist. A saved folder that does not exist is passed over in favour
    // of the default one, as the last case shows, so without them the first three cases would all
    // end at the fallback.
    productFolder.createDirectory();
    sharedFolder.createDirectory();

    struct Case
    {
        const char* name;
        std::optional<juce::String> productValue; // nullopt: key missing
        std::optional<juce::String> sharedValue;
        // What the row remembers as saved and what it proposes are checked apart, because they
        // differ when the saved folder is gone: the saved text stays as it was while the proposal
        // returns to the default.
        juce::String expectedSaved;
        juce::File expectedFolder;
    };

    // The row's default folder, expected when neither key holds a path and also when the saved
    // path no longer leads to a folder.
    auto fallback = prefix.programFiles().getChildFile ("VSTPlugins/Vantrel");

    // An empty value and a missing key must behave alike: both lead on to the shared key. In the
    // last case the product key holds a path, so the shared key is not used even though its folder
    // exists; the saved path stays "Gone" and the proposal is the default folder, not the shared
    // one.
    const Case cases[] = {
        { "both set", productFolder.getFullPathName(), sharedFolder.getFullPathName(), productFolder.getFullPathName(), productFolder },
        { "product key empty", juce::String(), sharedFolder.getFullPathName(), sharedFolder.getFullPathName(), sharedFolder },
        { "product key missing", std::nullopt, sharedFolder.getFullPathName(), sharedFolder.getFullPathName(), sharedFolder },
        { "both empty", juce::String(), juce::String(), {}, fallback },
        { "product folder gone", prefix.driveC.getChildFile ("Gone").getFullPathName(), sharedFolder.getFullPathName(),
          prefix.driveC.getChildFile ("Gone").getFullPathName(), fallback },
    };

    for (auto& c : cases)
    {
        Wizard wizard (ZipFixture::product());
        auto& row = wizard.row ("VST_64");

        // An empty optional skips the call, so this case writes no value for the key. An empty
        // string is written as a value. That is the difference between "missing" and "empty" in
        // the table.
        if (c.productValue)
            wizard.mcc.settingsStore.setSetting ("InstallLocation_Brivance_VST_64", *c.productValue);

        if (c.sharedValue)
            wizard.mcc.settingsStore.setSetting ("InstallLocation_VST_64", *c.sharedValue);

        // The settings have to be stored before this call, since it reads the keys and settles
        // both the saved location and the proposed folder.
        row.initialise();
        EXPECT_EQ (row.savedLocation, c.expectedSaved) << c.name;
        EXPECT_EQ (row.getChosenFolder(), c.expectedFolder) << c.name;
    }

    EXPECT_FALSE (quit.quitRequested());
}

//==============================================================================
TEST (LocationRows, MissingItemShowsTheArchiveContentAndAsksToQuitWith3000)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;

    // Only entries below the single-file path, none of exactly its name. (A VST3 item would take them for its
    // bundle folder.)
    Wizard wizard (ZipFixture::product().addText ("VST 32bit/Brivance.dll/Contents/Brivance.dll", "x"));
    // There are three standard rows and the 32-bit VST one. That row exists although its file is
    // absent, because one entry name begins with its folder's name; the archive check is what
    // notices the difference.
    ASSERT_EQ (wizard.mcc.installers.size(), 4);

    // The answer is queued before the call because the box opens inside checkArchiveContent(), and
    // the test goes on only after it has been answered.
    boxes.expect ("Internal Error", "OK");
    wizard.row ("VST_32").checkArchiveContent();
    boxes.verifyAllAnswered();

    // The message names the path that was looked for and then lists the entries in archive order.
    // The entry added by this test comes last and shows the near miss: it starts with the path but
    // is not equal to it.
    EXPECT_EQ (boxes.messagesOf ("Internal Error"),
               juce::StringArray ("Please contact support:\n\npath not found:\nVST 32bit/Brivance.dll\n\nzip content:\n"
                                  "metaData/\nmetaData/productName.txt\nmetaData/FullName.txt\nmetaData/productNameAdd.txt\n"
                                  "metaData/version.txt\nmetaData/license.txt\nmetaData/logo.svg\n"
                                  "VST 64bit/\nVST 64bit/Brivance.dll\nVST3 64bit/\nVST3 64bit/Brivance.vst3\n"
                                  "AAX/\nAAX/Brivance.aaxplugin/\nAAX/Brivance.aaxplugin/Contents/\nAAX/Brivance.aaxplugin/Contents/x64/\n"
                                  "AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin\n"
                                  "VST 32bit/Brivance.dll/Contents/Brivance.dll\n"));
    // Stops the test unless there is exactly one request, since the next line reads the first
    // element of the list.
    ASSERT_EQ (quit.requests.size(), 1u);
    EXPECT_EQ (quit.requests[0], std::optional<int> (3000));
}

TEST (LocationRows, ArchiveCheckNeedsTheExactEntryForAFileAndAnyEntryBelowAPackage)
{
    TestPrefix prefix;

    struct Case
    {
        const char* name;
        ZipFixture zip;
        const char* suffix;
        bool passes;
    };

    // A single file passes only with an entry of exactly its name, letter case included, while a
    // package passes as soon as any entry starts with its path, even its bare folder entry. A VST3
    // item is accepted in either form, a CLAP item only as a file, so the CLAP folder fails. A
    // bundle under another name does not start with the path looked for and fails too.
    const Case cases[] = {
        { "package present only as its folder entry",
          ZipFixture::product().remove ("AAX/Brivance.aaxplugin/Contents/").remove ("AAX/Brivance.aaxplugin/Contents/x64/")
                               .remove ("AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin"), "AAX_64", true },
        { "package missing", ZipFixture::product().remove ("AAX/Brivance.aaxplugin/").remove ("AAX/Brivance.aaxplugin/Contents/")
                                                  .remove ("AAX/Brivance.aaxplugin/Contents/x64/")
                                                  .remove ("AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin"), "AAX_64", false },
        { "file in another letter case", ZipFixture::product().remove ("VST 64bit/Brivance.dll").addText ("VST 64bit/brivance.dll", "x"),
          "VST_64", false },
        { "file present", ZipFixture::product(), "VST_64", true },
        { "library with one file", withEveryOptionalFolder(), "ContentLibrary", true },
        { "vst3 as a bundle folder alone", ZipFixture::product().remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true),
          "VST3_64", true },
        { "32-bit vst3 as a bundle folder alone", withEveryOptionalFolder().remove ("VST3 32bit/Brivance.vst3").addVst3Bundle (false),
          "VST3_32", true },
        { "vst3 bundle of another name", ZipFixture::product().remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true, "Other"),
          "VST3_64", false },
        { "clap file present", withEveryOptionalFolder(), "CLAP_64", true },
        { "clap as a folder", ZipFixture::product().addFolder ("CLAP 64bit/").addFolder ("CLAP 64bit/Brivance.clap/")
                                                   .addText ("CLAP 64bit/Brivance.clap/Brivance.dll", "x"), "CLAP_64", false },
    };

    for (auto& c : cases)
    {
        // A new recorder, driver and wizard for each case, so a quit request or a box left from
        // one case cannot count for the next.
        QuitRecorder quit;
        ModalBoxDriver boxes;
        Wizard wizard (c.zip);

        // A box is queued for the failing cases only. For the others verifyAllAnswered() has
        // nothing outstanding, and the missing quit request shows that the check passed.
        if (! c.passes)
            boxes.expect ("Internal Error", "OK");

        wizard.row (c.suffix).checkArchiveContent();
        boxes.verifyAllAnswered();
        EXPECT_EQ (quit.quitRequested(), ! c.passes) << c.name;
    }
}

// The first missing item ends the program; a later row with a missing item finds it already ending and
// opens no box of its own (JUCE would close it at once), nor does it change the code.
TEST (LocationRows, OnlyTheFirstOfSeveralMissingItemsShowsItsBox)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    // Both the files and their folder entries are taken out. The VST and the AAX rows exist all
    // the same, because those two do not depend on a matching folder, so the first and the last of
    // the three rows find nothing while the VST3 row between them passes.
    Wizard wizard (ZipFixture::product().remove ("VST 64bit/Brivance.dll").remove ("VST 64bit/")
                                        .remove ("AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin")
                                        .remove ("AAX/Brivance.aaxplugin/Contents/x64/").remove ("AAX/Brivance.aaxplugin/Contents/")
                                        .remove ("AAX/Brivance.aaxplugin/").remove ("AAX/"));

    // One answer is queued although two items are missing, as a second box must not open.
    boxes.expect ("Internal Error", "OK");
    wizard.initialiseAll();
    boxes.verifyAllAnswered();

    auto messages = boxes.messagesOf ("Internal Error");
    ASSERT_EQ (messages.size(), 1);
    // The VST row comes before the AAX row, so its path is the one named. Only the start of the
    // message is compared; the list of entries after it is checked in full by another test.
    EXPECT_TRUE (messages[0].startsWith ("Please contact support:\n\npath not found:\nVST 64bit/Brivance.dll\n\n")) << messages[0];
    // The second missing item opens no box and keeps the code.
    EXPECT_EQ (quit.requests, (std::vector<std::optional<int>> { 3000, 3000 }));
}

//==============================================================================
TEST (LocationRows, LayoutSplitsTheRowIntoThirdsAndNeverGoesNegative)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    Wizard wizard (withEveryOptionalFolder());
    auto& row = wizard.row ("ContentLibrary");

    struct Case
    {
        int w, h;
        juce::Rectangle<int> toggle, chooser;
    };

    // With 385 × 123 a third is 41 high. The toggle takes the first third from x 5. The chooser
    // takes the last one with a margin of 5 on every side: y is 2 · 41 + 5 = 87, the height 41 −
    // 10 = 31 and the width 385 − 10 = 375. At 100 × 30 a third is 10 and the margins use it up,
    // so the height is 0. The two smallest sizes would give negative widths and must stop at 0.
    const Case cases[] = {
        { 385, 123, { 5, 0, 380, 41 }, { 5, 87, 375, 31 } }, // the size at 800 × 600
        { 385, 90, { 5, 0, 380, 30 }, { 5, 65, 375, 20 } },  // with seven rows (CLAP beside all the others)
        { 100, 30, { 5, 0, 95, 10 }, { 5, 25, 90, 0 } },
        { 3, 9, { 3, 0, 0, 3 }, { 5, 11, 0, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 5, 5, 0, 0 } },
    };

    for (auto& c : cases)
    {
        // A changed size makes JUCE call resized() at once, so the children's bounds can be read
        // on the next line without running the message loop.
        row.setSize (c.w, c.h);
        EXPECT_EQ (row.enableToggle.getBounds(), c.toggle) << c.w << " x " << c.h;
        EXPECT_EQ (row.folderChooser.getBounds(), c.chooser) << c.w << " x " << c.h;
        // The overlay must have exactly the chooser's bounds at every size, or part of the chooser
        // could be reached past it.
        EXPECT_EQ (row.hideSettings.getBounds(), c.chooser) << c.w << " x " << c.h;
    }
}

TEST (LocationRows, ResultTextIsDrawnInWhiteInTheMiddleBand)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    Wizard wizard (ZipFixture::product());
    auto& row = wizard.row ("VST_64");
    row.setSize (385, 123);

    // Counts the pixels in one line of the row that are almost white and almost opaque. The row's
    // own fill is white as well, but its alpha of 64 is far below the limit of 200, so just the
    // text is counted. Each call draws the row again and so sees a text changed in between.
    auto whiteColumns = [&row] (int y)
    {
        auto image = row.createComponentSnapshot (row.getLocalBounds());
        int count = 0;

        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f && image.getPixelAt (x, y).getAlpha() > 200)
                ++count;

        return count;
    };

    // Band: x from 35 to 375, y from 46 to 77 (123 − 2 · 41 − 10 = 31 high).
    EXPECT_EQ (whiteColumns (61), 0);
    // The text is set directly and no repaint is asked for, since the next snapshot draws the row
    // anew.
    row.resultText = "finished";
    EXPECT_GT (whiteColumns (61), 0);

    auto image = row.createComponentSnapshot (row.getLocalBounds());

    // At 61, the line through the middle of the band, no column left of x 35 may be close to
    // opaque. The fill alone stays below the limit there, so a failure means that text has run out
    // of its band.
    for (int x = 0; x < 35; ++x)
        EXPECT_LT (image.getPixelAt (x, 61).getAlpha(), 200) << "text left of the band at x " << x;
}

//==============================================================================
TEST (LocationRows, LibraryOverlayGuardsTheChooserUntilTheWarningIsAcknowledged)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    Wizard wizard (withEveryOptionalFolder());
    auto& library = wizard.row ("ContentLibrary");
    auto& vst = wizard.row ("VST_64");

    // On screen, so that the overlay really fades.
    wizard.mcc.addToDesktop (0);
    wizard.mcc.setVisible (true);

    EXPECT_FALSE (library.hideSettings.isVisible()) << "not shown before the start-up set-up";
    // The overlay becomes visible during the row's set-up, not when the row is built. The VST row
    // gets the same call, so that the check below shows a real difference between the rows and not
    // a set-up that was left out.
    library.initialise();
    vst.initialise();

    ASSERT_TRUE (library.hideSettings.isVisible());
    // JUCE draws the last child on top and offers it the mouse first. The overlay has to be last
    // for it to cover the chooser and take its clicks.
    EXPECT_EQ (library.getIndexOfChildComponent (&library.hideSettings), library.getNumChildComponents() - 1);
    EXPECT_EQ (vst.getIndexOfChildComponent (&vst.hideSettings), -1) << "only the library has the overlay";

    auto chooserCentre = library.folderChooser.getBounds().getCentre();
    // Asks which component a click in the middle of the chooser would reach. Being visible is not
    // enough: the overlay must also be the one that is hit.
    EXPECT_EQ (library.getComponentAt (chooserCentre), &library.hideSettings);
    auto dim = pixelOf (library.hideSettings, 2, 2); // premultiplied in the image: grey may come back as 127
    EXPECT_EQ (dim.getAlpha(), 76);
    EXPECT_NEAR (dim.getRed(), 128, 1);
    // The three channels are compared with each other as well, so the colour must be a true grey
    // whichever way the rounding went.
    EXPECT_EQ (dim.getRed(), dim.getGreen());
    EXPECT_EQ (dim.getRed(), dim.getBlue());

    boxes.expect ("Please note:", "OK");
    // The handler is called directly with a made-up event. The box opens within this call, so its
    // answer had to be queued on the line before.
    library.hideSettings.mouseDown (clickOn (library.hideSettings));
    boxes.verifyAllAnswered();
    EXPECT_EQ (boxes.messagesOf ("Please note:"), juce::StringArray ("It's not recommended to change the default installation folder."));

    EXPECT_TRUE (wizard.mcc.animator.isAnimating()) << "fades out";
    // The fade advances only while the message loop runs. The loop stops as soon as the animator
    // is idle, or after 2000 ms, in which case the test ends here instead of checking a half-faded
    // overlay.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! wizard.mcc.animator.isAnimating(); }, 2000));
    EXPECT_FALSE (library.hideSettings.isVisible());
    EXPECT_NE (library.getComponentAt (chooserCentre), &library.hideSettings);
    // The chooser is made of smaller components, so the hit may be the chooser itself or something
    // inside it. Either one shows that clicks get through now.
    EXPECT_TRUE (library.getComponentAt (chooserCentre) == &library.folderChooser
                 || library.folderChooser.isParentOf (library.getComponentAt (chooserCentre)));

    // Leaves the loop running for a while after the fade, so that a late callback that showed the
    // overlay again would be caught.
    runMessageLoopFor (300);
    EXPECT_FALSE (library.hideSettings.isVisible()) << "does not come back";
}

//==============================================================================
TEST (LocationRowsProcess, MissingPackageEndsTheInstallerWith3000AfterItsBox)
{
    TestPrefix prefix;
    // Runs a whole installer as a process of its own, built from a payload without the AAX part.
    // The exit code can be seen only this way, since the tests above merely record the request to
    // quit.
    InstallerProcess installer (juce::File (PLUGSTALL_FIXTURE_INSTALLERS).getChildFile ("no-aax"), prefix);

    // An empty result means that the window was not found. The installer's output is printed with
    // the failure, because the process may have ended with a message of its own.
    auto window = installer.waitForMainWindow();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    // "I Agree"; the start-up scan then checks every row's item.
    ASSERT_TRUE (installer.agreeToTheLicence (window)) << installer.getOutput();

    ASSERT_TRUE (installer.waitForWindow ("Internal Error").isNotEmpty()) << installer.getOutput();
    // The process must still be running 300 ms later. If it ended by itself, the user would have
    // no time to read the message.
    EXPECT_FALSE (installer.waitForExit (300)) << "the box waits for its answer";

    ASSERT_TRUE (installer.answer ("Internal Error")) << installer.getOutput();
    ASSERT_TRUE (installer.waitForExit (10000)) << installer.getOutput();

    // Linux keeps only the low eight bits of an exit status.
   #if JUCE_WINDOWS
    EXPECT_EQ (installer.exitCode, 3000u);
   #else
    // 3000 is 0xBB8, so its low eight bits are 0xB8, and the expected status is 184.
    EXPECT_EQ (installer.exitCode, 3000u & 0xffu);
   #endif
}

// An earlier version proposed the folder of the 32-bit bundle's binary, and its users' settings still hold
// it. The new version installs beside the old bundle, replacing it, and remembers that folder instead.
TEST (LocationRowsProcess, ASavedFolderInsideAnOldBundleLeadsToTheFolderThatHoldsIt)
{
    TestPrefix prefix;
    // With this folder present the AAX row starts switched on, so the installation below covers
    // that part too.
    prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins").createDirectory();
    auto vantrel = prefix.programFilesX86().getChildFile ("Common Files/VST3/Vantrel");
    // This is the folder that directly holds the old binary, two levels below the bundle folder. A
    // setting that points here must lead back to the folder around the bundle.
    auto inside = vantrel.getChildFile ("Brivance.vst3/Contents/x86-win");
    ASSERT_TRUE (inside.createDirectory().wasOk());
    ASSERT_TRUE (inside.getChildFile ("Brivance.vst3").replaceWithText ("old 32-bit binary"));

    {
        // The block ends the settings object before the installer starts, so the installer's
        // process finds a value that has been stored and no second object is open on the settings
        // meanwhile.
        PlugstallProperties settings;
        settings.setSetting ("InstallLocation_Brivance_VST3_32", inside.getFullPathName());
    }

    InstallerProcess installer (fixtureInstaller ("with-bundles"), prefix);
    auto window = installer.agreeAndWaitForMainPage();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    // "Install Now!", in the lower right.
    auto box = installer.clickAndWaitForWindow (window, 405 + 385 / 2, 510 + 80 / 2, "Please confirm the installation settings:");
    ASSERT_TRUE (box.isNotEmpty()) << installer.getOutput();
    ASSERT_TRUE (answerBox (box, "Return")) << installer.getOutput();
    ASSERT_TRUE (installer.answer ("Installation has finished!", "Return", 60000)) << installer.getOutput();
    ASSERT_TRUE (installer.waitForExit()) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u);

    // The new bundle stands where the old one stood, and nothing was put inside it.
    EXPECT_EQ (inside.getChildFile ("Brivance.vst3").loadFileAsString(), "vst3 bundle 32 of Brivance");
    EXPECT_EQ (vantrel.getChildFile ("Brivance.vst3/Contents/Resources/moduleinfo.json").loadFileAsString(),
               "{ \"Name\": \"Brivance\" }");
    // Had the saved folder been used as it stood, the new bundle folder would lie in "x86-win"
    // under the old binary's name and have a "Contents" folder of its own. That name must still be
    // a file with nothing below it.
    EXPECT_FALSE (inside.getChildFile ("Brivance.vst3/Contents").exists()) << "a bundle inside the bundle";

    // Opened only after the installer has ended, so it reads what the installer stored and not the
    // value written at the start of the test.
    PlugstallProperties settings;
    EXPECT_EQ (settings.getSetting ("InstallLocation_Brivance_VST3_32", {}), vantrel.getFullPathName());
}
