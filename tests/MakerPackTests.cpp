// A maker's product folder packed by the build tool: the same bytes every time, the layout that
// installation needs, and an installation from it that reproduces the folder.
#include "FileOpsTestSupport.h"
#include "MakerTools.h"

#include "app/MyLookAndFeel.h"
#include "support/JucePrinters.h"

using namespace fileopstest;
using namespace makertest;

namespace
{
    /** The sample product with the shapes a packer gets wrong: empty folders (nested too), a deep bundle,
        a name outside ASCII, a link inside the library, files that are stored and files that are deflated. */
    void makeProductFolder (const juce::File& folder)
    {
        makeSampleProduct (folder);

        auto bundle = folder.getChildFile ("AAX/Brivance.aaxplugin");
        writeFile (bundle.getChildFile ("Contents/Resources/Localized/de.lproj/Deep/Deeper/Deepest/Strings.txt"), "tief");
        writeFile (bundle.getChildFile ("Contents/Resources/Artwork/Knob.png"), "not really a png");
        // Creates the missing parents too, so one call gives three nested folders with no file at
        // any level; only entries for the folders themselves can carry them through an archive.
        bundle.getChildFile ("Contents/Empty/Inside/Empty").createDirectory();
        bundle.getChildFile ("Contents/Resources/Unused").createDirectory();

        auto library = folder.getChildFile ("ContentLibrary");
        library.getChildFile ("User Presets").createDirectory();
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the c of "che" would be read as part of \xbc.
        writeFile (library.getChildFile (juce::String (juce::CharPointer_UTF8 ("Rooms/K\xc3\xbc" "che.vtl3"))), "kitchen");
        // The target is a bare file name, resolved from Halls, so the link still works when the
        // whole tree is copied or installed elsewhere.
        ASSERT_EQ (::symlink ("Large Hall.vtl3", library.getChildFile ("Halls/Default.vtl3").getFullPathName().toRawUTF8()), 0);
    }

    /** An entry as the archive's central directory has it. */
    struct RawEntry
    {
        juce::String name;
        // 0 for stored bytes, 8 for deflated ones.
        int method = 0;
        int time = 0;
        int date = 0;
        // For entries made the Unix way, the upper 16 bits are the file mode, whose top four bits
        // give the file type.
        juce::uint32 attributes = 0;
    };

    // Reads the raw bytes to get at the compression method and the undecoded time and date.
    // Entries come back in directory order, which the parent-before-child check depends on.
    std::vector<RawEntry> readCentralDirectory (const juce::MemoryBlock& zip)
    {
        auto* data = static_cast<const juce::uint8*> (zip.getData());
        auto size = (int) zip.getSize();
        auto read16 = [data] (int at) { return (int) juce::ByteOrder::littleEndianShort (data + at); };
        auto read32 = [data] (int at) { return juce::ByteOrder::littleEndianInt (data + at); };

        std::vector<RawEntry> entries;
        // The end record is 22 bytes long when no archive comment follows, so it is expected at
        // exactly that distance from the end and not searched for.
        auto end = size - 22;

        // The sign is tested first: an empty or very short block makes the offset negative, and
        // reading there would be out of bounds.
        if (end < 0 || read32 (end) != 0x06054b50)
        {
            ADD_FAILURE() << "no end record where the packer puts it";
            return entries;
        }

        // In the end record, offset 16 holds the start of the central directory and offset 10 the
        // number of its entries.
        auto at = (int) read32 (end + 16);

        for (int i = read16 (end + 10); --i >= 0;)
        {
            auto nameLength = read16 (at + 28);
            RawEntry entry;
            // Names are not null-terminated in the archive, so both ends of the range are given;
            // the name starts right after the 46 fixed bytes.
            entry.name = juce::String (juce::CharPointer_UTF8 ((const char*) data + at + 46),
                                       juce::CharPointer_UTF8 ((const char*) data + at + 46 + nameLength));
            entry.method = read16 (at + 10);
            entry.time = read16 (at + 12);
            entry.date = read16 (at + 14);
            entry.attributes = read32 (at + 38);
            entries.push_back (entry);
            // Steps over the fixed part, the name, the extra field and the entry's comment. A
            // four-byte name such as "AAX/" with neither of the last two moves on by 50 bytes.
            at += 46 + nameLength + read16 (at + 30) + read16 (at + 32);
        }

        return entries;
    }

