// The build's payload check: what it reports for broken payloads, that it agrees with the installer's own
// extraction and rows, and the exit codes of the tool that stops the build.
#include "FileOpsTestSupport.h"
#include "MakerTools.h"

#include "app/MyLookAndFeel.h"
#include "fileops/FileOpsCommon.h"
#include "locations/ArchiveItems.h"
#include "payload/PayloadArchive.h"
#include "tools/PayloadCheck.h"
#include "platform/Platform.h"
#include "support/JucePrinters.h"
#include "support/PeFile.h"
#include "support/RawZip.h"
#include "support/ZipDamage.h"

using namespace fileopstest;
using namespace makertest;

namespace
{
    // The trailing slash lets an entry name be made by plain concatenation, and lets the same text
    // stand for the directory entry itself and for the package prefix given to
    // extractArchiveFolder. It fits fixtures whose product name is the default one; the tests with
    // other names build their paths from the name.
    const juce::String aax ("AAX/Brivance.aaxplugin/");
    // The expected texts are put together from pieces, so a message changed in the check is
    // changed in one place here. This piece follows either "missing", for an item that is one
    // file, or "no entry starts with it", for an item that is a folder.
    const juce::String pathNotFound (": after \"I Agree\" the installer shows \"path not found\" and ends with exit code 3000");
    // Like refused and noLink below, this text holds the words "the extraction".
    // TheExtractionFailsOnTheFirstPackageEntryThatTheCheckReports picks its payloads by those
    // words, so rewording them without changing that test would take cases out of it unnoticed.
    const juce::String beforeFolder (" (or that entry is missing): the extraction stops there, the installer shows "
                                     "\"Could not create\" and leaves the package incomplete");
    const juce::String refusedEnd (": the installer shows \"Refused to write outside the package folder\" and leaves the "
                                   "package incomplete");

    // The reason goes in parentheses and the consequence after it. For the link "Up" the result
    // begins "error: AAX/...aaxplugin/Up: refused by the extraction (its target "../.." lies
    // outside the package folder)". The extraction test recognises this kind of finding by
    // "refused by the extraction".
    juce::String refused (const juce::String& entry, const juce::String& reason)
    {
        return "error: " + entry + ": refused by the extraction (" + reason + ")" + refusedEnd;
    }

    // The words "makes no link" are the mark by which the extraction test expects "Failed to
    // create symbolic link" rather than a refusal or a missing folder.
    juce::String noLink (const juce::String& entry)
    {
        return "error: " + entry + ": is a link whose target is empty or not UTF-8: the extraction makes no link and stops "
                                   "there, the installer shows \"Failed to create symbolic link\" and leaves the package incomplete";
    }

    // The folder is given with its trailing slash, as its directory entry is named. The text
    // covers two situations at once: the entry stands later in the archive, or it is not there at
    // all.
    juce::String comesBefore (const juce::String& entry, const juce::String& folder)
    {
        return "error: " + entry + ": comes before the directory entry of its folder \"" + folder + "\"" + beforeFolder;
    }

    // The two bundle prefixes differ in more than the folder: the binary for 64-bit hosts lies in
    // Contents/x86_64-win, the one for 32-bit hosts in Contents/x86-win, both under the bundle's
    // own file name.
    const juce::String vst3x64 ("VST3 64bit/Brivance.vst3/");
    const juce::String vst3x86 ("VST3 32bit/Brivance.vst3/");

