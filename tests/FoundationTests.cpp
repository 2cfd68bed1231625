// The application shell, the look and feel, the payload and the main component as they start up.
#include "locations/FormatVariants.h"
#include "payload/EmbeddedPayload.h"
#include "payload/PayloadArchive.h"
#include "platform/Platform.h"
#include "support/JucePrinters.h"
#include "support/ModalBoxDriver.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/ZipFixture.h"
#include "wizard/LicenseScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // Starts the real main component over zip payloads built in memory and checks what it comes up
    // with: rows, bounds, logo, texts, setup log and exit codes. StartedWizard turns a fixture
    // into bytes, cuts them into chunks and hands those to the component, whose constructor does
    // the work under test. A test that starts a wizard therefore sets up its TestPrefix,
    // QuitRecorder and expected boxes first, since a box or quit request can come before the
    // constructor returns. The look and feel tests need no payload and compare alert boxes with
    // plain JUCE ones or with fixed sizes.
    struct StartedWizard
    {
        explicit StartedWizard (const ZipFixture& fixture)
            : zip (fixture.build()),
              wizard ("", &lookAndFeel, ZipFixture::toChunks (zip))
        {
        }

        // Names follow the order of the installers, so comparing the list checks order as well as
        // presence. A row that is not 64-bit gets "_32", which is why the content library shows up
        // as "ContentLibrary_32".
        juce::StringArray rowNames() const
        {
            juce::StringArray names;

            for (auto* row : wizard.installers)
                names.add (row->getFormatName() + (row->is64Bit() ? "_64" : "_32"));

            return names;
        }

        // The order of these members matters: they are built from top to bottom and destroyed in
        // reverse. The wizard is made last, from the other two, and goes first, so the look and
        // feel and the zip bytes behind its chunks outlive it.
        MyLookAndFeel lookAndFeel;
        juce::MemoryBlock zip;
        MainContentComponent wizard;
    };

    // Gives real PNG bytes, so a test can store them under any entry name and see whether name or
    // content decides how they are read.
    juce::MemoryBlock pngOf (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 40, 10, true);
        juce::Graphics (image).fillAll (colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
}