    /** Every path below the folder as an archive names it: "/" separators, folders ending in "/". */
    juce::StringArray archiveNamesOf (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& path : listTree (folder))
        {
            auto file = folder.getChildFile (path);
            // isDirectory() follows links, so a link to a folder has to be excluded here; it is an
            // entry of its own, without the slash.
            names.add (path + (file.isDirectory() && ! file.isSymbolicLink() ? "/" : ""));
        }

        return names;
    }

    /** A copy made in the reverse order of the original's names, so that the folder lists differently. */
    void copyInReverseOrder (const juce::File& from, const juce::File& to)
    {
        auto paths = listTree (from);

        for (int i = paths.size(); --i >= 0;)
        {
            auto source = from.getChildFile (paths[i]);
            auto target = to.getChildFile (paths[i]);

            // Links are tested first because the other checks and the copy would follow them and
            // put the target's content in the link's place.
            if (source.isSymbolicLink())
            {
                target.getParentDirectory().createDirectory();
                ASSERT_EQ (::symlink (source.getNativeLinkedTarget().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);
            }
            else if (source.isDirectory())
            {
                target.createDirectory();
            }
            else
            {
                // Going backwards can reach a file before the folder that holds it, so the parent
                // is made on demand; making that folder again later does no harm.
                target.getParentDirectory().createDirectory();
                ASSERT_TRUE (source.copyFileTo (target));
            }
        }
    }
}