    /** The product as a JUCE 7 CMake build makes it: both VST3 plug-ins as bundles, and CLAP. */
    ZipFixture withBundlesAndClap()
    {
        // The single-file 64-bit plug-in has to go before its bundle is added, because a payload
        // that holds both forms is an error of its own, as a case in the table below shows. The
        // calls that add a folder entry come ahead of what lies in it, since a file before its
        // folder would be reported as well.
        return ZipFixture::product().remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true)
                                    .addFolder ("VST3 32bit/").addVst3Bundle (false)
                                    .addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "clap");
    }

    /** Installed under C:\ProgramData\Vantrel\Brivance\Library.Brivance (48 characters), a file of 19
        characters in it makes a path of 270. */
    const juce::String deepLibraryFolder ("ContentLibrary/" + juce::String::repeatedString ("A", 100) + "/"
                                          + juce::String::repeatedString ("B", 100) + "/");

    /** The product without the AAX bundle's inner directory entries, as a ZIP tool that writes none makes it. */
    ZipFixture withoutBundleFolders()
    {
        // What stays is the bundle's top entry and the binary in Contents/x64. The binary then has
        // no directory entry for its folder ahead of it, which gives the one finding that
        // comesBefore describes with Contents/x64/ as the folder.
        return ZipFixture::product().remove (aax + "Contents/").remove (aax + "Contents/x64/");
    }

    /** The product with every entry renamed by the function. */
    ZipFixture renamed (std::function<juce::String (const juce::String&)> rename)
    {
        // The fixture's ZIP is a temporary, so the memory stream keeps its own copy of the bytes
        // (first true), and the ZipFile owns and deletes the stream (second true). Without the
        // copy the entries would be read from freed memory.
        juce::ZipFile original (new juce::MemoryInputStream (ZipFixture::product().build(), true), true);
        ZipFixture zip;

        for (int i = 0; i < original.getNumEntries(); ++i)
        {
            // The caller owns the stream of an entry, hence the unique_ptr. Directory entries pass
            // through here too: their content is empty and their name keeps its trailing slash.
            std::unique_ptr<juce::InputStream> stream (original.createStreamForEntry (i));
            juce::MemoryBlock content;
            stream->readIntoMemoryBlock (content);
            // Entries are added in the order in which they are read. The order matters, because
            // the check reports a file that stands before its folder, and a rename should cause no
            // findings but its own.
            zip.addFile (rename (original.getEntry (i)->filename), content);
        }

        return zip;
    }

    // Each finding becomes one string of severity, entry and text, such as "error:
    // metaData/version.txt: missing...". The tests compare whole lists, so an additional finding
    // or a changed order fails them as surely as a wrong word.
    juce::StringArray findingsOf (const juce::MemoryBlock& zip)
    {
        juce::StringArray lines;

        for (auto& finding : payload::checkPayload (zip))
            lines.add (finding.toString());

        return lines;
    }

    /** The entry replaced by a real Windows binary of that machine. */
    ZipFixture withBinary (ZipFixture zip, const juce::String& name, juce::uint16 machine)
    {
        // The old entry goes first so that the name is not there twice. A name the fixture does
        // not hold may be given as well: the table of binary cases adds a 32-bit VST 2 plug-in
        // this way. The fixture comes by value, so the caller's own is left as it was.
        return zip.remove (name).addFile (name, makePeFile (machine));
    }

    /** The minimal product with real x64 binaries in place of its text stand-ins. */
    ZipFixture withRealBinaries (ZipFixture zip, const juce::String& productName = "Brivance")
    {
        for (auto& name : { "VST 64bit/" + productName + ".dll", "VST3 64bit/" + productName + ".vst3",
                            "AAX/" + productName + ".aaxplugin/Contents/x64/" + productName + ".aaxplugin" })
            zip = withBinary (zip, name, platform::machine::x64);

        return zip;
    }

    // One payload and the exact findings it must give, in order. Two tests share these records,
    // one that runs the check and one that runs the installer's extraction.
    struct BrokenPayload
    {
        juce::String description;
        // The function returns the fixture and fills the list with the names of the entries that
        // are to be links. A ZIP entry is a link by its recorded attributes, not by its content,
        // so these names are needed once more after the ZIP is built.
        std::function<ZipFixture (juce::StringArray& links)> make;
        juce::StringArray findings;
    };

    // Both the check and the extraction test build their bytes here, so the two judge the same
    // payload.
    juce::MemoryBlock build (const BrokenPayload& c)
    {
        juce::StringArray links;
        // A statement of its own: the function fills the list as it runs, and the list must be
        // complete before markAsLinks gets it.
        auto fixture = c.make (links);
        return markAsLinks (fixture.build(), links);
    }

    using Links = juce::StringArray;

    // The extraction test also reads this table. In a case that mentions "the extraction", the
    // first finding must therefore be an error on the entry where the real extraction stops. In
    // the case of long library paths, the third path is the folder itself: 48 characters, a
    // separator, 100, a separator and 100 make 250, which is over the folder limit of 247. The two
    // files in it have 250 + 1 + 19 = 270 and 250 + 1 + 14 = 265.
    const std::vector<BrokenPayload> brokenPayloads
    {
        { "complete product", [] (Links&) { return ZipFixture::product(); }, {} },

        { "forgotten metaData file", [] (Links&) { return ZipFixture::product().remove ("metaData/version.txt"); },
          { "error: metaData/version.txt: missing: the installer shows \"missing version\" and ends with exit code 2002" } },

        { "every required metaData entry missing or empty, all reported at once",
          [] (Links&) { return ZipFixture::product().remove ("metaData/productName.txt").remove ("metaData/productNameAdd.txt")
                                                    .remove ("metaData/version.txt").addText ("metaData/version.txt", "")
                                                    .remove ("metaData/license.txt").addText ("metaData/license.txt", "")
                                                    .remove ("metaData/logo.svg"); },
          { "error: metaData/productName.txt: missing: the installer shows \"missing productName\" and ends with exit code 2000",
            "error: metaData/productNameAdd.txt: missing: the installer shows \"missing productNameAdd\" and ends with exit code 2001",
            "error: metaData/version.txt: empty: the installer shows \"missing version\" and ends with exit code 2002",
            "error: metaData/license.txt: empty: the installer shows \"missing licenseTxt\" and ends with exit code 2003",
            "error: metaData/logo.svg: missing: the installer shows \"missing logo\" and ends with exit code 2004" } },

        { "an empty logo only has to exist", [] (Links&) { return ZipFixture::product().remove ("metaData/logo.svg").addText ("metaData/logo.svg", ""); },
          {} },

        { "no AAX bundle", [] (Links&) { return ZipFixture::product().remove ("AAX/").remove (aax).remove (aax + "Contents/")
                                                                    .remove (aax + "Contents/x64/").remove (aax + "Contents/x64/Brivance.aaxplugin"); },
          { "error: AAX/Brivance.aaxplugin/: no entry starts with it" + pathNotFound } },

        // What a JUCE 7 CMake build makes today: the VST3 plug-ins as bundle folders, and CLAP.
        { "both VST3 plug-ins as bundles, and a CLAP plug-in", [] (Links&) { return withBundlesAndClap(); }, {} },

        { "one VST3 plug-in both as a file and as a bundle",
          [] (Links&) { return ZipFixture::product().addVst3Bundle (true); },
          { "error: VST3 64bit/Brivance.vst3: is there both as a file and as the bundle folder \"VST3 64bit/Brivance.vst3/\": "
            "give the plug-in in one form (the installer would install the file and leave the bundle out)" } },

        { "a CLAP plug-in that is a folder",
          [] (Links&) { return ZipFixture::product().addFolder ("CLAP 64bit/").addFolder ("CLAP 64bit/Brivance.clap/")
                                                    .addText ("CLAP 64bit/Brivance.clap/Brivance.dll", "inside"); },
          { "error: CLAP 64bit/Brivance.clap/: is a folder: a CLAP plug-in is one file, hosts do not load a folder of that "
            "name, and the installer looks for the file \"CLAP 64bit/Brivance.clap\"" } },

        { "bundles whose binary lies where hosts of their bitness do not look",
          [] (Links&) { return withBundlesAndClap().remove (vst3x64 + "Contents/x86_64-win/Brivance.vst3")
                                                   .addText (vst3x64 + "Contents/x86_64-win/Brivance.dll", "misnamed")
                                                   .remove (vst3x86 + "Contents/x86-win/Brivance.vst3")
                                                   .addFolder (vst3x86 + "Contents/x86_64-win/")
                                                   .addText (vst3x86 + "Contents/x86_64-win/Brivance.vst3", "other bitness"); },
          { "error: VST3 32bit/Brivance.vst3/Contents/x86-win/Brivance.vst3: missing: the bundle \"VST3 32bit/Brivance.vst3/\" "
            "holds no binary for 32-bit hosts there, so no host loads it",
            "error: VST3 64bit/Brivance.vst3/Contents/x86_64-win/Brivance.vst3: missing: the bundle \"VST3 64bit/Brivance.vst3/\" "
            "holds no binary for 64-bit hosts there, so no host loads it" } },

        { "library paths of 270 and 265 characters in the default folder: one warning with the longer",
          [] (Links&) { return ZipFixture::product().addFolder ("ContentLibrary/").addFolder (deepLibraryFolder)
                                                    .addText (deepLibraryFolder + "Deepest Hall 1.vtl3", "270")
                                                    .addText (deepLibraryFolder + "Deep Hall.vtl3", "265"); },
          { "warning: " + deepLibraryFolder + "Deepest Hall 1.vtl3: installed as \"C:\\ProgramData\\Vantrel\\Brivance\\Library.Brivance\\"
            + deepLibraryFolder.fromFirstOccurrenceOf ("/", false, false).replaceCharacter ('/', '\\') + "Deepest Hall 1.vtl3\" "
            "in the default folder, 270 characters (the longest of 3 such paths of this part): Windows refuses, unless long "
            "paths are enabled, folders of 248 characters or more and files of 246 or more (a file is first written under "
            "a temporary name 14 characters longer, and from 260 that fails), so users without them cannot install it" } },

        { "a ZIP tool that writes no directory entries", [] (Links&) { return withoutBundleFolders(); },
          { comesBefore (aax + "Contents/x64/Brivance.aaxplugin", aax + "Contents/x64/") } },

        { "library files before their folder; a deeper folder entry makes its parents",
          [] (Links&) { return ZipFixture::product().addFolder ("ContentLibrary/").addText ("ContentLibrary/Readme.txt", "top level")
                                                    .addText ("ContentLibrary/Halls/Large Hall.vtl3", "early")
                                                    .addFolder ("ContentLibrary/Halls/")
                                                    .addFolder ("ContentLibrary/Rooms/Small/")
                                                    .addText ("ContentLibrary/Rooms/Small Room.vtl3", "in a made parent"); },
          { comesBefore ("ContentLibrary/Halls/Large Hall.vtl3", "ContentLibrary/Halls/") } },

        { "an optional folder's name without its file, and a loose file named like the library",
          [] (Links&) { return ZipFixture::product().addText ("VST 32bit/ReadMe.txt", "no plug-in here").addText ("ContentLibrary.txt", "loose"); },
          { "error: ContentLibrary/: no entry starts with it" + pathNotFound + " (its installer exists because an entry name starts with \"ContentLibrary\")",
            "error: VST 32bit/Brivance.dll: missing" + pathNotFound + " (its installer exists because an entry name starts with \"VST 32bit\")" } },

        { "entries the safe extraction refuses, every one reported",
          [] (Links& links) {
              // The findings come in the order in which the entries are added here. Some of these
              // entries are harmless by themselves and give no finding; they are there for the
              // entry that goes through them.
              auto zip = ZipFixture::product();
              // Paths are judged from the package folder, not from the root of the archive. Here
              // the first ".." already leaves the package, although the name as a whole would
              // still lie inside the ZIP's own tree.
              zip.addText (aax + "../../Evil.txt", "climbs")
                 .addText (aax + "C:/Windows/Evil.dll", "drive")
                 .addText (aax + "~/Evil.txt", "home");
              // The link is reported itself, with no file that goes through it: its target is
              // resolved from the folder the link lies in, here the top of the package, and leads
              // out of it.
              addLink (zip, links, aax + "Up", "../..");
              // An absolute target is outside the package whatever folder the link lies in.
              addLink (zip, links, aax + "Etc", "/etc");
              // As plain text "Self/../Evil.txt" would shorten to "Evil.txt" and stay inside. Self
              // leads to the package folder itself, however, so the ".." that follows is taken
              // from there and climbs out. This case shows that links are resolved before ".." is
              // applied. The link alone gives no finding.
              addLink (zip, links, aax + "Self", ".").addText (aax + "Self/../Evil.txt", "through a link");
              // B is not there yet when A is added. A link to a name that does not exist is
              // accepted as long as its target lies inside the package.
              addLink (zip, links, aax + "A", "B");
              // With B the loop is closed: A leads to B and B to A. Neither link is reported, only
              // the file whose path has to follow them, once the limit of 40 links is passed.
              addLink (zip, links, aax + "B", "A").addText (aax + "A/Evil.txt", "loop");
              // The counterpart to the cases above: a link to a folder of the package and a file
              // that goes through it are both fine, so they have no line in the findings.
              addLink (zip, links, aax + "Current", "Contents/x64").addText (aax + "Current/Through.txt", "stays inside");
              return zip; },
          { refused (aax + "../../Evil.txt", "\"..\" climbs out of the package folder"),
            refused (aax + "C:/Windows/Evil.dll", "a full path or a drive letter in its name"),
            refused (aax + "~/Evil.txt", "a full path or a drive letter in its name"),
            refused (aax + "Up", "its target \"../..\" lies outside the package folder"),
            refused (aax + "Etc", "its target \"/etc\" lies outside the package folder"),
            refused (aax + "Self/../Evil.txt", "\"..\" climbs out of the package folder"),
            refused (aax + "A/Evil.txt", "more than 40 links in a row, a loop") } },

        { "links whose target is empty or not UTF-8, which would name their own folder",
          [] (Links& links) {
              auto zip = ZipFixture::product();
              // The target of a link is the content of its entry, so an empty target is an entry
              // of no bytes.
              addLink (zip, links, aax + "Empty", "");
              // The name is entered in the list by hand and the entry added as raw bytes, because
              // the content is not valid UTF-8 and must reach the ZIP unchanged.
              links.add (aax + "Latin1");
              // "Contents" has 8 bytes and 0xE9 is the ninth. In UTF-8 that byte opens a sequence
              // of three, but the content ends there, so the target cannot be decoded.
              zip.addFile (aax + "Latin1", juce::MemoryBlock ("Contents\xe9", 9), 0);
              return zip; },
          { noLink (aax + "Empty"), noLink (aax + "Latin1") } },

        { "a product name with a line break: a warning, and the plug-in names it makes are missing",
          [] (Links&) { return ZipFixture::product().remove ("metaData/productName.txt").addText ("metaData/productName.txt", "Brivance\n"); },
          { "warning: metaData/productName.txt: the product name \"Brivance\\n\" has a line break; the installer uses it as stored, "
            "so it becomes part of every installed file name (\"Brivance\\n.dll\") and of every item name it looks for "
            "(\"VST 64bit/Brivance\\n.dll\")",
            "error: VST 64bit/Brivance\\n.dll: missing" + pathNotFound,
            "error: VST3 64bit/Brivance\\n.vst3: missing" + pathNotFound,
            "error: AAX/Brivance\\n.aaxplugin/: no entry starts with it" + pathNotFound } },

        { "a product name with blanks around it, used consistently: the one at its end is an error on Windows",
          [] (Links&) { return ZipFixture::product (" Brivance "); },
          { "error: metaData/productName.txt: the product name \" Brivance \" is part of every installed name, and \"Library. "
            "Brivance \" ends in a space, which Windows strips: it is installed as \"Library. Brivance\", under another name "
            "than the installer gives it" } },

        { "names that differ from required ones only in letter case",
          [] (Links&) {
              // The fixture is built complete and then renamed, so each old name is gone: the
              // check finds the required name missing and then names the entry that nearly fits.
              // That is why three of the names appear twice in the findings.
              return renamed ([] (const juce::String& name) {
                  // The replacements compare letter case. The third one ends in a slash, so it
                  // changes the bundle folder in front of its entries but not the binary inside,
                  // which has the same file name without a slash. The bundle gives one finding,
                  // not one for each entry in it.
                  return name.replace ("metaData/productNameAdd.txt", "metaData/ProductNameAdd.txt")
                             .replace ("VST 64bit/Brivance.dll", "VST 64bit/brivance.dll")
                             .replace ("AAX/Brivance.aaxplugin/", "AAX/Brivance.AAXplugin/");
              }).addText ("Contentlibrary/Readme.txt", "no library"); },
          { "error: metaData/productNameAdd.txt: missing: the installer shows \"missing productNameAdd\" and ends with exit code 2001",
            "error: VST 64bit/Brivance.dll: missing" + pathNotFound,
            "error: AAX/Brivance.aaxplugin/: no entry starts with it" + pathNotFound,
            "error: metaData/ProductNameAdd.txt: differs from \"metaData/productNameAdd.txt\" only in letter case; the installer "
            "compares names exactly and does not take it for that entry",
            "error: VST 64bit/brivance.dll: differs from \"VST 64bit/Brivance.dll\" only in letter case; the installer compares "
            "names exactly and does not take it for that entry",
            "error: AAX/Brivance.AAXplugin/: starts with \"AAX/Brivance.AAXplugin/\", which differs from \"AAX/Brivance.aaxplugin/\" "
            "only in letter case; the installer compares names exactly and does not install it",
            "warning: Contentlibrary/Readme.txt: starts with \"Contentlibrary\", which differs from \"ContentLibrary\" only in "
            "letter case; the installer offers nothing for it" } },
    };
}

// Whole lists are compared, so a case with an empty list proves that the check has nothing else to
// say about that payload.
TEST (MakerCheck, BrokenPayloadsAreReportedWithWhatTheyCauseOnTheUsersMachine)
{
    // The fixture's plug-ins are text stand-ins; their warnings have a table of their own below.
    for (auto& c : brokenPayloads)
    {
        // The description is the only thing in a failure that tells which row of the table it came
        // from.
        SCOPED_TRACE (c.description);
        EXPECT_EQ (withoutStandInWarnings (findingsOf (build (c))), c.findings);
    }
}

namespace
{
    /** A library entry whose installed path has exactly this length in the default folder,
        C:\ProgramData\Vantrel\Brivance\Library.Brivance (48 characters). A file lies in a folder of 149. */
    struct LengthCase
    {
        // Counts the full installed path, from the drive letter to the last character, without a
        // separator at the end of a folder.
        int length;
        bool isFolder;
        // Whether the check must warn; false means that it must not mention the path.
        bool refused;
    };

