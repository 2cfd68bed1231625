// Every payload entry against the size and CRC-32 its archive stores: what counts as damaged, the checksums
// as the installer reads them, and the extraction's own check while it writes.
#include "FileOpsTestSupport.h"

#include "fileops/ArchiveExtraction.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadIntegrity.h"
#include "support/JucePrinters.h"
#include "support/RawZip.h"
#include "support/ZipDamage.h"

#include <zlib.h>

using namespace fileopstest;

namespace
{
    /** An archive opened as the installer opens its payload, with its stored checksums. */
    struct Opened
    {
        // The initialisers run in the order in which the members are declared below, and each uses
        // the result of the one before: the archive and the checksums read the bytes that zip has
        // taken over by then.
        explicit Opened (juce::MemoryBlock zipBytes)
            : zip (std::move (zipBytes)),
              archive (payload::openArchive (zip.getData(), zip.getSize())),
              checksums (payload::readEntryChecksums (zip.getData(), zip.getSize(), *archive))
        {
        }

        // Looks the entry up by name and checks it on its own. The place of an entry in the
        // archive is also its place in the checksums, so one index serves both.
        payload::EntryDamage verify (const juce::String& name)
        {
            auto index = archive->getIndexOfFileName (name);
            EXPECT_GE (index, 0) << name;
            return payload::verifyEntry (*archive, index, checksums[(size_t) index]);
        }

        // Must stay the first member: the two below are made from its memory, and being destroyed
        // in reverse order they are gone before the bytes are.
        juce::MemoryBlock zip;
        std::unique_ptr<juce::ZipFile> archive;
        payload::EntryChecksums checksums;
    };
}

TEST (PayloadIntegrity, EveryEntryOfASoundArchiveIsSoundAndItsStoredChecksumIsTheOneOfItsData)
{
    // The sample product is extended by the kinds of entry whose data is kept in different ways:
    // stored (level 0), deflated, empty and a symbolic link.
    juce::StringArray links;
    auto fixture = ZipFixture::product().addFolder ("ContentLibrary/")
                                        .addFile ("ContentLibrary/Stored.vtl3", incompressibleBytes (100000, 1), 0)
                                        .addFile ("ContentLibrary/Deflated.vtl3", incompressibleBytes (100000, 2))
                                        .addText ("ContentLibrary/Empty.txt", "");
    addLink (fixture, links, "ContentLibrary/Current", "Stored.vtl3");
    Opened opened (markAsLinks (fixture.build(), links));

    for (int i = 0; i < opened.archive->getNumEntries(); ++i)
    {
        auto name = opened.archive->getEntry (i)->filename;
        // The data is read in full here and its CRC-32 taken with zlib, so the stored checksum is
        // compared with a value that does not come from the code under test.
        std::unique_ptr<juce::InputStream> stream (opened.archive->createStreamForEntry (i));
        auto data = payload::readAll (*stream);

        // The CRC-32 of no bytes is 0, so for Empty.txt the optional has to hold a 0. An empty
        // optional would mean that no checksum was found.
        ASSERT_TRUE (opened.checksums[(size_t) i].has_value()) << name;
        EXPECT_EQ (*opened.checksums[(size_t) i], (juce::uint32) crc32 (0, static_cast<const Bytef*> (data.getData()), (uInt) data.getSize()))
            << name;
        EXPECT_EQ (payload::verifyEntry (*opened.archive, i, opened.checksums[(size_t) i]), payload::EntryDamage::none) << name;
    }

    // An end record cut short by its last byte still leads to the same directory, as it does for the archive.
    auto whole = RawZip::product().build();
    // In a ZIP end record without a comment the last two bytes are the length of that comment. The
    // count of entries and the place of the directory stand before them and survive the cut.
    Opened cut (juce::MemoryBlock (whole.getData(), whole.getSize() - 1));
    // Comes before the loop because an archive that opened without entries could otherwise pass it
    // with nothing checked.
    ASSERT_EQ (cut.archive->getNumEntries(), Opened (whole).archive->getNumEntries());

    for (auto& checksum : cut.checksums)
        EXPECT_TRUE (checksum.has_value());
}