//==============================================================================
TEST (LookAndFeel, BoxIsFiftyPixelsLargerAroundTheSameCentreWithItsButtonMoved)
{
    MyLookAndFeel ours;
    juce::LookAndFeel_V2 plain;

    // Both boxes get identical arguments. Plain JUCE supplies the baseline, so the expected bounds
    // hold whatever size the fonts on the test machine give the text.
    std::unique_ptr<juce::AlertWindow> mine (ours.createAlertWindow ("Title", "Message", "OK", {}, {},
                                                                      juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    std::unique_ptr<juce::AlertWindow> theirs (plain.createAlertWindow ("Title", "Message", "OK", {}, {},
                                                                        juce::MessageBoxIconType::InfoIcon, 1, nullptr));

    EXPECT_EQ (mine->getBounds(), theirs->getBounds().expanded (25));

    // Finds the first text button among the box's children, or null if there is none.
    auto buttonOf = [] (juce::AlertWindow& box) -> juce::Component*
    {
        for (auto* child : box.getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                return child;

        return nullptr;
    };

    // Stops the test here if the box has no button, because the next line dereferences the result.
    ASSERT_NE (buttonOf (*mine), nullptr);
    // Button bounds are relative to the box. The box grew by 25 to the left and upwards, so a
    // shift of 25 to the right leaves the button at the same screen x, while 40 down puts it 15
    // lower on screen than in the plain box.
    EXPECT_EQ (buttonOf (*mine)->getBounds(), buttonOf (*theirs)->getBounds().translated (25, 40));
    EXPECT_EQ (ours.getAlertBoxWindowFlags(), juce::ComponentPeer::windowAppearsOnTaskbar);
}

TEST (LookAndFeel, IconSizeFollowsTheBoxHeightAndOffsetTruncatesTowardZero)
{
    MyLookAndFeel ours;
    std::unique_ptr<juce::AlertWindow> box (ours.createAlertWindow ("Title", "Message", "Yes", "No", {},
                                                                     juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    // The size is forced, so the icon area depends on the numbers given here and not on how the
    // text was laid out.
    box->setSize (300, 100);

    // A height of 100 gives an icon of 118. Its offset is a tenth of that, negated: -11.8
    // truncates to -11, where rounding down would give -12.
    EXPECT_EQ (MyLookAndFeel::getAlertIconArea (*box, { 0, 0, 200, 20 }), juce::Rectangle<int> (-11, -11, 118, 118));

    box->setSize (300, 400);
    // The size stops growing with the box: 18 more than the height would be 418 here, but the icon
    // is held at 130.
    EXPECT_EQ (MyLookAndFeel::getAlertIconArea (*box, { 0, 0, 200, 20 }).getWidth(), 130);

    // With a third button the text area limits the icon too. Its height of 20 plus 50 gives 70,
    // less than the 130 that the same box height allows with two buttons.
    std::unique_ptr<juce::AlertWindow> threeButtons (ours.createAlertWindow ("Title", "Message", "Retry", "Ignore", "Cancel",
                                                                              juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    threeButtons->setSize (300, 400);
    EXPECT_EQ (MyLookAndFeel::getAlertIconArea (*threeButtons, { 0, 0, 200, 20 }).getWidth(), 70);
}

TEST (LookAndFeel, InformationBoxDrawsItsLetterInBlackOnWhite)
{
    MyLookAndFeel ours;
    std::unique_ptr<juce::AlertWindow> box (ours.createAlertWindow ("Something went wrong", "missing version", "OK", {}, {},
                                                                     juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    // Creating a box through a look and feel does not make the box draw with it, so it is set for
    // the snapshot and cleared again afterwards.
    box->setLookAndFeel (&ours);
    auto image = box->createComponentSnapshot (box->getLocalBounds());
    box->setLookAndFeel (nullptr);

    // Counts dark and tinted pixels in the top left 60 by 60 corner, where the icon lies. The box
    // has to be at least that large, because JUCE reads a pixel outside the image as transparent
    // black, which would count as dark.
    int black = 0, coloured = 0;

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
        {
            auto pixel = image.getPixelAt (x, y);
            black += pixel.getBrightness() < 0.2f ? 1 : 0;
            coloured += pixel.getSaturation() > 0.2f ? 1 : 0;
        }

    // A loose lower bound, since the exact number of dark pixels depends on how the letter is
    // rasterised.
    EXPECT_GT (black, 20) << "the icon letter";
    EXPECT_EQ (coloured, 0) << "no tinted icon shape as JUCE draws it";
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() - 5), juce::Colours::white);
}

TEST (LookAndFeel, EmbedsTheBoldItalicTypeface)
{
    MyLookAndFeel ours;
    ASSERT_NE (ours.boldItalicTypeface, nullptr);
    EXPECT_EQ (ours.boldItalicTypeface->getName(), "Rubik");
    EXPECT_TRUE (ours.boldItalicTypeface->getStyle().containsIgnoreCase ("Italic"));
}

//==============================================================================
TEST (Payload, SampleProductOpensFromItsJoinedChunks)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    MyLookAndFeel lookAndFeel;

    auto chunks = getEmbeddedPayloadChunks();
    // Three chunks or more give the loop below at least two full ones to check.
    ASSERT_GE (chunks.size(), 3) << "the sample is larger than two chunks";

    // The last chunk is left out because it holds only the remainder and may be shorter.
    for (int i = 0; i < chunks.size() - 1; ++i)
        EXPECT_EQ (chunks[i].size, payloadChunkSize);

    // No chunks are passed, unlike in StartedWizard, so the component opens the payload built into
    // the test program.
    MainContentComponent wizard ("", &lookAndFeel);

    // The build lays the chunks one after the other, so the archive reads the program's own bytes.
    EXPECT_TRUE (arePayloadChunksAdjacent (chunks));
    EXPECT_EQ (wizard.payloadData.getDataSize(), 0u) << "no copy of the payload";

    EXPECT_FALSE (quit.quitRequested());
    EXPECT_EQ (wizard.productName, "Brivance");
    EXPECT_EQ (wizard.version, "1.4.2");
    EXPECT_EQ (wizard.installers.size(), 6);
    EXPECT_NE (wizard.openArchiveEntry ("AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin"), nullptr);
}

TEST (Payload, ChunksOpenToTheSameArchiveWhereverTheyLie)
{
    auto zip = ZipFixture::product().addText ("ContentLibrary/Halls/Large Hall.vtl3", juce::String::repeatedString ("hall ", 2000), 0)
                                    .build();

    // Many small arrays, so that chunk borders fall inside headers, names and entry data alike.
    constexpr size_t chunkSize = 97;
    juce::Array<PayloadChunk> adjacent, scattered;
    // Owns the scattered arrays. When the vector grows it moves the pointers but not the arrays,
    // so the addresses already stored in the scattered list stay valid.
    std::vector<std::unique_ptr<char[]>> copies;

    // The last piece takes what is left: a zip of 1,000 bytes would give ten chunks of 97 and one
    // of 30.
    for (size_t offset = 0; offset < zip.getSize(); offset += chunkSize)
    {
        auto size = juce::jmin (chunkSize, zip.getSize() - offset);
        // Points into the zip itself without copying, so these chunks follow one another in memory
        // without a gap.
        adjacent.add ({ static_cast<const char*> (zip.getData()) + offset, size });

        // Each copy gets a guard byte, so no two of them can ever lie one after the other.
        copies.push_back (std::make_unique<char[]> (size + 1));
        std::memcpy (copies.back().get(), adjacent.getLast().data, size);
        scattered.add ({ copies.back().get(), size });
    }

    ASSERT_GT (adjacent.size(), 10);

    // Lists each entry as "name = text", so two equal lists mean the same entries, in the same
    // order, with the same content. An archive that does not open gives an empty list, which is
    // why the number of entries is checked separately below.
    auto entriesOf = [] (const PayloadBytes& bytes)
    {
        juce::StringArray entries;

        if (auto archive = payload::openArchive (bytes.data, bytes.size))
            for (int i = 0; i < archive->getNumEntries(); ++i)
                entries.add (archive->getEntry (i)->filename + " = " + payload::readText (archive.get(), archive->getEntry (i)->filename));

        return entries;
    };

    // Offered as the place to join into. It must still be empty afterwards, which shows that
    // adjacent chunks were not copied.
    juce::MemoryOutputStream untouched;
    auto inPlace = joinPayloadChunks (adjacent, untouched);
    EXPECT_TRUE (arePayloadChunksAdjacent (adjacent));
    EXPECT_EQ (inPlace.data, zip.getData()) << "adjacent chunks are read where they lie";
    EXPECT_EQ (inPlace.size, zip.getSize());
    EXPECT_EQ (untouched.getDataSize(), 0u);

    // The stream writes into this block, so the block's size shows how much memory was reserved
    // and not just how much was written. JUCE's preallocation adds one byte to the size asked for,
    // hence the "+ 1" below.
    juce::MemoryBlock storage;
    juce::MemoryOutputStream joined (storage, false);
    auto copied = joinPayloadChunks (scattered, joined);
    EXPECT_FALSE (arePayloadChunksAdjacent (scattered));
    EXPECT_EQ (copied.data, joined.getData());
    ASSERT_EQ (copied.size, zip.getSize());
    EXPECT_EQ (std::memcmp (copied.data, zip.getData(), zip.getSize()), 0);
    // Reserved once at the full size; growing as it is written would have left a larger block.
    EXPECT_EQ (storage.getSize(), zip.getSize() + 1);

    // The list from the bytes read in place is the reference for the copied ones. It is first
    // checked for its size and for the long text, so that two empty lists cannot pass as equal.
    auto expected = entriesOf (inPlace);
    EXPECT_GT (expected.size(), 10);
    EXPECT_TRUE (expected.contains ("ContentLibrary/Halls/Large Hall.vtl3 = " + juce::String::repeatedString ("hall ", 2000)));
    EXPECT_EQ (entriesOf (copied), expected);

    // No chunks, or only empty ones: no archive bytes at all, as for a payload that cannot be read.
    juce::MemoryOutputStream none;
    // Covers both ways to have nothing: an empty list, and a chunk with a real pointer but a size
    // of zero.
    EXPECT_EQ (joinPayloadChunks ({}, none).size, 0u);
    EXPECT_EQ (joinPayloadChunks ({ PayloadChunk { zip.getData(), 0 } }, none).size, 0u);
}

TEST (Payload, SetupLogListsEveryEntryThenTheMetadata)
{
    TestPrefix prefix;
    QuitRecorder quit;
    StartedWizard started (ZipFixture::product().addText ("Read Me.txt", "hello"));

    auto expected = juce::String();

    // The names come from the opened archive, so the test does not fix the fixture's entries. The
    // loop alone would also agree with an archive that had lost an entry, so the last check looks
    // for the added file by name.
    for (int i = 0; i < started.wizard.archive->getNumEntries(); ++i)
        expected << started.wizard.archive->getEntry (i)->filename << "\n";

    expected << "Version: 1.4.2\nProductName: Brivance\nFullName: Brivance Reverb\nProductNameAdd: Studio Edition\n";
    EXPECT_EQ (started.wizard.setupLog, expected);
    EXPECT_TRUE (started.wizard.setupLog.contains ("Read Me.txt\n"));
}

TEST (Payload, TextIsUsedExactlyAsStoredAndNamesMatchCaseSensitively)
{
    TestPrefix prefix;
    QuitRecorder quit;
    // The old entry is removed first so that the archive does not hold two of the same name. The
    // new text ends in a line break, which must survive untrimmed, even into the target file name.
    StartedWizard started (ZipFixture::product().remove ("metaData/productName.txt").addText ("metaData/productName.txt", "Brivance\n"));

    EXPECT_EQ (started.wizard.productName, "Brivance\n");
    EXPECT_EQ (started.wizard.installers[0]->getTargetName(), "Brivance\n.dll");
    // Only the letter case differs from the stored name. A miss gives an empty text here and a
    // null stream on the next line.
    EXPECT_EQ (started.wizard.readArchiveText ("metaData/ProductName.txt"), "");
    EXPECT_EQ (started.wizard.openArchiveEntry ("metadata/productName.txt"), nullptr);
    EXPECT_TRUE (started.wizard.hasArchiveFolder ("VST3 64"));
    EXPECT_FALSE (started.wizard.hasArchiveFolder ("vst3 64"));
}

TEST (Payload, EntryInAnotherLetterCaseCountsAsMissing)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    // Has to be announced before the wizard is built, because the box opens during construction.
    boxes.expect ("Something went wrong", "OK");

    StartedWizard started (ZipFixture::product().remove ("metaData/productName.txt").addText ("metaData/ProductName.txt", "Brivance"));

    boxes.verifyAllAnswered();
    // Comparing the whole list also shows that the box appeared just once.
    EXPECT_EQ (boxes.messagesOf ("Something went wrong"), juce::StringArray ("missing productName"));
    EXPECT_EQ (quit.exitCode(), 2000);
}

TEST (Payload, FullNameFallsBackToTheProductName)
{
    TestPrefix prefix;
    QuitRecorder quit;

    // One payload lacks the entry and the other has it with no text. Both must give "Brivance" in
    // place of the fixture's own "Brivance Reverb".
    StartedWizard absent (ZipFixture::product().remove ("metaData/FullName.txt"));
    StartedWizard empty (ZipFixture::product().remove ("metaData/FullName.txt").addText ("metaData/FullName.txt", {}));

    EXPECT_EQ (absent.wizard.fullName, "Brivance");
    EXPECT_EQ (empty.wizard.fullName, "Brivance");
    EXPECT_FALSE (quit.quitRequested());
}

TEST (Payload, OptionalFoldersDecideWhichRowsExist)
{
    TestPrefix prefix;
    QuitRecorder quit;

    StartedWizard required (ZipFixture::product());
    EXPECT_EQ (required.rowNames(), juce::StringArray ({ "VST_64", "VST3_64", "AAX_64" }));

    // The content library comes first and each 32-bit row stands directly before its 64-bit
    // partner. A loose file whose name begins with the folder's is enough for the VST row.
    StartedWizard everything (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "x")
                                                   .addText ("VST 32bit.txt", "counts as the folder")
                                                   .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "x"));
    EXPECT_EQ (everything.rowNames(), juce::StringArray ({ "ContentLibrary_32", "VST_32", "VST_64", "VST3_32", "VST3_64", "AAX_64" }));

    // CLAP is offered for entries inside its folder, after the VST3 rows; a loose file named like the folder
    // offers nothing.
    StartedWizard clap (ZipFixture::product().addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "x"));
    // The new row goes in before AAX, so the index of the AAX row depends on whether CLAP is in
    // the payload.
    EXPECT_EQ (clap.rowNames(), juce::StringArray ({ "VST_64", "VST3_64", "CLAP_64", "AAX_64" }));

    StartedWizard looseFile (ZipFixture::product().addText ("CLAP 64bit.txt", "not the folder"));
    EXPECT_EQ (looseFile.rowNames(), juce::StringArray ({ "VST_64", "VST3_64", "AAX_64" }));
}

//==============================================================================
TEST (Logo, PngStoredUnderTheSvgNameIsShown)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    StartedWizard started (ZipFixture::product().remove ("metaData/logo.svg").addFile ("metaData/logo.svg", pngOf (juce::Colours::red)));

    // A DrawableImage means the bytes were recognised as a bitmap despite the ".svg" in the
    // entry's name.
    EXPECT_NE (dynamic_cast<juce::DrawableImage*> (started.wizard.logo.get()), nullptr);
    EXPECT_FALSE (quit.quitRequested());
}

TEST (Logo, BytesThatAreNoImageGiveTheTextLogoSilently)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    StartedWizard started (ZipFixture::product().remove ("metaData/logo.svg").addText ("metaData/logo.svg", "not an image at all"));

    // The text logo is a path, unlike a bitmap logo, so the type of the drawable tells which one
    // was used.
    auto* path = dynamic_cast<juce::DrawablePath*> (started.wizard.logo.get());
    ASSERT_NE (path, nullptr);
    EXPECT_FALSE (path->getPath().isEmpty());
    EXPECT_EQ (path->getFill().colour, juce::Colour (0xffffffff));
    EXPECT_FALSE (quit.quitRequested());
}