    // Turns a wanted path length into an entry name. A file needs a length of at least 155, which
    // leaves nothing of the name but its extension.
    juce::String libraryEntryOfLength (const LengthCase& c)
    {
        // This must stay equal to the length of the default library folder that the test below
        // writes out. The ASSERT on the installed path there fails if the two drift apart.
        constexpr int libraryFolderLength = 48;

        // One separator follows the library folder, hence the 1: for 248 the name has 199
        // characters, and 48 + 1 + 199 = 248. The slash at the end marks a directory entry and is
        // not part of the installed path.
        if (c.isFolder)
            return "ContentLibrary/" + juce::String::repeatedString ("F", c.length - libraryFolderLength - 1) + "/";

        // What is taken off is the library folder (48), a separator (1), the folder of 100 with
        // its separator (101) and the extension (5). For 245 that leaves 90 letters, and 48 + 1 +
        // 100 + 1 + 90 + 5 = 245. The folder in between has 149 characters, far below its own
        // limit, so a warning can only come from the file.
        auto name = juce::String::repeatedString ("n", c.length - libraryFolderLength - 1 - 101 - 5) + ".vtl3";
        return "ContentLibrary/" + juce::String::repeatedString ("D", 100) + "/" + name;
    }
}

// Every file is first written under a temporary name 14 characters longer, and a folder needs room for an
// 8.3 name below 260: where long paths are not enabled, a file of 246 characters and a folder of 248 fail.
TEST (MakerCheck, PathsAreWarnedAboutFromTheLengthThatWindowsRefuses)
{
    // Each limit has a case on either side. A file of 245 gets a temporary name of 259 and passes,
    // one of 246 reaches 260 and does not. The cases of 259 and 260 show that the plain limit
    // makes no second warning and no other text.
    const LengthCase cases[] = {
        { 245, false, false }, { 246, false, true }, { 259, false, true }, { 260, false, true },
        { 247, true, false },  { 248, true, true },  { 259, true, true },  { 260, true, true },
    };

    for (auto& c : cases)
    {
        auto entry = libraryEntryOfLength (c);
        // The entry's first part, the archive's library folder, is not installed: what follows it
        // goes straight into the library folder on the disk. A directory entry would leave a
        // backslash at the end, which the message does not show.
        auto installed = "C:\\ProgramData\\Vantrel\\Brivance\\Library.Brivance\\"
                         + entry.fromFirstOccurrenceOf ("/", false, false).replaceCharacter ('/', '\\').trimCharactersAtEnd ("\\");
        // Checks the helper's arithmetic before anything rests on it. With a wrong length the
        // expectations below would test another case than the one they name.
        ASSERT_EQ (installed.length(), c.length);
        SCOPED_TRACE ((c.isFolder ? "folder of " : "file of ") + juce::String (c.length));

        // The library's own directory entry comes first, or the check would report the entry below
        // as standing before its folder.
        auto zip = ZipFixture::product().addFolder ("ContentLibrary/");

        // The text up to and including the last slash is the name of the file's folder, which
        // needs its entry ahead of the file for the same reason.
        if (c.isFolder)
            zip.addFolder (entry);
        else
            zip.addFolder (entry.upToLastOccurrenceOf ("/", true, false)).addText (entry, "preset");

        // Stays empty for the lengths that pass, so the comparison below also proves the absence
        // of a warning.
        juce::StringArray expected;

        if (c.refused)
            expected.add ("warning: " + entry + ": installed as \"" + installed + "\" in the default folder, "
                          + juce::String (c.length) + " characters: Windows refuses, unless long paths are enabled, "
                          "folders of 248 characters or more and files of 246 or more (a file is first written under "
                          "a temporary name 14 characters longer, and from 260 that fails), so users without them "
                          "cannot install it");

        EXPECT_EQ (withoutStandInWarnings (findingsOf (zip.build())), expected);
    }
}

// The rule counts the temporary name the installer's writer really makes, and a link, made in one step, has
// only the plain limit.
TEST (MakerCheck, TheLengthRuleCountsTheTemporaryNameOfTheRealWriter)
{
    // Only the names are compared; nothing is written to this place.
    auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Brivance.dll");
    auto temporary = fileops::getTemporaryFileFor (target);
    // The temporary file lies beside its target. The difference in path length is then the
    // difference between the two names, and holds for a target in whatever folder.
    EXPECT_EQ (temporary.getParentDirectory(), target.getParentDirectory());
    // Ties the constant to the name that is really made. The limit of 246 for files rests on it:
    // 260 less the 14 additional characters. A writer with a longer temporary name would fail here
    // instead of making the rule wrong unnoticed.
    EXPECT_EQ (temporary.getFullPathName().length(), target.getFullPathName().length() + fileops::temporaryNameExtraLength);

    // The same idea as LengthCase, but put to the rule itself without a payload, which allows
    // links to be tried as well.
    struct RuleCase
    {
        int length;
        payload::InstalledKind kind;
        bool refused;
    };

    // Three limits, each with the last length that passes and the first that does not: 246 for a
    // file, 248 for a folder, and 260 for a link, which is made under its final name and needs no
    // room for a temporary one.
    const RuleCase cases[] = {
        { 245, payload::InstalledKind::file, false },   { 246, payload::InstalledKind::file, true },
        { 247, payload::InstalledKind::folder, false }, { 248, payload::InstalledKind::folder, true },
        { 259, payload::InstalledKind::link, false },   { 260, payload::InstalledKind::link, true },
    };

    // The kind is a scoped enumeration, which has no stream output of its own, so it is cast to a
    // number for the failure message.
    for (auto& c : cases)
        EXPECT_EQ (payload::isRefusedWithoutLongPaths (c.length, c.kind), c.refused) << c.length << " kind " << (int) c.kind;
}

namespace
{
    using namespace platform::machine;

    /** The real product with its 64-bit VST3 plug-in as a bundle: an x64 binary, and one of these machines in
        each of these Arm folders ("arm64ec-win"). */
    ZipFixture withArmBundle (std::initializer_list<std::pair<const char*, juce::uint16>> armBinaries)
    {
        auto zip = withBinary (withRealBinaries (ZipFixture::product()).remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true),
                               vst3x64 + "Contents/x86_64-win/Brivance.vst3", x64);

        // The directory entry goes in ahead of its binary, as the extraction requires. The binary
        // has the same file name in every folder of the bundle; the folder alone tells the hosts
        // which one is theirs.
        for (auto& [folder, machine] : armBinaries)
            zip.addFolder (vst3x64 + "Contents/" + folder + "/")
               .addFile (vst3x64 + "Contents/" + folder + "/Brivance.vst3", makePeFile (machine));

        return zip;
    }

    // The common end of the findings about a binary that its hosts cannot load. What comes before
    // it names the machine found, the hosts that look there and the machine they need.
    const juce::String wrongMachine (": they cannot load it (a build of the wrong machine copied here?)");

    // Like BrokenPayload but without a list of links, because no case here has one.
    struct BinaryCase
    {
        juce::String description;
        std::function<ZipFixture()> make;
        juce::StringArray findings;
    };

    // The machine in a PE header does not tell ARM64EC from x64: an ARM64EC binary carries 0x8664,
    // the same as x64, and an ARM64X binary carries 0xAA64, the same as ARM64. So x64 in
    // arm64ec-win is right, and arm64 there stands for ARM64X and is right too, while x64 in
    // arm64x-win or arm64-win is an error. The findings follow the order of the installer's items,
    // not that of the archive.
    const std::vector<BinaryCase> binaryCases
    {
        { "real x64 binaries everywhere: nothing to say", [] { return withRealBinaries (ZipFixture::product()); }, {} },

        { "a 32-bit VST3 bundle and a 32-bit VST 2 file of real x86 binaries",
          [] { return withBinary (withRealBinaries (ZipFixture::product()).addFolder ("VST 32bit/").addFile ("VST 32bit/Brivance.dll", makePeFile (x86))
                                                                          .addFolder ("VST3 32bit/").addVst3Bundle (false),
                                  vst3x86 + "Contents/x86-win/Brivance.vst3", x86); },
          {} },

        { "ARM64EC beside x64, as recommended for Windows on Arm", [] { return withArmBundle ({ { "arm64ec-win", x64 } }); },
          { "note: " + vst3x64 + ": carries x86_64-win, arm64ec-win: serves x64 hosts, emulated x64 hosts on Windows on Arm "
            "and ARM64EC hosts (in Arm code); classic ARM64 hosts load none of its binaries" } },

        { "every Arm folder, an ARM64X binary in arm64ec-win",
          [] { return withArmBundle ({ { "arm64ec-win", arm64 }, { "arm64x-win", arm64 }, { "arm64-win", arm64 } }); },
          { "note: " + vst3x64 + ": carries x86_64-win, arm64ec-win, arm64x-win, arm64-win: serves x64 hosts, emulated x64 "
            "hosts on Windows on Arm, ARM64EC hosts (in Arm code) and classic ARM64 hosts" } },

        { "classic ARM64 only beside x64: ARM64EC hosts run the x64 binary", [] { return withArmBundle ({ { "arm64-win", arm64 } }); },
          { "note: " + vst3x64 + ": carries x86_64-win, arm64-win: serves x64 hosts, emulated x64 hosts on Windows on Arm, "
            "ARM64EC hosts (in emulated x64 code) and classic ARM64 hosts" } },

        { "Arm binaries without the x64 one: still an error, x64 PCs would load nothing",
          [] { return withArmBundle ({ { "arm64ec-win", x64 } }).remove (vst3x64 + "Contents/x86_64-win/Brivance.vst3"); },
          { "error: " + vst3x64 + "Contents/x86_64-win/Brivance.vst3: missing: the bundle \"" + vst3x64 + "\" holds binaries "
            "for Windows on Arm only, so no host on x64 Windows loads it; the x64 binary belongs there",
            "note: " + vst3x64 + ": carries arm64ec-win: serves ARM64EC hosts (in Arm code); x64 hosts, emulated x64 hosts "
            "on Windows on Arm and classic ARM64 hosts load none of its binaries" } },

        { "binaries of the wrong machine, one line each",
          [] {
              // Each of the three Arm folders gets a machine that its hosts cannot load. The note
              // about the bundle is still expected, because it goes by the folders that are there,
              // not by what their binaries turn out to be.
              auto zip = withArmBundle ({ { "arm64ec-win", x86 }, { "arm64x-win", x64 }, { "arm64-win", x64 } });
              // Takes the place of the right x64 binary that withArmBundle put there. With this
              // the bundle has an error for each of its four folders, and they follow its note.
              zip = withBinary (zip, vst3x64 + "Contents/x86_64-win/Brivance.vst3", arm64);
              zip = withBinary (zip, "VST 64bit/Brivance.dll", x86);
              zip = withBinary (zip, aax + "Contents/x64/Brivance.aaxplugin", x86);
              // The payload so far has neither a 32-bit VST 2 nor a CLAP plug-in, so both are
              // added with their folder entries. Together with the others this makes eight errors
              // and one note.
              return withBinary (zip.addFolder ("VST 32bit/").addFolder ("CLAP 64bit/"), "VST 32bit/Brivance.dll", x64)
                  .addFile ("CLAP 64bit/Brivance.clap", makePeFile (arm64));
          },
          { "error: VST 32bit/Brivance.dll: is an x64 binary (PE machine 0x8664) where 32-bit hosts look for an x86 binary (0x014C)" + wrongMachine,
            "error: VST 64bit/Brivance.dll: is an x86 binary (PE machine 0x014C) where 64-bit hosts look for an x64 binary (0x8664)" + wrongMachine,
            "note: " + vst3x64 + ": carries x86_64-win, arm64ec-win, arm64x-win, arm64-win: serves x64 hosts, emulated x64 "
            "hosts on Windows on Arm, ARM64EC hosts (in Arm code) and classic ARM64 hosts",
            "error: " + vst3x64 + "Contents/x86_64-win/Brivance.vst3: is an ARM64 binary (PE machine 0xAA64) where 64-bit hosts "
            "look for an x64 binary (0x8664)" + wrongMachine,
            "error: " + vst3x64 + "Contents/arm64ec-win/Brivance.vst3: is an x86 binary (PE machine 0x014C) where ARM64EC hosts "
            "look for an ARM64EC (0x8664) or ARM64X (0xAA64) binary" + wrongMachine,
            "error: " + vst3x64 + "Contents/arm64x-win/Brivance.vst3: is an x64 binary (PE machine 0x8664) where ARM64 and "
            "ARM64EC hosts look for an ARM64X binary (0xAA64)" + wrongMachine,
            "error: " + vst3x64 + "Contents/arm64-win/Brivance.vst3: is an x64 binary (PE machine 0x8664) where classic ARM64 "
            "hosts look for an ARM64 binary (0xAA64)" + wrongMachine,
            "error: CLAP 64bit/Brivance.clap: is an ARM64 binary (PE machine 0xAA64) where 64-bit hosts look for an x64 binary "
            "(0x8664)" + wrongMachine,
            "error: " + aax + "Contents/x64/Brivance.aaxplugin: is an x86 binary (PE machine 0x014C) where 64-bit hosts look for "
            "an x64 binary (0x8664)" + wrongMachine } },

        { "a text file posing as a DLL, and one that starts like a PE file and stops: warnings only",
          [] { return withBinary (withRealBinaries (ZipFixture::product()), "VST3 64bit/Brivance.vst3", x64)
                          .remove ("VST 64bit/Brivance.dll").addText ("VST 64bit/Brivance.dll", "vst2 64 of Brivance")
                          .remove (aax + "Contents/x64/Brivance.aaxplugin")
                          .addText (aax + "Contents/x64/Brivance.aaxplugin", "MZ and nothing after it"); },
          { "warning: VST 64bit/Brivance.dll" + standInWarning,
            "warning: " + aax + "Contents/x64/Brivance.aaxplugin" + standInWarning } },
    };
}