TEST (MakerPack, TheSameFolderGivesTheSameBytesWhateverItsTimesItsListingOrderAndTheTimeZone)
{
    TestPrefix prefix;
    auto folder = prefix.root.getChildFile ("Brivance");
    makeProductFolder (folder);

    auto first = pack (folder, prefix.root.getChildFile ("first.zip"), { "TZ=UTC0" });
    // pack() returns an empty block on failure, and two empty blocks would compare as equal below.
    ASSERT_GT (first.getSize(), 0u);

    // New times everywhere, the link made anew, and the clock on the other side of the world.
    for (auto& path : listTree (folder))
    {
        auto file = folder.getChildFile (path);

        if (file.isSymbolicLink())
        {
            // The link's text has to be read before the link is deleted. Deleting removes the link
            // and leaves its target alone.
            auto target = file.getNativeLinkedTarget();
            ASSERT_TRUE (file.deleteFile());
            ASSERT_EQ (::symlink (target.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        }
        else
        {
            // 400 days is more than a year, so the year changes along with the day.
            file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (400));
        }
    }

    // POSIX zone offsets count westwards: XYZ-13:45 is 13 hours 45 minutes ahead of UTC, and
    // ABC+11 further down is 11 hours behind it.
    EXPECT_EQ (pack (folder, prefix.root.getChildFile ("second.zip"), { "TZ=XYZ-13:45" }), first);

    // tmpfs lists a folder in the reverse order of creation, unlike the disk the original is on.
    juce::File shm ("/dev/shm");
    // The unique name keeps parallel runs apart. Without /dev/shm the copy goes below the test's
    // own folder, still created in reverse order.
    auto copyRoot = shm.isDirectory() ? shm.getChildFile ("plugstall-maker-" + juce::Uuid().toString()) : prefix.root.getChildFile ("Copy");
    auto copy = copyRoot.getChildFile ("Brivance");
    copyInReverseOrder (folder, copy);
    auto fromCopy = pack (copy, copyRoot.getChildFile ("copy.zip"), { "TZ=ABC+11" });
    // The copy may lie outside the prefix, so it is removed here explicitly; the packed bytes are
    // already in memory.
    copyRoot.deleteRecursively();
    EXPECT_EQ (fromCopy, first);
}

TEST (MakerPack, EveryFolderHasItsEntryBeforeWhatLiesInItWithFixedTimesAndTheRightCompression)
{
    TestPrefix prefix;
    auto folder = prefix.root.getChildFile ("Brivance");
    makeProductFolder (folder);
    auto zip = pack (folder, prefix.root.getChildFile ("Brivance.zip"));
    auto entries = readCentralDirectory (zip);

    juce::StringArray names;

    for (auto& entry : entries)
        names.add (entry.name);

    // Exactly the folder's paths, empty folders included, each folder as a directory entry.
    auto expected = archiveNamesOf (folder);
    // Sorts a copy, because names must keep the archive's order for the index comparisons in the
    // loop.
    auto sorted = names;
    sorted.sort (false);
    expected.sort (false);
    EXPECT_EQ (sorted, expected);
    // These two paths are spelled out because the expected list comes from listTree(); anything it
    // overlooked would be missing there without notice.
    EXPECT_TRUE (names.contains ("AAX/Brivance.aaxplugin/Contents/Empty/Inside/Empty/"));
    EXPECT_TRUE (names.contains ("AAX/Brivance.aaxplugin/Contents/Resources/Localized/de.lproj/Deep/Deeper/Deepest/Strings.txt"));

    // 1 January 2020, 00:00, as MS-DOS writes it.
    constexpr int fixedDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

    for (int i = 0; i < (int) entries.size(); ++i)
    {
        auto& entry = entries[(size_t) i];
        SCOPED_TRACE (entry.name);

        EXPECT_FALSE (entry.name.containsChar ('\\'));
        EXPECT_EQ (entry.time, 0);
        EXPECT_EQ (entry.date, fixedDate);

        auto path = entry.name.dropLastCharacters (entry.name.endsWithChar ('/') ? 1 : 0);
        // The parent keeps its slash to match its entry's name: "AAX/Brivance.aaxplugin/" loses
        // its last slash and gives "AAX/". A top-level "AAX/" becomes "AAX" and has no parent to
        // look for.
        auto parent = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", true, false) : juce::String();

        if (parent.isNotEmpty())
        {
            EXPECT_LT (names.indexOf (parent), i) << "its folder " << parent << " comes later";
            // A missing parent has index -1, which would pass the comparison above, so this second
            // check is needed.
            EXPECT_GE (names.indexOf (parent), 0) << "its folder " << parent << " has no entry";
        }

        // 0xA is the Unix file type of a symbolic link: a mode of 0xA1FF in the upper half gives
        // 0xA1FF0000, and shifting by 28 leaves 0xA.
        auto isLink = (entry.attributes >> 28) == 0xA;
        auto stored = entry.name.endsWithChar ('/') || isLink || entry.name.endsWith (".ico") || entry.name.endsWith (".png");
        EXPECT_EQ (entry.method, stored ? 0 : 8);
        EXPECT_EQ (isLink, entry.name == "ContentLibrary/Halls/Default.vtl3");
    }

    // The link keeps its own text, relative to its folder.
    juce::ZipFile archive (new juce::MemoryInputStream (zip, false), true);
    auto index = archive.getIndexOfFileName ("ContentLibrary/Halls/Default.vtl3");
    ASSERT_GE (index, 0);
    EXPECT_TRUE (archive.getEntry (index)->isSymbolicLink);
    std::unique_ptr<juce::InputStream> link (archive.createStreamForEntry (index));
    // An archived link's data is its target path, so reading the entry yields the text given to
    // symlink().
    EXPECT_EQ (link->readEntireStreamAsString(), "Large Hall.vtl3");
}

TEST (MakerPack, ALinkThatLeadsNowhereStopsThePackingAndSaysWhichOne)
{
    TestPrefix prefix;
    auto folder = prefix.root.getChildFile ("Brivance");
    makeSampleProduct (folder);
    ASSERT_EQ (::symlink ("Gone.vtl3", folder.getChildFile ("ContentLibrary/Halls/Old.vtl3").getFullPathName().toRawUTF8()), 0);

    auto zip = prefix.root.getChildFile ("Brivance.zip");
    // Goes through a shell for the sake of 2>&1: runTool() captures standard output only, and the
    // message would otherwise be lost if written to standard error. The paths are quoted for the
    // shell.
    auto result = runTool ({ "/bin/sh", "-c", juce::String (PLUGSTALL_PACK).quoted() + " pack " + folder.getFullPathName().quoted()
                                                  + " " + zip.getFullPathName().quoted() + " 2>&1" });

    EXPECT_EQ (result.exitCode, 1u);
    EXPECT_TRUE (result.output.contains ("plugstall_pack: the link ContentLibrary/Halls/Old.vtl3 leads nowhere (Gone.vtl3)")) << result.output;
    // A refused folder must not leave an archive behind, not even a partial one.
    EXPECT_FALSE (zip.exists());
}

TEST (MakerPack, APackedFolderWithEmptyFoldersAndDeepBundlesInstallsAsItIs)
{
    TestPrefix prefix;
    auto folder = prefix.root.getChildFile ("Brivance");
    makeProductFolder (folder);
    auto zipFile = prefix.root.getChildFile ("Brivance.zip");
    auto zip = pack (folder, zipFile);

    auto check = runTool ({ PLUGSTALL_CHECK, zipFile.getFullPathName() });
    EXPECT_EQ (check.exitCode, 0u);
    EXPECT_EQ (withoutStandInWarnings (check.output), "");

    auto avid = prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    avid.createDirectory();

    QuitRecorder quits;
    MyLookAndFeel lookAndFeel;
    MainContentComponent wizard ("", &lookAndFeel, ZipFixture::toChunks (zip));
    wizard.handleCommandMessage (1);
    // Six matches what is compared below: two folder packages and four single plug-in files.
    ASSERT_EQ (wizard.installers.size(), 6);

    ModalBoxDriver boxes;
    // The answers are lined up before the click, in the order the boxes are expected to appear.
    boxes.expect ("Please confirm the installation settings:", "Install Now!")
         .expect ("Installation has finished!", "OK");
    wizard.buttonClicked (&wizard.installButton);
    boxes.verifyAllAnswered();
    EXPECT_EQ (quits.exitCode(), 0);

    // Each package is the folder's tree, empty folders and all, with the same bytes in every file.
    const std::pair<juce::File, juce::File> packages[] = {
        { folder.getChildFile ("AAX/Brivance.aaxplugin"), avid.getChildFile ("Vantrel/Brivance.aaxplugin") },
        { folder.getChildFile ("ContentLibrary"), prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance") },
    };

    for (auto& [source, installed] : packages)
    {
        SCOPED_TRACE (installed.getFullPathName());
        // Comparing whole listings catches missing and surplus paths alike, and it is the only
        // check here that covers empty folders.
        EXPECT_EQ (listTree (installed), listTree (source));

        for (auto& path : listTree (source))
        {
            auto file = source.getChildFile (path);

            // existsAsFile() follows links, so they are excluded explicitly; the installed link is
            // checked on its own after the loop.
            if (file.existsAsFile() && ! file.isSymbolicLink())
            {
                EXPECT_TRUE (installed.getChildFile (path).hasIdenticalContentTo (file)) << path;
            }
        }
    }

    auto installedLink = prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance/Halls/Default.vtl3");
    EXPECT_TRUE (installedLink.isSymbolicLink());
    // Reading through the installed link shows that it resolves in its new place, not merely that
    // a link exists.
    EXPECT_EQ (installedLink.loadFileAsString(), folder.getChildFile ("ContentLibrary/Halls/Large Hall.vtl3").loadFileAsString());

    const std::pair<const char*, juce::File> files[] = {
        { "VST 64bit/Brivance.dll", prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll") },
        { "VST 32bit/Brivance.dll", prefix.programFilesX86().getChildFile ("VSTPlugins/Vantrel/Brivance.dll") },
        { "VST3 64bit/Brivance.vst3", prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3") },
        { "VST3 32bit/Brivance.vst3", prefix.programFilesX86().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3") },
    };

    // The comparison is also false when the installed file does not exist, so no separate
    // existence check is needed.
    for (auto& [name, installed] : files)
        EXPECT_TRUE (installed.hasIdenticalContentTo (folder.getChildFile (name))) << name;
}