// Each case damages the same DLL entry in one way and states which damage must be reported.
// Another entry of the same archive is checked too, so a fault may not spread to its neighbours.
TEST (PayloadIntegrity, DamageIsFoundWhereverItChangesWhatAnEntryYields)
{
    const juce::String dll ("VST 64bit/Brivance.dll");

    struct Case
    {
        const char* description;
        std::function<juce::MemoryBlock()> make;
        payload::EntryDamage expected;
    };

    // The DLL is put back uncompressed so that one inverted byte changes one byte of the data and
    // leaves the length as it was. Only the checksum can then tell.
    auto withStoredDll = []
    {
        return ZipFixture::product().remove ("VST 64bit/Brivance.dll").addFile ("VST 64bit/Brivance.dll", incompressibleBytes (4096, 3), 0);
    };

    // For records that do not fit their data: the field is changed in the entry first, and the
    // archive is built from it afterwards.
    auto raw = [] (std::function<void (RawZip::Entry&)> change)
    {
        auto zip = RawZip::product();
        change (*zip.find ("VST 64bit/Brivance.dll"));
        return zip.build();
    };

    using payload::EntryDamage;
    // The length counts as well as the checksum. With a size record of 3 or 100000 the data itself
    // is unchanged, yet it is reported as longer or shorter. Data that breaks off while it is
    // decoded, or that lies outside the archive, gives fewer bytes than recorded and so is shorter
    // as well.
    const std::vector<Case> cases
    {
        { "sound", [&] { return withStoredDll().build(); }, EntryDamage::none },
        { "a stored byte inverted", [&] { auto zip = withStoredDll().build(); zipdamage::flipStoredByte (zip, dll); return zip; },
          EntryDamage::checksum },
        { "the stored CRC-32 itself wrong", [&] { return raw ([] (RawZip::Entry& e) { e.crc = 0x12345678; }); }, EntryDamage::checksum },
        { "a size record that is too small", [&] { return raw ([] (RawZip::Entry& e) { e.centralUncompressedSize = 3; }); },
          EntryDamage::longer },
        { "a size record that is too large", [&] { return raw ([] (RawZip::Entry& e) { e.centralUncompressedSize = 100000; }); },
          EntryDamage::shorter },
        { "deflated data that cannot be decoded",
          [&] { return raw ([] (RawZip::Entry& e) { e.deflate = true; e.storedData = juce::MemoryBlock ("\xff\xff\xff\xff\xff\xff", 6); }); },
          EntryDamage::shorter },
        { "data that lies past the end of the archive", [&] { return raw ([] (RawZip::Entry& e) { e.centralOffset = 0x7ffffff0; }); },
          EntryDamage::shorter },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Opened opened (c.make());
        EXPECT_EQ (opened.verify (dll), c.expected);
        EXPECT_EQ (opened.verify ("VST3 64bit/Brivance.vst3"), EntryDamage::none) << "the other entries stay sound";
    }
}

TEST (PayloadIntegrity, AnEntryThatUnpacksPastItsRecordIsReadNoFurtherThanOneByteBeyondIt)
{
    // 64 MB of zeros whose record says a thousand bytes: only what tells it apart is read.
    auto zip = RawZip::product();
    zip.addFolder ("ContentLibrary/");
    zip.addZeros ("ContentLibrary/Zeros.bin", 1 << 26).centralUncompressedSize = 1000;
    Opened opened (zip.build());

    auto index = opened.archive->getIndexOfFileName ("ContentLibrary/Zeros.bin");
    juce::int64 mostRead = 0;
    // The last count handed to the callback stays in mostRead: the 1000 recorded bytes and the one
    // that proves there are more make 1001.
    auto damage = payload::verifyEntry (*opened.archive, index, opened.checksums[(size_t) index],
                                        [&] (juce::int64 read) { mostRead = read; return true; });

    EXPECT_EQ (damage, payload::EntryDamage::longer);
    EXPECT_EQ (mostRead, 1001);
}