// Arm binaries beside the x64 one in a VST3 bundle, and every binary read for the machine it was built for.
TEST (MakerCheck, EveryPluginBinaryMustFitWhereItStandsAndArmBinariesBesideX64AreNoted)
{
    for (auto& c : binaryCases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (findingsOf (c.make().build()), c.findings);
    }
}

// Tries one payload with nothing but a note and one with a single wrong machine. The wording of
// the errors is left to the table above; what counts here is the exit code and the closing line.
TEST (MakerCheck, TheToolPrintsTheNoteAndStopsTheBuildOnlyForAWrongMachine)
{
    TestPrefix prefix;
    // Returns the full path because the tool repeats it in its closing line. EXPECT is used
    // because ASSERT returns from the enclosing function without a value and so cannot stand in a
    // lambda that returns one.
    auto write = [&] (const juce::String& name, const juce::MemoryBlock& data)
    {
        auto file = prefix.root.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file.getFullPathName();
    };

    // The right ARM64EC build beside x64: the payload is in order, and the note is the only
    // finding.
    auto arm = write ("arm.zip", withArmBundle ({ { "arm64ec-win", x64 } }).build());
    auto result = runTool ({ PLUGSTALL_CHECK, arm });
    EXPECT_EQ (result.exitCode, 0u);
    // A note counts neither as an error nor as a warning, so both numbers are 0. The closing line
    // is printed all the same, because there was something to list; a payload without findings
    // gives no output at all.
    EXPECT_EQ (result.output, "note: " + vst3x64 + ": carries x86_64-win, arm64ec-win: serves x64 hosts, emulated x64 hosts "
                              "on Windows on Arm and ARM64EC hosts (in Arm code); classic ARM64 hosts load none of its binaries\n"
                              "plugstall_check: " + arm + ": 0 errors, 0 warnings; the build goes on\n");

    // An x86 binary in the place for 64-bit hosts, and nothing else wrong, so the count must be
    // exactly 1. The closing line then says "1 error" without the plural.
    auto wrong = write ("wrong.zip", withBinary (withRealBinaries (ZipFixture::product()), "VST 64bit/Brivance.dll", x86).build());
    result = runTool ({ PLUGSTALL_CHECK, wrong });
    EXPECT_EQ (result.exitCode, 1u);
    EXPECT_TRUE (result.output.endsWith (": 1 error, 0 warnings; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)\n"))
        << result.output;
}

// The text begins with "PK", as a ZIP signature does, to show that two fitting letters are not
// enough. The check goes on without an archive rather than giving up.
TEST (MakerCheck, AFileThatIsNoZipHasNoEntriesAndEveryMetadataCheckFails)
{
    auto text = juce::String ("PK but not a zip file\n");
    // The braces make a MemoryBlock from pointer and length. The length leaves out the terminating
    // zero, so the block holds the text and nothing more.
    auto findings = findingsOf ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });

    // One line about the archive and one for each of the five metadata entries. The plug-ins,
    // which are missing too, are not listed.
    ASSERT_EQ (findings.size(), 6);
    EXPECT_EQ (findings[0], "error: (archive): holds no entries: not a ZIP file, a damaged one or an empty one; every check below fails in turn");
    EXPECT_TRUE (findings[1].startsWith ("error: metaData/productName.txt: missing"));
    EXPECT_TRUE (findings[5].startsWith ("error: metaData/logo.svg: missing"));
}

TEST (MakerCheck, TheExtractionFailsOnTheFirstPackageEntryThatTheCheckReports)
{
    // Build time and run time must not disagree: the real extraction, on the same payload, stops at the
    // first package entry the check reports, with the refusal or the missing folder the check named.
    for (auto& c : brokenPayloads)
    {
        // Keeps the payloads whose findings speak of the extraction. Those with missing metadata
        // or plug-in names fail at another stage and would prove nothing here.
        if (! c.findings.joinIntoString ("\n").contains ("the extraction"))
            continue;

        SCOPED_TRACE (c.description);
        // Built by the same function as in the table's own test, with the links marked in the same
        // way.
        auto zip = build (c);
        // Cuts the entry name out of the finding: what lies between "error: " and the next ": ".
        // The name with a drive letter survives this, because its colon is followed by a slash and
        // not by a blank. A first finding that is a warning would give an empty name.
        auto firstEntry = c.findings[0].fromFirstOccurrenceOf ("error: ", false, false).upToFirstOccurrenceOf (": ", false, false);
        // Only two packages occur in the selected cases, the AAX bundle and the library, so an
        // entry that is not in the first belongs to the second.
        auto packagePrefix = firstEntry.startsWith (aax) ? aax : juce::String ("ContentLibrary/");

        TestPrefix prefix;
        // These are declared ahead of the wizard so that they are destroyed after it: the wizard
        // holds a pointer to the look and feel.
        QuitRecorder quits;
        MyLookAndFeel lookAndFeel;
        MainContentComponent wizard ("", &lookAndFeel, ZipFixture::toChunks (zip));
        // Each case extracts into an empty folder of its own, so nothing left by one payload can
        // help or hinder the next.
        auto target = prefix.root.getChildFile ("Package");
        target.createDirectory();

        ModalBoxDriver boxes;
        // Returns the error text for the user, or an empty string after a complete extraction.
        auto result = wizard.extractArchiveFolder (packagePrefix, target);

        // The refusal quotes the entry as the archive names it, with its prefix. The other two
        // messages give the full path on the disk, so there the prefix is cut off and the rest is
        // appended to the target folder. All three name the first entry at fault, which shows that
        // the extraction stopped there and not later.
        if (c.findings[0].contains ("refused by the extraction"))
            EXPECT_EQ (result, "Refused to write outside the package folder: " + firstEntry);
        else if (c.findings[0].contains ("makes no link"))
            EXPECT_EQ (result, "Failed to create symbolic link: " + target.getChildFile (firstEntry.substring (packagePrefix.length())).getFullPathName());
        else
            EXPECT_EQ (result, "Could not create:\n" + target.getChildFile (firstEntry.substring (packagePrefix.length())).getFullPathName());
    }

    // A payload the check passes extracts completely.
    TestPrefix prefix;
    // Without this second half the test would pass with an extraction that fails on everything.
    QuitRecorder quits;
    MyLookAndFeel lookAndFeel;
    juce::StringArray links;
    auto fixture = ZipFixture::product();
    // The payload has a link on purpose, the harmless one of the table above: it shows that links
    // are followed inside the package and not refused altogether.
    addLink (fixture, links, aax + "Current", "Contents/x64").addText (aax + "Current/Through.txt", "stays inside");
    auto zip = markAsLinks (fixture.build(), links);
    // Makes sure that the check really passes this payload before the extraction is asked to
    // agree.
    ASSERT_EQ (withoutStandInWarnings (findingsOf (zip)), juce::StringArray());

    MainContentComponent wizard ("", &lookAndFeel, ZipFixture::toChunks (zip));
    auto target = prefix.root.getChildFile ("Package");
    target.createDirectory();
    EXPECT_EQ (wizard.extractArchiveFolder (aax, target), "");
    // Read through the real folder, not through the link. The file was stored as
    // Current/Through.txt, so finding it here proves that Current was made as a link and not as a
    // folder.
    EXPECT_EQ (target.getChildFile ("Contents/x64/Through.txt").loadFileAsString(), "stays inside");
}