TEST (Logo, MissingEntryGivesTheTextLogoTheBoxAnd2004)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    boxes.expect ("Something went wrong", "OK");

    StartedWizard started (ZipFixture::product().remove ("metaData/logo.svg"));

    boxes.verifyAllAnswered();
    EXPECT_EQ (boxes.messagesOf ("Something went wrong"), juce::StringArray ("missing logo"));
    EXPECT_NE (dynamic_cast<juce::DrawablePath*> (started.wizard.logo.get()), nullptr);
    // Unlike unreadable bytes, which pass without a quit request, a missing entry ends in exit
    // code 2004. The text logo is still made, so the component has something to draw.
    EXPECT_EQ (quit.exitCode(), 2004);
}

//==============================================================================
TEST (MainComponent, LaysOutItsChildrenAt800By600)
{
    TestPrefix prefix;
    QuitRecorder quit;
    StartedWizard started (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "x")
                                                .addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "x")
                                                .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "x"));
    auto& w = started.wizard;

    // The numbers follow from 800 by 600 with gaps of 10. Two columns leave (800 - 30) / 2 = 385
    // each, at x 10 and 405. The agreement reaches from y 100 to the bottom edge, and the small
    // "Uninstall" ends exactly where it begins.
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_EQ (w.licenseScreen->getBounds(), juce::Rectangle<int> (0, 100, 800, 500));
    EXPECT_EQ (w.cancelButton.getBounds(), juce::Rectangle<int> (10, 510, 385, 80));
    EXPECT_EQ (w.installButton.getBounds(), juce::Rectangle<int> (405, 510, 385, 80));
    EXPECT_EQ (w.uninstallButton.getBounds(), juce::Rectangle<int> (700, 80, 90, 20));
    EXPECT_EQ (w.progressComponent.getBounds(), juce::Rectangle<int> (200, 250, 400, 100));

    // Three grid rows share the 400 pixels from y 110 to the buttons at 510. 400 / 3 gives 133,
    // and less the gap of 10 that leaves a height of 123, so the rows start at 110, 243 and 376.
    const juce::Rectangle<int> rows[] = { { 10, 110, 385, 123 }, { 405, 110, 385, 123 }, { 10, 243, 385, 123 },
                                          { 405, 243, 385, 123 }, { 10, 376, 385, 123 }, { 405, 376, 385, 123 } };

    // Must stop the test if the number differs, because the loop dereferences each of the six rows
    // by index.
    ASSERT_EQ (w.installers.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (w.installers[i]->getBounds(), rows[i]) << "row " << i;

    // The agreement lies over everything below the header; the small "Uninstall" waits hidden.
    EXPECT_EQ (w.getIndexOfChildComponent (w.licenseScreen.get()), w.getNumChildComponents() - 2);
    EXPECT_FALSE (w.uninstallButton.isVisible());
    EXPECT_FALSE (w.uninstallButton.isEnabled());
    EXPECT_FALSE (w.progressComponent.isVisible());
    EXPECT_FALSE (w.logWindow.isVisible());
}