//==============================================================================
TEST (PayloadIntegrity, TheExtractionStopsAtADamagedEntryNamingItAndLeavesNoFileOfIt)
{
    struct Case
    {
        const char* description;
        // Works on the finished archive, in place, so the size and checksum in the records still
        // describe the undamaged data.
        std::function<void (juce::MemoryBlock&)> damage;
    };

    const std::vector<Case> cases
    {
        { "a stored byte inverted: same size, another CRC-32",
          [] (juce::MemoryBlock& zip) { zipdamage::flipStoredByte (zip, "Pkg/Contents/Damaged.bin"); } },
        { "a deflated byte inverted: another length",
          [] (juce::MemoryBlock& zip) { zipdamage::flipByteThatChangesLength (zip, "Pkg/Contents/Damaged.bin"); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // The start of the description chooses the fixture: "a stored" gives uncompressed
        // random-like bytes, anything else compressed text. Rewording a description can therefore
        // change what its case tests.
        auto stored = juce::String (c.description).startsWith ("a stored");
        // The order of the entries matters: one file and a folder come before the damaged entry
        // and one file after it, which shows where the extraction stopped. Both variants hold
        // 20000 bytes, the text one as 4000 times five characters.
        auto zip = ZipFixture().addFolder ("Pkg/")
                               .addText ("Pkg/Before.txt", "before")
                               .addFolder ("Pkg/Contents/")
                               .addFile ("Pkg/Contents/Damaged.bin",
                                         stored ? incompressibleBytes (20000, 4) : bytes (juce::String::repeatedString ("hall ", 4000)),
                                         stored ? 0 : 9)
                               .addText ("Pkg/After.txt", "after")
                               .build();
        c.damage (zip);
        Opened opened (zip);

        TestPrefix prefix;
        auto package = prefix.driveC.getChildFile ("Brivance.pkg");
        ASSERT_TRUE (package.createDirectory().wasOk());

        // The result is the message for the user. The extraction takes back only the damaged file:
        // what it had unpacked before, Before.txt and the Contents folder, is still there in the
        // list below.
        EXPECT_EQ (fileops::extractPackage (*opened.archive, opened.checksums, "Pkg/", package),
                   "Pkg/Contents/Damaged.bin is damaged in the installer");

        // Nothing of it under its name nor under a temporary one, and nothing after it.
        EXPECT_EQ (listTree (package), (juce::StringArray { "Before.txt", "Contents" }));
    }
}

TEST (PayloadIntegrity, AFileWrittenFromAStreamWithAnotherChecksumKeepsTheFileThatWasThere)
{
    TestPrefix prefix;
    auto target = prefix.driveC.getChildFile ("Brivance.dll");
    writeFile (target, "the plug-in the user has");
    auto data = bytes ("the new plug-in");
    auto checksum = (juce::uint32) crc32 (0, static_cast<const Bytef*> (data.getData()), (uInt) data.getSize());

    // The stream reads from data without copying it. The size passed is right and only the lowest
    // bit of the checksum is changed, so nothing but the checksum can make the write fail.
    juce::MemoryInputStream damaged (data, false);
    EXPECT_EQ (fileops::writeThroughTemporaryFile (target, damaged, (juce::int64) data.getSize(), checksum ^ 1u),
               fileops::WriteResult::damaged);
    EXPECT_EQ (target.loadFileAsString(), "the plug-in the user has");
    EXPECT_EQ (listTree (prefix.driveC), juce::StringArray ("Brivance.dll")) << "no temporary file stays behind";

    // A second stream over the same bytes, because the first one has been read already. With the
    // right checksum the same call replaces the file, which shows that the checksum was the reason
    // before.
    juce::MemoryInputStream sound (data, false);
    EXPECT_EQ (fileops::writeThroughTemporaryFile (target, sound, (juce::int64) data.getSize(), checksum),
               fileops::WriteResult::written);
    EXPECT_EQ (target.loadFileAsString(), "the new plug-in");
}