// The check takes its items from a table of its own, and the installer makes its rows by itself.
// If the two drifted apart, the check would pass payloads in which the installer finds nothing.
TEST (MakerCheck, TheItemNamesAreTheOnesTheInstallerRowsLookFor)
{
    TestPrefix prefix;
    QuitRecorder quits;
    MyLookAndFeel lookAndFeel;
    // Holds each of the optional parts, so that the installer makes a row for every item and the
    // two lists can be compared in full.
    auto zip = ZipFixture::product().addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "vst2 32")
                                    .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "vst3 32")
                                    .addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "clap")
                                    .addFolder ("ContentLibrary/").addText ("ContentLibrary/Readme.txt", "library").build();
    MainContentComponent wizard ("", &lookAndFeel, ZipFixture::toChunks (zip));

    auto items = locations::getArchiveItems ("Brivance");
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ (wizard.installers.size(), (int) items.size());

    // Comparing by position also fixes the order, which is the order of the rows in the installer
    // and of the findings in the check.
    for (int i = 0; i < wizard.installers.size(); ++i)
    {
        auto* row = wizard.installers[i];
        auto& item = items[(size_t) i];
        SCOPED_TRACE (item.archivePath);

        EXPECT_EQ (row->getFormatName(), item.formatName);
        EXPECT_EQ (row->is64Bit(), item.is64Bit);
        EXPECT_EQ (row->getTargetName(), item.targetName);
        EXPECT_EQ (row->getArchivePath(), item.archivePath);
        EXPECT_EQ (row->isPackage(), item.isPackage);
    }

    // Without the optional parts only the rows whose presence prefix is empty are made.
    auto minimal = ZipFixture::product().build();
    // The second half of the agreement: which rows are left out when their parts are absent.
    MainContentComponent plain ("", &lookAndFeel, ZipFixture::toChunks (minimal));
    juce::StringArray made, alwaysMade;

    for (auto* row : plain.installers)
        made.add (row->getArchivePath());

    // An empty presence prefix means that the row is made whatever the archive holds. The other
    // items get a row only if something in the archive begins with their prefix.
    for (auto& item : items)
        if (item.presencePrefix.isEmpty())
            alwaysMade.add (item.archivePath);

    EXPECT_EQ (made, alwaysMade);
    // Written out as well, because the comparison above would still pass if the table and the
    // installer lost the same item together.
    EXPECT_EQ (alwaysMade, (juce::StringArray { "VST 64bit/Brivance.dll", "VST3 64bit/Brivance.vst3", "AAX/Brivance.aaxplugin/" }));

    // The VST3 rows take the form the payload holds, and so does the check: bundles are packages.
    auto bundles = withBundlesAndClap().build();
    // The payload with bundles asks for a different form of the same items: the path gets a slash
    // at its end and the row becomes a package.
    MainContentComponent modern ("", &lookAndFeel, ZipFixture::toChunks (bundles));
    auto modernArchive = payload::openArchive (bundles.getData(), bundles.getSize());
    juce::StringArray rowPaths, checkedPaths;

    // The form is added to the path, so that a row with the right path but the wrong kind of
    // installation would show up in the comparison.
    for (auto* row : modern.installers)
        rowPaths.add (row->getArchivePath() + (row->isPackage() ? " (package)" : ""));

    for (auto& item : items)
    {
        // The table gives a VST3 item as a file. This call looks into the archive and returns the
        // item as it will be installed, with the bundle's path if the archive holds a bundle.
        auto installed = locations::getInstalledForm (item, modernArchive.get());

        // The same choice that the installer makes for its rows: an item without a prefix counts
        // in each payload, another one only if its folder is there.
        if (item.presencePrefix.isEmpty() || payload::hasFolder (modernArchive.get(), item.presencePrefix))
            checkedPaths.add (installed.archivePath + (installed.isPackage ? " (package)" : ""));
    }

    EXPECT_EQ (rowPaths, checkedPaths);
    // The 32-bit VST 2 plug-in and the library do not appear because this payload has neither. AAX
    // is a package here as in the plain product.
    EXPECT_EQ (rowPaths, (juce::StringArray { "VST 64bit/Brivance.dll", "VST3 32bit/Brivance.vst3/ (package)",
                                              "VST3 64bit/Brivance.vst3/ (package)", "CLAP 64bit/Brivance.clap",
                                              "AAX/Brivance.aaxplugin/ (package)" }));
}

// Covers the exit codes a build script relies on: 0 for going on, 1 for a payload with errors, 2
// for a file that cannot be examined.
TEST (MakerCheck, TheToolStopsTheBuildOnErrorsOnlyAndListsEverythingFirst)
{
    TestPrefix prefix;
    auto write = [&] (const juce::String& name, const juce::MemoryBlock& data)
    {
        auto file = prefix.root.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file.getFullPathName();
    };

    auto good = write ("good.zip", withRealBinaries (ZipFixture::product()).build());
    // The blank stands at the start of the name, which is a warning. At the end it would be an
    // error, because Windows strips it there.
    auto warned = write ("warned.zip", ZipFixture::product (" Brivance").build());
    // Two independent errors, one in the metadata and one in the package, to show that the first
    // does not keep the second from being listed.
    auto broken = write ("broken.zip", withoutBundleFolders().remove ("metaData/version.txt").build());

    auto result = runTool ({ PLUGSTALL_CHECK, good });
    EXPECT_EQ (result.exitCode, 0u);
    // No findings, no output: not even the closing line, so a sound payload leaves no trace in the
    // build's log.
    EXPECT_EQ (result.output, "");

    result = runTool ({ PLUGSTALL_CHECK, warned });
    EXPECT_EQ (result.exitCode, 0u);
    EXPECT_TRUE (result.output.startsWith ("warning: metaData/productName.txt: the product name \" Brivance\" has blanks")) << result.output;
    EXPECT_TRUE (result.output.endsWith (warned + ": 0 errors, 4 warnings; the build goes on\n")) << result.output
        << "the three stand-in binaries too";

    // The order in which the tool must list them: metadata first, then the package's entries, then
    // what the binaries turned out to be.
    auto expectedLines = juce::StringArray {
        "error: metaData/version.txt: missing: the installer shows \"missing version\" and ends with exit code 2002",
        comesBefore (aax + "Contents/x64/Brivance.aaxplugin", aax + "Contents/x64/"),
        "warning: VST 64bit/Brivance.dll" + standInWarning,
        "warning: VST3 64bit/Brivance.vst3" + standInWarning,
        "warning: " + aax + "Contents/x64/Brivance.aaxplugin" + standInWarning,
    };

    result = runTool ({ PLUGSTALL_CHECK, broken });
    EXPECT_EQ (result.exitCode, 1u);
    EXPECT_EQ (result.output, expectedLines.joinIntoString ("\n") + "\nplugstall_check: " + broken
                                  + ": 2 errors, 3 warnings; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)\n");

    // With --allow-broken the list of findings stays the same. The option changes the exit code
    // and the closing line, not the examination, so the errors remain visible in the log.
    result = runTool ({ PLUGSTALL_CHECK, "--allow-broken", broken });
    EXPECT_EQ (result.exitCode, 0u);
    EXPECT_TRUE (result.output.startsWith (expectedLines.joinIntoString ("\n"))) << result.output;
    EXPECT_TRUE (result.output.endsWith ("; the build goes on because broken payloads are allowed for it\n")) << result.output;

    // A file that does not exist gives 2, not 1, so that a wrong path can be told from a broken
    // payload.
    EXPECT_EQ (runTool ({ PLUGSTALL_CHECK, prefix.root.getChildFile ("missing.zip").getFullPathName() }).exitCode, 2u);
}