TEST (MainComponent, SevenRowsShareFourShorterGridRowsAndTheButtonsStayWhereTheyAre)
{
    TestPrefix prefix;
    QuitRecorder quit;
    StartedWizard started (ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/a.vtl3", "x")
                                                .addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "x")
                                                .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "x")
                                                .addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "x"));
    auto& w = started.wizard;

    // Seven rows in two columns need four grid rows: 400 / 4 = 100, less the gap of 10, is 90. The
    // odd last row keeps its column width and is not stretched over both.
    const juce::Rectangle<int> rows[] = { { 10, 110, 385, 90 }, { 405, 110, 385, 90 }, { 10, 210, 385, 90 },
                                          { 405, 210, 385, 90 }, { 10, 310, 385, 90 }, { 405, 310, 385, 90 },
                                          { 10, 410, 385, 90 } };

    ASSERT_EQ (w.installers.size(), 7);
    // CLAP is at index 5, after the content library, two VST and two VST3 rows; AAX moves to 6.
    EXPECT_EQ (w.installers[5]->getLocationKeySuffix(), "CLAP_64");

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (w.installers[i]->getBounds(), rows[i]) << "row " << i;

    // Still a toggle line and a folder box of usable height, and the last row clears the buttons.
    auto& clapRow = *w.installers[5];
    // These bounds are relative to the row. The folder box ends at y 85, inside the row's height
    // of 90.
    EXPECT_EQ (clapRow.enableToggle.getBounds(), juce::Rectangle<int> (5, 0, 380, 30));
    EXPECT_EQ (clapRow.folderChooser.getBounds(), juce::Rectangle<int> (5, 65, 375, 20));
    // The last row ends at 410 + 90 = 500, which leaves 10 pixels above the buttons.
    EXPECT_LT (w.installers[6]->getBottom(), w.installButton.getY());
    EXPECT_EQ (w.cancelButton.getBounds(), juce::Rectangle<int> (10, 510, 385, 80));
    EXPECT_EQ (w.installButton.getBounds(), juce::Rectangle<int> (405, 510, 385, 80));
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
}