TEST (MakerCheck, EveryEntryThatFailsItsChecksumOrItsSizeIsAnErrorOfItsOwnAndStopsTheBuild)
{
    // What a damaged copy of a product ZIP holds: a plug-in whose stored CRC-32 does not match its data, a
    // library file whose data is longer than its record says. Each is one line, in archive order.
    auto zip = RawZip::product();
    // Changes the recorded checksum and leaves the data alone. The data still unpacks, so the
    // mismatch shows only when the checksum is computed and compared.
    zip.find ("VST3 64bit/Brivance.vst3")->crc = 0x12345678;
    zip.addFolder ("ContentLibrary/");
    // The text has 21 bytes, but the central directory is made to say 5. The reader must notice
    // that data goes on after the stored size rather than take the first 5 bytes for the whole
    // file.
    zip.add ("ContentLibrary/Readme.txt", "How to load the halls").centralUncompressedSize = 5;

    // Both kinds of damage end alike for the user, because the installer examines its payload
    // before it does anything else.
    const auto consequence = juce::String (": the installer takes itself for damaged, shows \"Damaged installer\" and ends "
                                           "with exit code 4000 before it changes anything");
    const juce::StringArray expected {
        "error: VST3 64bit/Brivance.vst3: its data does not match its stored CRC-32" + consequence,
        "error: ContentLibrary/Readme.txt: its data goes on past its stored size" + consequence,
    };
    EXPECT_EQ (withoutStandInWarnings (findingsOf (zip.build())), expected);

    TestPrefix prefix;
    auto file = prefix.root.getChildFile ("damaged.zip");
    // build is called twice and must give the same bytes both times. The block behind getData is a
    // temporary, but it lives until the end of the whole statement and so as long as the call
    // needs it.
    ASSERT_TRUE (file.replaceWithData (zip.build().getData(), zip.build().getSize()));

    auto result = runTool ({ PLUGSTALL_CHECK, file.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1u);
    EXPECT_EQ (withoutStandInWarnings (result.output), expected.joinIntoString ("\n") + "\nplugstall_check: " + file.getFullPathName()
                                  + ": 2 errors, 3 warnings; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)\n");
}

namespace
{
    // ZIP fields are stored with the lowest byte first on every platform: 0x01020304 becomes 04 03
    // 02 01. Four bytes from the given position on must lie inside the block.
    void writeLittleEndian32 (juce::MemoryBlock& zip, size_t at, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            zip[at + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
    }
}

TEST (MakerCheck, ADamagedCentralDirectoryIsOneErrorAndNothingElse)
{
    // What juce::ZipFile would list from such a ZIP is not the product: only the damage is reported, once.
    auto sound = ZipFixture::product().addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Halls/")
                                      .addText ("ContentLibrary/Halls/Large Hall.vtl3", "hall")
                                      .addText ("ContentLibrary/Readme.txt", "How to load the halls").build();
    // Taken from the sound ZIP instead of written as a number, so the expected texts below follow
    // the fixture if it gets more entries.
    auto records = payload::openArchive (sound.getData(), sound.getSize())->getNumEntries();
    // The end record has 22 bytes when the archive has no comment, as here, so it begins 22 bytes
    // before the end. The cases change its fields by position: 8 and 10 are the two entry counts,
    // 12 the size of the directory and 16 its offset.
    auto endRecord = sound.getSize() - 22;
    // The four bytes at position 16 of the end record give the place where the central directory
    // begins, and with it the first record.
    auto directoryStart = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (sound.getData()) + endRecord + 16);

    struct Case
    {
        const char* description;
        // Changes a copy of the sound ZIP in place and leaves its length alone.
        std::function<void (juce::MemoryBlock&)> damage;
        // What stands in parentheses in the message; the text around it is the same for all cases.
        juce::String detail;
    };

    // Messages count records from 1, so zeros from index 17 on are reported at record 18. An
    // offset one too high puts the end of the directory one byte into the end record, hence
    // "outside the archive"; one too low stays inside but misses the first signature. Bytes 28 and
    // 29 of a record hold the length of its name. Position 19 of the end record is the highest
    // byte of the offset, so 0x7f there points almost 2 GB on.
    const std::vector<Case> cases
    {
        { "both counts of the end record lowered by 4", [] (juce::MemoryBlock& z) { zipdamage::lowerEntryCounts (z, 4); },
          "it holds " + juce::String (records) + " records, but its end record counts " + juce::String (records - 4) },
        { "the total count alone lowered", [&] (juce::MemoryBlock& z) { z[endRecord + 10] = (char) (records - 1); },
          "its end record counts " + juce::String (records) + " entries on this disk but " + juce::String (records - 1) + " in all" },
        { "zeros from the library's first record to the end record", [] (juce::MemoryBlock& z) { zipdamage::zeroRecordsFrom (z, 17); },
          "record 18 does not begin with the signature of a record" },
        { "the stored offset one byte early", [&] (juce::MemoryBlock& z) { writeLittleEndian32 (z, endRecord + 16, (juce::uint32) directoryStart - 1); },
          "record 1 does not begin with the signature of a record" },
        { "the stored offset one byte late: the directory would end past its end record",
          [&] (juce::MemoryBlock& z) { writeLittleEndian32 (z, endRecord + 16, (juce::uint32) directoryStart + 1); }, "it lies outside the archive" },
        { "the stored size one byte short", [&] (juce::MemoryBlock& z) { z[endRecord + 12] = (char) (z[endRecord + 12] - 1); },
          "record " + juce::String (records) + " runs past the directory's stored size" },
        { "a record whose name is empty", [&] (juce::MemoryBlock& z) { z[directoryStart + 28] = 0; z[directoryStart + 29] = 0; },
          "record 1 has an empty name" },
        { "a directory that lies past the end of the archive", [&] (juce::MemoryBlock& z) { z[endRecord + 19] = (char) 0x7f; },
          "it lies outside the archive" },
    };

    const juce::String consequence (": the installer takes itself for damaged, shows \"Damaged installer\" and ends with exit code "
                                    "4000 before it changes anything");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A fresh copy for each case, so that the damage of one does not remain for the next.
        auto zip = sound;
        c.damage (zip);
        // A list of exactly one line: the metadata and the plug-ins must not be reported as
        // missing on the word of a directory that cannot be believed.
        EXPECT_EQ (findingsOf (zip), juce::StringArray ("error: (archive): its central directory is damaged (" + c.detail + ")" + consequence));
    }

    // Through the tool: one line, and the build stops.
    TestPrefix prefix;
    auto file = prefix.root.getChildFile ("damaged.zip");
    auto zip = sound;
    // The same damage as in the first case, so the tool's line can be built from that case's
    // detail.
    zipdamage::lowerEntryCounts (zip, 4);
    ASSERT_TRUE (file.replaceWithData (zip.getData(), zip.getSize()));

    auto result = runTool ({ PLUGSTALL_CHECK, file.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1u);
    EXPECT_EQ (result.output, "error: (archive): its central directory is damaged (" + cases[0].detail + ")" + consequence
                                  + "\nplugstall_check: " + file.getFullPathName()
                                  + ": 1 error, 0 warnings; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)\n");
}

TEST (MakerCheck, NamesThatWindowsCannotHoldAreRefusedOneLineEachNamingTheRule)
{
    // As a library made on a Mac arrives: every name below is legal there.
    const juce::String library ("ContentLibrary/");
    // The first of two consequences: Windows refuses the name, so the extraction fails at this
    // entry. It applies to forbidden characters and to device names.
    const juce::String cannotCreate (": Windows cannot create it under that name, so the extraction stops there with \"Could "
                                     "not create\" and leaves the package incomplete");
    // The second consequence: the name is accepted but changed. Nothing fails during the
    // installation; the harm appears when the uninstallation looks for the name that was recorded.
    // In this test the text hides the helper function of the same name.
    const juce::String renamed (", which Windows strips: the file is installed under another name than the entry's, which "
                                "the uninstallation does not find");

    // The name appears twice, once in the path of the entry and once by itself, so that the part
    // at fault can be seen in a deep path.
    auto holds = [&] (const juce::String& name, const juce::String& what)
    { return "error: " + library + name + ": its name \"" + name + "\" holds " + what + ", which Windows does not allow in a name" + cannotCreate; };
    // The device is given in capitals, however the entry spells it: "com1.vtl3" is reported as the
    // device name COM1.
    auto device = [&] (const juce::String& name, const juce::String& deviceName)
    { return "error: " + library + name + ": its name \"" + name + "\" is the device name " + deviceName
             + " (with any extension), which Windows opens instead of a file" + cannotCreate; };
    auto trailing = [&] (const juce::String& name, const juce::String& what)
    { return "error: " + library + name + ": its name \"" + name + "\" ends in a " + what + renamed; };

    struct Case
    {
        // The name below the library folder, which the loop puts in front.
        juce::String name;
        juce::String finding; // none: a name Windows holds
    };

    // What counts for a device is the part before the first dot, in whatever letter case:
    // "PRN.a.b" is one, "NUL-free.txt" and "Console.txt" are not. COM and LPT need a single digit
    // from 1 to 9, so COM0, COM10 and a bare LPT pass. A tab is shown as \t to keep the finding on
    // one line. The literal with the sharp s is split because the "e" after it would be read as
    // another hexadecimal digit.
    const std::vector<Case> cases
    {
        { "Pad <soft>.vtl3", holds ("Pad <soft>.vtl3", "\"<\" and \">\"") },
        { "Quoted \"Hall\".vtl3", holds ("Quoted \"Hall\".vtl3", "\"\"\"") },
        { "Bass | Sub.vtl3", holds ("Bass | Sub.vtl3", "\"|\"") },
        { "Which?.vtl3", holds ("Which?.vtl3", "\"?\"") },
        { "All*.vtl3", holds ("All*.vtl3", "\"*\"") },
        { "Bell\x07.vtl3", holds ("Bell\x07.vtl3", "control characters") },
        { "Tab\tbed.vtl3", "error: " + library + "Tab\\tbed.vtl3: its name \"Tab\\tbed.vtl3\" holds control characters, which Windows "
                                                 "does not allow in a name" + cannotCreate },
        { "AUX.vtl3", device ("AUX.vtl3", "AUX") },
        { "con.txt", device ("con.txt", "CON") },
        { "Nul", device ("Nul", "NUL") },
        { "PRN.a.b", device ("PRN.a.b", "PRN") },
        { "com1.vtl3", device ("com1.vtl3", "COM1") },
        { "LPT9", device ("LPT9", "LPT9") },
        { "Trailing dot.", trailing ("Trailing dot.", "dot") },
        { "Trailing space.vtl3 ", trailing ("Trailing space.vtl3 ", "space") },
        // A colon is refused by the installer's own extraction, and said so.
        { "Lead: Saw.vtl3", refused (library + "Lead: Saw.vtl3", "a \":\" in its name, which Windows takes for a drive or a data stream") },
        { "Lead - Saw.vtl3", {} },
        { "COM10.txt", {} },
        { "COM0.txt", {} },
        { "LPT.txt", {} },
        { "Console.txt", {} },
        { "Aux Send.vtl3", {} },
        { "NUL-free.txt", {} },
        { "Dots...inside.vtl3", {} },
        { ".hidden", {} },
        { juce::CharPointer_UTF8 ("Gro\xc3\x9f" "e Halle.vtl3"), {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        auto zip = ZipFixture::product().addFolder (library).addText (library + c.name, "preset").build();
        // For a name that passes, the list must be empty. Made from the empty finding it would
        // hold one empty string and never match.
        EXPECT_EQ (withoutStandInWarnings (findingsOf (zip)), c.finding.isEmpty() ? juce::StringArray() : juce::StringArray (c.finding));
    }

    // A folder that Windows cannot hold is one line, not one for everything in it; deeper parts count too.
    auto zip = ZipFixture::product().addFolder (library).addFolder (library + "Pads?/")
                                    .addText (library + "Pads?/Soft.vtl3", "soft").addText (library + "Pads?/Warm.vtl3", "warm")
                                    .addFolder (library + "Halls/").addFolder (library + "Halls/Old./")
                                    .addText (library + "Halls/Old./Large.vtl3", "large").build();
    // Five entries lie in or under the two bad folders or are those folders, and two lines are
    // expected. "Halls/" itself is fine, so the second line shows that each part of a path is
    // judged, and it quotes the part at fault, "Old.", rather than the whole path.
    EXPECT_EQ (withoutStandInWarnings (findingsOf (zip)), (juce::StringArray {
        "error: " + library + "Pads?/: its name \"Pads?\" holds \"?\", which Windows does not allow in a name" + cannotCreate,
        "error: " + library + "Halls/Old./: its name \"Old.\" ends in a dot" + renamed }));
}

TEST (MakerCheck, APayloadLargerThanTheInstallerCarriesIsRefusedWithOneLine)
{
    TestPrefix prefix;

    // A sparse file stands for the payload: the size is all the tool looks at, before it reads a byte.
    auto huge = prefix.root.getChildFile ("Huge Library.zip");
    {
        // Setting the position beyond the end and writing one byte gives a file of that length
        // without writing what lies before it. The block around it closes the stream, so the size
        // is final when it is read below.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (payload::maxPayloadSize));
        ASSERT_TRUE (out.writeByte (0));
    }
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_EQ (huge.getSize(), payload::maxPayloadSize + 1);

    const auto line = "plugstall_check: " + huge.getFullPathName()
                    + ": the payload is 1,600,000,001 bytes; the installer supports at most 1,600,000,000 bytes"
                      " (the 32-bit program carries it inside its own image, within the 2 GB that 32-bit Windows"
                      " gives it)\n";

    // The limit holds with --allow-broken too. That option lets a faulty payload through, but no
    // option can make room for one that the program cannot carry.
    for (auto* allowBroken : { "", "--allow-broken" })
    {
        SCOPED_TRACE (allowBroken);
        juce::StringArray command { PLUGSTALL_CHECK, allowBroken, huge.getFullPathName() };
        // Drops the empty string of the first pass, which the tool would otherwise receive as an
        // argument of its own.
        command.removeEmptyStrings();

        auto result = runTool (command);
        EXPECT_EQ (result.exitCode, 1u);
        EXPECT_EQ (result.output, line);
    }

    // The limit itself is still accepted; an empty text means that there is nothing to object to.
    EXPECT_EQ (payload::describeOversizedPayload (payload::maxPayloadSize), "");
    // 2,300,000,000 is more than a signed 32-bit number can hold (2,147,483,647), so this also
    // shows that the size is kept and printed in 64 bits.
    EXPECT_EQ (payload::describeOversizedPayload (2300000000),
               "the payload is 2,300,000,000 bytes; the installer supports at most 1,600,000,000 bytes"
               " (the 32-bit program carries it inside its own image, within the 2 GB that 32-bit Windows"
               " gives it)");
}

TEST (MakerCheck, MoreThan65535FilesAreRefusedWithTheReasonWhenPackedAndWhenChecked)
{
    TestPrefix prefix;
    // Safely above 65,535, the largest number that the 16-bit count in a ZIP's end record can
    // hold.
    constexpr int libraryFiles = 70000;

    // Packing: refused before a byte is written.
    auto folder = prefix.root.getChildFile ("Brivance");
    makeSampleProduct (folder);

    // The files are spread over 70 folders of 1000, so that no single one gets very large: number
    // 69999 becomes "69/69999.vtl3". create also makes the folders that are missing on the way.
    for (int i = 0; i < libraryFiles; ++i)
        ASSERT_TRUE (folder.getChildFile ("ContentLibrary/Many/" + juce::String (i / 1000) + "/" + juce::String (i) + ".vtl3").create());

    auto zip = prefix.root.getChildFile ("Brivance.zip");
    // Run through a shell so that 2>&1 can join the error output, where the tool writes its
    // reason, to the output that is read here. The paths are quoted for the shell.
    auto packed = runTool ({ "/bin/sh", "-c", juce::String (PLUGSTALL_PACK).quoted() + " pack " + folder.getFullPathName().quoted()
                                                  + " " + zip.getFullPathName().quoted() + " 2>&1" });
    EXPECT_EQ (packed.exitCode, 1u);
    // Only the first digits are compared. The folders and the sample product's own files count as
    // well, so the full number is a little over 70,000 and depends on the sample.
    EXPECT_TRUE (packed.output.contains ("plugstall_pack: " + folder.getFullPathName() + " holds 70"))
        << packed.output;
    EXPECT_TRUE (packed.output.contains (" files and folders; a payload holds at most 65535, the most entries the installer "
                                         "reads from its ZIP")) << packed.output;
    // A refusal must not leave a file behind that a later build step could take for the payload.
    EXPECT_FALSE (zip.exists());

    // Checking a ZIP made elsewhere, with the Zip64 end records that ZIP tools write for that many entries.
    auto raw = RawZip::product();
    raw.addFolder ("ContentLibrary/");

    // The entries are empty because only their number matters.
    for (int i = 0; i < libraryFiles; ++i)
        raw.add ("ContentLibrary/" + juce::String (i) + ".vtl3", juce::MemoryBlock());

    // The end record cannot express this many entries, so the true count stands in the additional
    // Zip64 records.
    raw.zip64EndRecords = true;
    auto bytes = raw.build();
    // Reads the number that the archive claims to hold, without listing the entries.
    auto declared = payload::countDeclaredEntries (bytes);
    EXPECT_GT (declared, libraryFiles);

    auto zip64 = prefix.root.getChildFile ("Zip64.zip");
    ASSERT_TRUE (zip64.replaceWithData (bytes.getData(), bytes.getSize()));
    auto checked = runTool ({ PLUGSTALL_CHECK, zip64.getFullPathName() });
    EXPECT_EQ (checked.exitCode, 1u);
    // The product adds fewer than 100 entries to the 70,000, so the number is "70,0" and two more
    // digits, padded with a zero where needed: 70,005 would come from a remainder of 5.
    EXPECT_EQ (checked.output, "error: (archive): the ZIP holds 70,0" + juce::String (declared % 100).paddedLeft ('0', 2)
                                   + " entries (counted in Zip64 records) but the installer reads at most 65,535 and knows no "
                                     "Zip64 records, so it takes its directory for damaged, shows \"Damaged installer\" and ends "
                                     "with exit code 4000: a payload holds at most 65,535 files and folders\nplugstall_check: "
                                   + zip64.getFullPathName() + ": 1 error, 0 warnings; the build stops "
                                     "(PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)\n")
        << checked.output.substring (0, 2000);

    // Without Zip64 records the count is the end record's own; no end record at all gives none.
    auto small = ZipFixture::product().build();
    auto archive = payload::openArchive (small.getData(), small.getSize());
    ASSERT_NE (archive, nullptr);
    EXPECT_EQ (payload::countDeclaredEntries (small), (juce::int64) archive->getNumEntries());
    // -1 says that no end record was found, which keeps this apart from an empty archive with a
    // count of 0.
    EXPECT_EQ (payload::countDeclaredEntries (juce::MemoryBlock ("no zip at all", 13)), -1);
}

TEST (MakerCheck, AZip64LocatorThatNamesNoRecordInsideTheFileIsOneWarningAndNeverARead)
{
    // A sound product with real binaries whose Zip64 locator, just before the end record, names an offset
    // of the file's choosing: near the top of the range it must not wrap round into the file or past it.
    auto sound = RawZip::product();
    sound.find ("VST 64bit/Brivance.dll")->content = makePeFile (platform::machine::x64);
    sound.find ("VST3 64bit/Brivance.vst3")->content = makePeFile (platform::machine::x64);
    sound.find (aax + "Contents/x64/Brivance.aaxplugin")->content = makePeFile (platform::machine::x64);
    sound.zip64EndRecords = true;
    // The expected count, taken from the directory of the same archive with a true locator.
    auto entries = (juce::int64) payload::openArchive (sound.build().getData(), sound.build().getSize())->getNumEntries();
    // The end record has 22 bytes and the Zip64 locator in front of it 20, so this is where the
    // locator begins.
    auto locator = (juce::uint64) sound.build().getSize() - 22 - 20;

    struct Case
    {
        const char* description;
        std::optional<juce::uint64> offset; // none: the true one
        // Digits grouped by thousands. Offsets are unsigned, so the largest must appear as
        // 18,446,744,073,709,551,615 and not as -1.
        juce::String shown;                 // as the warning gives it
    };

    // The case below writes its offset with a single comma, the thousands in front and three
    // digits behind, which is right only for numbers under a million and is kept well inside that
    // here.
    ASSERT_LT (locator, 10000u);
    // A Zip64 end record takes at least 56 bytes. Beginning 55 before the locator it would reach
    // one byte into it, which makes this the closest offset that is too late.
    auto intoLocator = locator - 55;
    // The offsets are chosen for the sum with the record's 56 bytes. 0x7fffffffffffffd0 + 56 is
    // 0x8000000000000008, beyond the largest signed number, and 0xffffffffffffffc8 + 56 is exactly
    // 0 in 64 bits. A bounds check that adds first would take both for small numbers. Offset 0
    // lies inside the file, but another kind of record stands there, so the signature has to be
    // compared too.
    const std::vector<Case> cases
    {
        { "the true offset", std::nullopt, {} },
        { "56 below the largest signed offset, which wraps round when 56 is added", 0x7fffffffffffffd0, "9,223,372,036,854,775,760" },
        { "the largest offset", 0xffffffffffffffff, "18,446,744,073,709,551,615" },
        { "an offset that is -56 as a signed number", 0xffffffffffffffc8, "18,446,744,073,709,551,560" },
        { "a record that would run into the locator", intoLocator, juce::String (intoLocator / 1000) + "," + juce::String (intoLocator % 1000).paddedLeft ('0', 3) },
        { "the first byte of the file, a local header", 0, "0" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto zip = sound;
        // Only the stored offset changes; the Zip64 record itself stays in its place. With no
        // value the builder writes the true offset.
        zip.zip64EndRecordOffset = c.offset;
        auto bytes = zip.build();
        auto warning = "warning: (archive): its Zip64 end record locator gives the offset " + c.shown + ", where no Zip64 end "
                       "record lies: the installer reads only the end record and is not hindered, but ZIP tools that read "
                       "Zip64 records take the archive for damaged";

        // The count must come out the same in each case: if the locator leads nowhere, the end
        // record's own number is used.
        EXPECT_EQ (payload::countDeclaredEntries (bytes), entries);
        // A wrong offset gives exactly one warning and the true one gives none. The warning's text
        // is made for the first case as well but not used there.
        EXPECT_EQ (findingsOf (bytes), c.offset.has_value() ? juce::StringArray (warning) : juce::StringArray());
    }

    // The real tool, on the file that made it read far outside the archive: one line, and the build goes on.
    TestPrefix prefix;
    auto crafted = sound;
    crafted.zip64EndRecordOffset = 0x7fffffffffffffd0;
    auto bytes = crafted.build();
    auto file = prefix.root.getChildFile ("Crafted Locator.zip");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    auto result = runTool ({ PLUGSTALL_CHECK, file.getFullPathName() });
    // A warning does not stop the build, since the installer can read this archive.
    EXPECT_EQ (result.exitCode, 0u);
    EXPECT_EQ (result.output, "warning: (archive): its Zip64 end record locator gives the offset 9,223,372,036,854,775,760, where "
                              "no Zip64 end record lies: the installer reads only the end record and is not hindered, but ZIP "
                              "tools that read Zip64 records take the archive for damaged\nplugstall_check: "
                                  + file.getFullPathName() + ": 0 errors, 1 warning; the build goes on\n");
}

TEST (MakerCheck, AProductNameThatWindowsCannotHoldIsOneErrorOnItsEntry)
{
    // The name is part of every installed name; each product below uses it consistently in its entries.
    const juce::String head ("error: metaData/productName.txt: the product name ");
    // The blank or dot named is the last character, but Windows strips the whole run of them, so
    // both are trimmed for the name that results: "Library.X. ." is installed as "Library.X".
    auto stripped = [&] (const juce::String& name, const juce::String& what)
    { return head + "\"" + name + "\" is part of every installed name, and \"Library." + name + "\" ends in a " + what
             + ", which Windows strips: it is installed as \"Library." + name.trimCharactersAtEnd (". ")
             + "\", under another name than the installer gives it"; };
    const juce::String cannotCreate (": Windows cannot create it under that name, so the installer fails there with \"Could not create\"");

    struct Case
    {
        juce::String name;
        juce::StringArray findings;
    };

    // The library folder is where the name stands last, with no extension behind it, so that is
    // where a blank or dot at its end does harm. "CON" is the reverse: "Library.CON" is an
    // ordinary name, but "CON.dll" is a device. The binary inside the AAX bundle carries the name
    // too and is an entry of the archive, so it gets a line of its own when its name cannot be
    // created. A dot in the middle is harmless.
    const std::vector<Case> cases
    {
        { "Brivance.", { stripped ("Brivance.", "dot") } },
        { "Brivance ", { stripped ("Brivance ", "space") } },
        { "Brivance. .", { stripped ("Brivance. .", "dot") } },
        // The error says what the end does; the warning about blanks would say it again.
        { " Brivance ", { stripped (" Brivance ", "space") } },
        { "Bri?vance", { head + "\"Bri?vance\" is part of every installed name, and \"Library.Bri?vance\" holds \"?\", which Windows "
                                "does not allow in a name" + cannotCreate,
                         "error: AAX/Bri?vance.aaxplugin/Contents/x64/Bri?vance.aaxplugin: its name \"Bri?vance.aaxplugin\" holds \"?\", "
                         "which Windows does not allow in a name: Windows cannot create it under that name, so the extraction "
                         "stops there with \"Could not create\" and leaves the package incomplete" } },
        { "CON", { head + "\"CON\" is part of every installed name, and \"CON.dll\" is the device name CON (with any extension), "
                          "which Windows opens instead of a file" + cannotCreate,
                   "error: AAX/CON.aaxplugin/Contents/x64/CON.aaxplugin: its name \"CON.aaxplugin\" is the device name CON (with "
                   "any extension), which Windows opens instead of a file: Windows cannot create it under that name, so the "
                   "extraction stops there with \"Could not create\" and leaves the package incomplete" } },
        { "Bri.vance", {} },
        { " Brivance", { "warning: metaData/productName.txt: the product name \" Brivance\" has blanks at its start or end; the "
                         "installer uses it as stored, so it becomes part of every installed file name (\" Brivance.dll\") and of "
                         "every item name it looks for (\"VST 64bit/ Brivance.dll\")" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name.quoted().toStdString());
        // The fixture uses the name in its entries as well, so none of them is missing and what
        // remains is about the name itself.
        EXPECT_EQ (withoutStandInWarnings (findingsOf (ZipFixture::product (c.name).build())), c.findings);
    }

    // Through the tool, which passed "Brivance." with exit code 0: the build stops.
    TestPrefix prefix;
    auto file = prefix.root.getChildFile ("Brivance..zip");
    auto zip = withRealBinaries (ZipFixture::product ("Brivance."), "Brivance.");
    ASSERT_TRUE (file.replaceWithData (zip.build().getData(), zip.build().getSize()));

    auto result = runTool ({ PLUGSTALL_CHECK, file.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1u);
    // With real binaries the one error is the whole list, so it can be compared word for word with
    // the first case.
    EXPECT_EQ (result.output, cases[0].findings[0] + "\nplugstall_check: " + file.getFullPathName()
                                  + ": 1 error, 0 warnings; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)\n");
}

namespace
{
    /** Every path below the folder, sorted, a file's with its text ("Kits/Snare.wav = first"). */
    juce::StringArray describeTree (const juce::File& folder)
    {
        juce::StringArray lines;

        for (auto& path : listTree (folder))
        {
            auto file = folder.getChildFile (path);
            // Links are asked for first: a link to a file also counts as an existing file and
            // would be listed with the text of its target. What is neither a link nor a file is a
            // folder and is listed by its path alone.
            lines.add (file.isSymbolicLink() ? path + " -> " + file.getNativeLinkedTarget()
                                             : file.existsAsFile() ? path + " = " + file.loadFileAsString() : path);
        }

        return lines;
    }
}

TEST (MakerCheck, EntriesThatDifferOnlyInLetterCaseAreOneOnWindowsAndTheFirstIsInstalled)
{
    // As a library made where letter case counts (a Mac, Linux) arrives. Each payload goes through the check
    // and through the installation of the library row.
    const juce::String library ("ContentLibrary/");
    // Names the later entry as the one at fault and the earlier as the one that is kept. A later
    // entry that is a folder takes its contents with it, which the last words say, so those
    // contents get no lines of their own.
    auto clash = [&] (const juce::String& later, const juce::String& earlier)
    { return "error: " + library + later + ": differs from \"" + library + earlier + "\" only in letter case, which Windows "
             "does not tell apart: the installer installs the first of the two and leaves this one out"
             + (later.endsWithChar ('/') ? ", with everything in it" : ""); };
    // A juce::String made from a plain char pointer expects ASCII. Text beyond that has to be
    // handed over as UTF-8 explicitly.
    auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

    struct Entry
    {
        juce::String name; // below the library; one that ends in "/" is a folder
        juce::String text; // a file's content, or a link's target
        bool isLink = false;
    };

    struct Case
    {
        const char* description;
        std::vector<Entry> entries;
        juce::StringArray findings;
        // What describeTree must find in the installed library: the second proof beside the
        // findings, that the installer really keeps the entry the check says it keeps.
        juce::StringArray installed;
    };

    // Two folders that differ in case are no loss, since their files end up together; only files
    // in them that clash are reported, by their whole path. A folder needs no entry of its own to
    // clash: "Kits/Snare/Soft/" makes "Kits/Snare/", and a later file "Kits/snare" is compared
    // with it. The pairs beyond ASCII are an umlaut and a Cyrillic word, each in both cases, so
    // folding only the letters A to Z would miss them.
    const std::vector<Case> cases
    {
        { "two files", { { "Kits/", {} }, { "Kits/Snare.wav", "first" }, { "Kits/snare.wav", "second" } },
          { clash ("Kits/snare.wav", "Kits/Snare.wav") }, { "Kits", "Kits/Snare.wav = first" } },

        { "beyond ASCII", { { "Kits/", {} }, { utf8 ("Kits/\xc3\x84h.wav"), "first" }, { utf8 ("Kits/\xc3\xa4h.wav"), "second" },
                            { utf8 ("Kits/\xd0\x91\xd0\xb0\xd1\x81.wav"), "first" }, { utf8 ("Kits/\xd0\xb1\xd0\xb0\xd1\x81.wav"), "second" } },
          { clash (utf8 ("Kits/\xc3\xa4h.wav"), utf8 ("Kits/\xc3\x84h.wav")),
            clash (utf8 ("Kits/\xd0\xb1\xd0\xb0\xd1\x81.wav"), utf8 ("Kits/\xd0\x91\xd0\xb0\xd1\x81.wav")) },
          { "Kits", utf8 ("Kits/\xc3\x84h.wav = first"), utf8 ("Kits/\xd0\x91\xd0\xb0\xd1\x81.wav = first") } },

        { "three spellings: each later one against the first",
          { { "Kits/", {} }, { "Kits/Snare.wav", "first" }, { "Kits/snare.wav", "second" }, { "Kits/SNARE.WAV", "third" } },
          { clash ("Kits/snare.wav", "Kits/Snare.wav"), clash ("Kits/SNARE.WAV", "Kits/Snare.wav") }, { "Kits", "Kits/Snare.wav = first" } },

        // Windows merges the two folders; here each keeps its own, which is all the same to the files.
        { "two folders merge", { { "Kits/", {} }, { "kits/", {} }, { "Kits/Kick.wav", "kick" }, { "kits/Hat.wav", "hat" } },
          {}, { "Kits", "Kits/Kick.wav = kick", "kits", "kits/Hat.wav = hat" } },

        { "files in merged folders", { { "Kits/", {} }, { "kits/", {} }, { "Kits/Snare.wav", "first" }, { "kits/SNARE.wav", "second" } },
          { clash ("kits/SNARE.wav", "Kits/Snare.wav") }, { "Kits", "Kits/Snare.wav = first", "kits" } },

        { "a folder where a file stands: left out with what it holds",
          { { "Kits/", {} }, { "Kits/snare", "file" }, { "Kits/Snare/", {} }, { "Kits/Snare/Hit.wav", "hit" }, { "Kits/Snare/Soft/", {} } },
          { clash ("Kits/Snare/", "Kits/snare") }, { "Kits", "Kits/snare = file" } },

        { "a file where a folder stands", { { "Kits/", {} }, { "Kits/Snare/", {} }, { "Kits/Snare/Hit.wav", "hit" }, { "Kits/SNARE", "file" } },
          { clash ("Kits/SNARE", "Kits/Snare/") }, { "Kits", "Kits/Snare", "Kits/Snare/Hit.wav = hit" } },

        { "a file where a deeper folder entry made a folder",
          { { "Kits/Snare/Soft/", {} }, { "Kits/Snare/Soft/Hit.wav", "hit" }, { "Kits/snare", "file" } },
          { clash ("Kits/snare", "Kits/Snare/") }, { "Kits", "Kits/Snare", "Kits/Snare/Soft", "Kits/Snare/Soft/Hit.wav = hit" } },

        { "a link where a folder stands", { { "Kits/", {} }, { "Kits/Latest/", {} }, { "Kits/Latest/Kick.wav", "kick" }, { "Kits/latest", "Latest", true } },
          { clash ("Kits/latest", "Kits/Latest/") }, { "Kits", "Kits/Latest", "Kits/Latest/Kick.wav = kick" } },

        // Windows neither folds "ß" into "SS" nor composes a decomposed letter ("A" and a combining diaeresis).
        { "names that only look alike", { { "Kits/", {} }, { utf8 ("Kits/Stra\xc3\x9f" "e.wav"), "sharp s" }, { "Kits/STRASSE.wav", "double s" },
                                         { utf8 ("Kits/\xc3\x84.wav"), "composed" }, { utf8 ("Kits/A\xcc\x88.wav"), "decomposed" } },
          {}, { "Kits", utf8 ("Kits/A\xcc\x88.wav = decomposed"), "Kits/STRASSE.wav = double s", utf8 ("Kits/Stra\xc3\x9f" "e.wav = sharp s"),
                utf8 ("Kits/\xc3\x84.wav = composed") } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto fixture = ZipFixture::product().addFolder (library);
        juce::StringArray links;

        // Entries are added in the order of the table, which decides the outcome: the first of two
        // spellings is the one that is installed. For a link, the text is its target.
        for (auto& entry : c.entries)
        {
            if (entry.isLink)
                addLink (fixture, links, library + entry.name, entry.text);
            else if (entry.name.endsWithChar ('/'))
                fixture.addFolder (library + entry.name);
            else
                fixture.addText (library + entry.name, entry.text);
        }

        // The check first, on the same fixture and links that the wizard gets next.
        EXPECT_EQ (withoutStandInWarnings (findingsOf (markAsLinks (fixture.build(), links))), c.findings);

        Wizard wizard (fixture, links);
        auto folder = wizard.prefix.programData().getChildFile ("Vantrel/Brivance");
        // Picks the library's row and gives it the folder below which the library will be made.
        auto& row = wizard.only ("ContentLibrary", folder);
        ModalBoxDriver boxes;

        // The installation succeeds and shows no message even when entries are left out. The user
        // would not learn of the loss, so the check's finding has to report it at build time.
        EXPECT_TRUE (row.install());
        EXPECT_TRUE (boxes.getSeen().isEmpty());
        auto installed = describeTree (folder.getChildFile ("Library.Brivance"));
        EXPECT_EQ (installed, c.installed);
    }

    // Through the tool: the build stops, and the line names both.
    TestPrefix prefix;
    auto file = prefix.root.getChildFile ("Snares.zip");
    auto zip = withRealBinaries (ZipFixture::product()).addFolder (library).addFolder (library + "Kits/")
                                                       .addText (library + "Kits/Snare.wav", "first")
                                                       .addText (library + "Kits/snare.wav", "second").build();
    ASSERT_TRUE (file.replaceWithData (zip.getData(), zip.getSize()));

    auto result = runTool ({ PLUGSTALL_CHECK, file.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1u);
    EXPECT_EQ (result.output, clash ("Kits/snare.wav", "Kits/Snare.wav") + "\nplugstall_check: " + file.getFullPathName()
                                  + ": 1 error, 0 warnings; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)\n");
}

TEST (MakerCheck, ABinaryWhoseStoredSizeRunsPastTheFileIsReadToItsEndAndNoFurther)
{
    // The last entry before the directory: a DOS header that points at a PE header 32 KB on, with a stored
    // size that runs past the end of the file. The check's reader once waited there for ever.
    auto zip = RawZip::product();
    auto binary = aax + "Contents/x64/Brivance.aaxplugin";
    // Starts from a valid binary and keeps its first 64 bytes, the DOS header. The field at 0x3c
    // of that header says where the PE header begins; the bytes 00 80, lowest first, make it
    // 0x8000, which is 32,768 and far beyond the 64 bytes of data.
    auto pe = makePeFile (platform::machine::x64);
    pe.setSize (64);
    pe[0x3c] = 0;
    pe[0x3d] = (char) 0x80;
    zip.find (binary)->content = pe;
    // The central directory now promises almost 2 GB of data. A reader that trusts it believes the
    // PE header is still to come and goes on past the real end of the file.
    zip.find (binary)->centralCompressedSize = 0x7fffffff;

    TestPrefix prefix;
    auto file = prefix.root.getChildFile ("Past The End.zip");
    auto bytes = zip.build();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // Bounded from outside: a reader that never ends would keep the test's own read of its output waiting.
    auto result = runTool ({ "timeout", "60", PLUGSTALL_CHECK, file.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1u) << "124: still reading after 60 s";
    EXPECT_EQ (withoutStandInWarnings (result.output),
               "error: " + binary + ": its data goes on past its stored size: the installer takes itself for damaged, shows "
               "\"Damaged installer\" and ends with exit code 4000 before it changes anything\nplugstall_check: "
                   + file.getFullPathName() + ": 1 error, 3 warnings; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds "
                                              "it regardless)\n");
}