TEST (MainComponent, ThirtyTwoBitWindowsDisablesTheSixtyFourBitRows)
{
    // The prefix decides which Windows the wizard finds, so it has to exist before the wizard
    // does.
    TestPrefix prefix (TestPrefix::Arch::win32);
    QuitRecorder quit;
    StartedWizard started (ZipFixture::product().addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "x"));
    auto& w = started.wizard;

    // On 32-bit Windows the plain folder serves the 32-bit programs, and the 64-bit one stays an
    // empty File.
    EXPECT_EQ (w.programFilesDirectory, prefix.programFiles());
    EXPECT_EQ (w.programFilesDirectory64, juce::File());

    ASSERT_EQ (w.installers.size(), 4);
    EXPECT_TRUE (w.installers[0]->isEnabled());

    // Starts at 1 because row 0 is the 32-bit VST row. The three 64-bit rows stay visible but
    // disabled, with the reason in their names.
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_TRUE (w.installers[i]->isVisible());
        EXPECT_FALSE (w.installers[i]->isEnabled());
        EXPECT_TRUE (w.installers[i]->getDisplayName().endsWith (" (not enabled)"));
    }
}

//==============================================================================
TEST (ProgramFiles, SixtyFourBitFolderIsDerivedFromTheThirtyTwoBitOne)
{
    TestPrefix prefix;
    prefix.programFiles().createDirectory();
    prefix.programFilesX86().createDirectory();

    // Neither folder is created on disk, and that matters for the second case: with " (x86)"
    // removed the first path leads to "Apps", which does not exist, so the default folder is
    // expected. Creating "Apps" would change that case.
    auto odd = prefix.root.getChildFile ("Apps (x86)");
    auto plain = prefix.root.getChildFile ("Apps");

    struct Case
    {
        juce::File programFiles;
        bool is64Bit;
        juce::File expected;
    };

    const Case cases[] = {
        { prefix.programFilesX86(), true, prefix.programFiles() },  // the usual folders
        { odd, true, platform::getDefaultProgramFiles64() },        // no folder without " (x86)": C:\Program Files
        { plain, true, juce::File() },                              // no "(x86)" in the path
        { prefix.programFilesX86(), false, juce::File() },          // 32-bit Windows
    };

    for (auto& c : cases)
        EXPECT_EQ (MainContentComponent::findProgramFilesDirectory64 (c.programFiles, c.is64Bit), c.expected)
            << c.programFiles.getFullPathName() << (c.is64Bit ? " on 64-bit" : " on 32-bit");

    // Ties the default used in the second case to the folder inside the prefix.
    EXPECT_EQ (platform::getDefaultProgramFiles64(), prefix.programFiles());
}

TEST (ProgramFiles, MainComponentUsesThePrefixFolders)
{
    TestPrefix prefix;
    // Created before the wizard starts, because the 64-bit folder is looked up during
    // construction.
    prefix.programFiles().createDirectory();
    QuitRecorder quit;
    StartedWizard started (ZipFixture::product());

    EXPECT_EQ (started.wizard.programFilesDirectory, prefix.programFilesX86());
    EXPECT_EQ (started.wizard.programFilesDirectory64, prefix.programFiles());
}
