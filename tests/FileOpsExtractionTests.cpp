// Writing the entries below a package prefix into a folder, and never outside it.
#include "FileOpsTestSupport.h"

#include "fileops/FileOpsCommon.h"
#include "support/ReparseTags.h"

using namespace fileopstest;

namespace
{
    // The slash belongs to the prefix. An entry named exactly like it has no name left once the
    // prefix is taken off.
    const juce::String pkg ("Pkg/");

    /** A wizard whose payload also holds the given package entries, and the folder to extract into. */
    struct Extraction
    {
        using AddEntries = std::function<void (ZipFixture&, juce::StringArray& links)>;

        // links is declared before the wizard, so it already exists when withEntries fills it
        // during the wizard's construction.
        explicit Extraction (const AddEntries& addEntries)
            : wizard (withEntries (addEntries, links), links)
        {
            target.createDirectory();
        }

        // Static because it runs while the members are still being built. The package entries are
        // added to those of the sample product, so each extraction also has to pass over entries
        // that are not below the prefix.
        static ZipFixture withEntries (const AddEntries& addEntries, juce::StringArray& linkNames)
        {
            auto fixture = ZipFixture::product();
            addEntries (fixture, linkNames);
            return fixture;
        }

        // An empty text means success; otherwise it is the message that names what stopped the
        // extraction.
        juce::String extract() { return wizard.mcc.extractArchiveFolder (pkg, target); }

        // In the zip a link is an ordinary entry whose content is the link's text. Being named in
        // this list is what makes it a link.
        juce::StringArray links;
        Wizard wizard;
        // Has to stay below the wizard, whose prefix it uses for its first value.
        juce::File target { wizard.prefix.driveC.getChildFile ("Plugins/Brivance.pkg") };
    };

    /** Everything in the test's prefix apart from the package folder. */
    juce::StringArray outsideOf (Extraction& extraction)
    {
        auto& root = extraction.wizard.prefix.root;
        auto packagePath = extraction.target.getRelativePathFrom (root);
        juce::StringArray paths;

        // The paths are relative to the prefix's root. Comparing two such lists shows files and
        // folders that appeared or vanished, not changed contents.
        for (auto& path : listTree (root))
            if (! path.startsWith (packagePath))
                paths.add (path);

        return paths;
    }

    juce::String linkOf (const juce::File& file)
    {
        // Gives the text stored in the link without following it, so the tests can tell a full
        // path from a relative one.
        return file.getNativeLinkedTarget();
    }
}

TEST (Extraction, WritesFoldersFilesAndLinksAndSkipsTheEntryNamedLikeThePrefix)
{
    Extraction extraction ([] (ZipFixture& zip, juce::StringArray& links)
    {
        // The entries show how names are read. "Pkg/" leaves no name and is skipped, a backslash
        // separates folders as a slash does, and "Pkg//Leading.txt" loses its extra slash.
        // "Contents/x64/../Up.txt" becomes Contents/Up.txt: a step up is allowed as long as it
        // ends inside the package folder.
        zip.addText ("Pkg/", "the prefix itself")
           .addFolder ("Pkg/Contents\\")
           .addFolder ("Pkg/Contents/x64/")
           .addText ("Pkg/Contents/x64/Plugin.bin", "binary")
           .addText ("Pkg/Contents\\Info.txt", "info", 0)
           .addText ("Pkg/Contents/Empty.txt", "")
           .addText ("Pkg//Leading.txt", "leading slash")
           .addText ("Pkg/Contents/x64/../Up.txt", "stays inside");
        // The link must come before Through.txt, which is written through it: Current leads to
        // Contents/x64, so the file ends up as Contents/x64/Through.txt. Writing through a link is
        // allowed when it leads to a place inside.
        addLink (zip, links, "Pkg/Current", "Contents/x64")
           .addText ("Pkg/Current/Through.txt", "through an inside link")
           .addText ("Other/Outside.txt", "not below the prefix");
    });

    // No box is expected; the driver is here to show at the end that none came up.
    ModalBoxDriver boxes;
    EXPECT_EQ (extraction.extract(), "");

    auto& t = extraction.target;
    // Current is listed as a single name with nothing below it, because the listing does not go
    // into links. Outside.txt does not begin with the prefix and is absent.
    EXPECT_EQ (listTree (t), (juce::StringArray { "Contents", "Contents/Empty.txt", "Contents/Info.txt", "Contents/Up.txt",
                                                  "Contents/x64", "Contents/x64/Plugin.bin", "Contents/x64/Through.txt",
                                                  "Current", "Leading.txt" }));
    EXPECT_EQ (t.getChildFile ("Contents/x64/Plugin.bin").loadFileAsString(), "binary");
    EXPECT_EQ (t.getChildFile ("Contents/Info.txt").loadFileAsString(), "info");
    EXPECT_EQ (t.getChildFile ("Contents/Empty.txt").getSize(), 0);
    EXPECT_EQ (t.getChildFile ("Contents/Up.txt").loadFileAsString(), "stays inside");
    EXPECT_EQ (t.getChildFile ("Leading.txt").loadFileAsString(), "leading slash");

    // A link points to the full path its text names from its own folder.
    EXPECT_TRUE (t.getChildFile ("Current").isSymbolicLink());
    EXPECT_EQ (linkOf (t.getChildFile ("Current")), t.getChildFile ("Contents/x64").getFullPathName());
    EXPECT_TRUE (boxes.getSeen().isEmpty());
}

TEST (Extraction, AFileListedBeforeItsFolderStopsTheExtraction)
{
    Extraction extraction ([] (ZipFixture& zip, juce::StringArray&)
    {
        zip.addText ("Pkg/First.txt", "first")
           .addText ("Pkg/Contents/Early.txt", "early")
           .addFolder ("Pkg/Contents/")
           .addText ("Pkg/Contents/Late.txt", "late");
    });

    // The extraction does not create missing parent folders by itself, so a folder's entry has to
    // come before the files in it. The first file without a folder ends the run.
    EXPECT_EQ (extraction.extract(), "Could not create:\n" + extraction.target.getChildFile ("Contents/Early.txt").getFullPathName());
    // What was written before the failure stays, and nothing listed after it is made, not even the
    // folder.
    EXPECT_EQ (listTree (extraction.target), juce::StringArray ("First.txt"));
}

TEST (Extraction, AnEntryThatCannotBeOpenedIsAnInternalErrorAndTheNextOnesAreStillWritten)
{
    Extraction extraction ([] (ZipFixture& zip, juce::StringArray&)
    {
        zip.addText ("Pkg/Before.txt", "before")
           .addText ("Pkg/Broken.txt", "broken")
           .addText ("Pkg/After.txt", "after");
    });

    // The hook is set for the whole program, not for one extraction, so it is taken back directly
    // after the call; otherwise it would reach later tests.
    fileops::setEntryOpenFailureForTests ([] (const juce::String& name) { return name == "Pkg/Broken.txt"; });

    ModalBoxDriver boxes;
    boxes.expect ("Internal Error", "OK");
    auto result = extraction.extract();
    fileops::setEntryOpenFailureForTests (nullptr);

    // Unlike the other failures this one is reported in a box, and the returned text stays empty
    // as after a success.
    EXPECT_EQ (result, "");
    boxes.verifyAllAnswered();
    EXPECT_EQ (boxes.messagesOf ("Internal Error"), juce::StringArray ("Please contact support: Error Number: 553565732"));
    // The broken entry leaves no file behind, not even an empty one.
    EXPECT_EQ (listTree (extraction.target), (juce::StringArray { "After.txt", "Before.txt" }));
}

TEST (Extraction, ALinkOverAnExistingFileFailsAndAnExistingLinkIsReplaced)
{
    Extraction extraction ([] (ZipFixture& zip, juce::StringArray& links)
    {
        // The order counts: the link that can be replaced comes first, the one that must fail
        // second, and the file after them shows that the failure ends the run.
        addLink (zip, links, "Pkg/Old", "Contents");
        addLink (zip, links, "Pkg/Plain", "Contents");
        zip.addText ("Pkg/After.txt", "never written");
    });

    auto& t = extraction.target;
    t.getChildFile ("Contents").createDirectory();
    // Elsewhere does not exist, so the old link leads nowhere. It must still be recognised as a
    // link and replaced.
    juce::File::createSymbolicLink (t.getChildFile ("Old"), t.getChildFile ("Elsewhere").getFullPathName(), false);
    writeFile (t.getChildFile ("Plain"), "a real file");

    EXPECT_EQ (extraction.extract(), "Failed to create symbolic link: " + t.getChildFile ("Plain").getFullPathName());

    // The link replaced before the failure keeps its new target; the failure undoes nothing.
    EXPECT_EQ (linkOf (t.getChildFile ("Old")), t.getChildFile ("Contents").getFullPathName());
    EXPECT_FALSE (t.getChildFile ("Plain").isSymbolicLink());
    EXPECT_EQ (t.getChildFile ("Plain").loadFileAsString(), "a real file");
    EXPECT_FALSE (t.getChildFile ("After.txt").exists());
}

// A library that stands in a cloud-synced folder holds folders and files that Windows makes reparse points.
// They are what they look like: the extraction writes into such a folder and keeps such a file where a link
// entry would go. Only a junction is taken as the link it is, and one leading out is refused.
TEST (Extraction, ReparsePointsThatAreNoLinksAreTheFoldersAndFilesTheyLookLike)
{
    struct Case { juce::uint32 tag; const char* result; };

    // With the cloud tag Halls is a folder, so Default.vtl3 is written into it and the run stops
    // only at the link entry, which meets an existing file. With the junction tag the run already
    // stops at the entry for Halls.
    for (auto c : { Case { ReparseTags::cloudFiles, "Failed to create symbolic link: " },
                    Case { ReparseTags::junction, "Refused to write outside the package folder: Pkg/Halls/" } })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.tag));
        Extraction extraction ([] (ZipFixture& zip, juce::StringArray& links)
        {
            zip.addFolder ("Pkg/Halls/").addText ("Pkg/Halls/Default.vtl3", "new");
            addLink (zip, links, "Pkg/Current.vtl3", "Halls/Default.vtl3");
        });

        ReparseTags tags;
        auto& t = extraction.target;
        auto synced = extraction.wizard.prefix.driveC.getChildFile ("users/Me/OneDrive/Halls");
        writeFile (synced.getChildFile ("Mine.vtl3"), "mine");
        // Both are real symbolic links on disk. The tags set below decide what the extraction
        // takes them for.
        ASSERT_TRUE (synced.createSymbolicLink (t.getChildFile ("Halls"), true));
        ASSERT_TRUE (synced.getChildFile ("Mine.vtl3").createSymbolicLink (t.getChildFile ("Current.vtl3"), true));
        tags.set (t.getChildFile ("Halls"), c.tag);
        // A junction can only stand for a folder, so in that case the file is tagged as a symbolic
        // link. The extraction stops before it gets there.
        tags.set (t.getChildFile ("Current.vtl3"), c.tag == ReparseTags::junction ? ReparseTags::symbolicLink
                                                                                   : ReparseTags::cloudFiles);

        auto result = extraction.extract();
        // Only the beginning is compared, because the first message goes on with the full path of
        // the link.
        EXPECT_TRUE (result.startsWith (c.result)) << result;
        // The new file reaches the synced folder only where Halls counts as a folder.
        EXPECT_EQ (synced.getChildFile ("Default.vtl3").existsAsFile(), c.tag != ReparseTags::junction);
        EXPECT_EQ (synced.getChildFile ("Mine.vtl3").loadFileAsString(), "mine");
        EXPECT_TRUE (t.getChildFile ("Current.vtl3").exists());
    }
}

TEST (Extraction, EntriesThatWouldReachOutsideThePackageFolderAreRefused)
{
    struct Case
    {
        juce::String description;
        std::function<void (ZipFixture&, juce::StringArray&)> entries;
        // Left empty where the name depends on the machine's temp folder; then only the beginning
        // of the message is compared.
        juce::String refusedEntry;
        // Name of a link that is put into the package folder before the extraction and leads out
        // of it. Most cases need none.
        juce::String existingLinkToOutside = {};
    };

    // The text of a path is not enough to judge it. "Self/../Evil.txt" looks as if it ended
    // inside, but Self leads to the package folder itself, so the step up from there lands beside
    // it. For the same reason a link at Self/Up with the text "../Evil" points outside. In the
    // loop A leads to B and B to A, so there is no real place to judge, and the file below it is
    // refused. A link's own target counts as well, even if nothing is written through it.
    const std::vector<Case> cases
    {
        { "climbs with ..", [] (ZipFixture& z, juce::StringArray&) { z.addText ("Pkg/../Evil.txt", "x"); }, "Pkg/../Evil.txt" },
        { "climbs from a sub-folder", [] (ZipFixture& z, juce::StringArray&) { z.addFolder ("Pkg/a/").addText ("Pkg/a/../../Evil.txt", "x"); }, "Pkg/a/../../Evil.txt" },
        { "climbs with backslashes", [] (ZipFixture& z, juce::StringArray&) { z.addText ("Pkg/..\\..\\Evil.txt", "x"); }, "Pkg/..\\..\\Evil.txt" },
        { "folder that climbs", [] (ZipFixture& z, juce::StringArray&) { z.addFolder ("Pkg/../EvilFolder/"); }, "Pkg/../EvilFolder/" },
        { "absolute after the prefix", [] (ZipFixture& z, juce::StringArray&) { z.addText ("Pkg//" + juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plugstall-evil.txt").getFullPathName(), "x"); }, {} },
        { "drive letter", [] (ZipFixture& z, juce::StringArray&) { z.addText ("Pkg/C:/Windows/Evil.dll", "x"); }, "Pkg/C:/Windows/Evil.dll" },
        { "drive-relative", [] (ZipFixture& z, juce::StringArray&) { z.addText ("Pkg/C:Evil.dll", "x"); }, "Pkg/C:Evil.dll" },
        { "home folder", [] (ZipFixture& z, juce::StringArray&) { z.addText ("Pkg/~/Evil.txt", "x"); }, "Pkg/~/Evil.txt" },
        { "link that climbs", [] (ZipFixture& z, juce::StringArray& l) { addLink (z, l, "Pkg/Up", "../../.."); }, "Pkg/Up" },
        { "link to a full path outside", [] (ZipFixture& z, juce::StringArray& l) { addLink (z, l, "Pkg/Etc", "/etc"); }, "Pkg/Etc" },
        { "link to a drive", [] (ZipFixture& z, juce::StringArray& l) { addLink (z, l, "Pkg/Win", "C:\\Windows"); }, "Pkg/Win" },
        { "file through a link to the package folder",
          [] (ZipFixture& z, juce::StringArray& l) { addLink (z, l, "Pkg/Self", ".").addText ("Pkg/Self/../Evil.txt", "x"); }, "Pkg/Self/../Evil.txt" },
        { "link through a link to the package folder",
          [] (ZipFixture& z, juce::StringArray& l) { addLink (z, l, "Pkg/Self", "."); addLink (z, l, "Pkg/Self/Up", "../Evil"); }, "Pkg/Self/Up" },
        { "file through a link that was there before", [] (ZipFixture& z, juce::StringArray&) { z.addText ("Pkg/Halls/Evil.txt", "x"); },
          "Pkg/Halls/Evil.txt", "Halls" },
        { "link through a link that was there before", [] (ZipFixture& z, juce::StringArray& l) { addLink (z, l, "Pkg/Halls/Evil.txt", "."); },
          "Pkg/Halls/Evil.txt", "Halls" },
        { "folder through a link that was there before", [] (ZipFixture& z, juce::StringArray&) { z.addFolder ("Pkg/Halls/Evil/"); },
          "Pkg/Halls/Evil/", "Halls" },
        { "link loop", [] (ZipFixture& z, juce::StringArray& l) { addLink (z, l, "Pkg/A", "B"); addLink (z, l, "Pkg/B", "A").addText ("Pkg/A/Evil.txt", "x"); }, "Pkg/A/Evil.txt" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Each case stands between two harmless files: the first shows that the extraction got as
        // far as the refused entry, the second that it went no further.
        Extraction extraction ([&] (ZipFixture& zip, juce::StringArray& links)
        {
            zip.addText ("Pkg/Before.txt", "before");
            c.entries (zip, links);
            zip.addText ("Pkg/After.txt", "after");
        });

        auto& prefix = extraction.wizard.prefix;
        // Made before the list of outside paths is taken, so that the folder itself is not counted
        // as something the extraction left.
        auto outside = prefix.root.getChildFile ("outside");
        outside.createDirectory();

        // A link left in the folder by someone else, as a library folder keeps foreign files.
        if (c.existingLinkToOutside.isNotEmpty())
            juce::File::createSymbolicLink (extraction.target.getChildFile (c.existingLinkToOutside), outside.getFullPathName(), false);

        // Taken after all preparations, so any difference found later comes from the extraction
        // alone.
        auto outsideBefore = outsideOf (extraction);

        ModalBoxDriver boxes;
        auto result = extraction.extract();

        EXPECT_TRUE (result.startsWith ("Refused to write outside the package folder: ")) << result;

        if (c.refusedEntry.isNotEmpty())
        {
            EXPECT_EQ (result, "Refused to write outside the package folder: " + c.refusedEntry);
        }

        // Only what came before the refused entry is there, and nothing appeared anywhere else.
        auto inside = listTree (extraction.target);
        EXPECT_TRUE (inside.contains ("Before.txt"));
        EXPECT_FALSE (inside.contains ("After.txt"));
        // A refused name is not bent into one that fits: Evil.txt must not turn up inside the
        // folder either.
        EXPECT_FALSE (inside.contains ("Evil.txt"));

        EXPECT_EQ (outsideOf (extraction), outsideBefore);
        // A leading "~" can be read as the user's home folder, so that folder is asked for by
        // name.
        EXPECT_FALSE (prefix.home.getChildFile ("Evil.txt").exists());
        EXPECT_TRUE (listTree (outside).isEmpty());
        // The outside list covers the prefix only, so the target of the full-path case has to be
        // looked up separately.
        EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plugstall-evil.txt").exists());
        EXPECT_TRUE (boxes.getSeen().isEmpty());
    }
}

// Read as a path, an empty text names the link's own folder: the link would be a loop.
TEST (Extraction, AColonAnywhereInANameIsRefusedBeforeAnythingOfItIsWritten)
{
    // On Windows a name such as "Lead:Saw.vtl3" writes into a data stream of a file "Lead", which no host
    // reads; a colon in any part of a name is refused as ".." is, whatever the system the check runs on.
    struct Case
    {
        const char* description;
        std::function<void (ZipFixture&)> entries;
        juce::String refusedEntry;
        // The exact contents of the package folder after the refusal. A folder whose entry came
        // before the refused one stays.
        juce::StringArray written;
        // A link needs its name in the list of links as well, which the entries function of this
        // struct is not given.
        bool isLink = false;
    };

    // The position of the colon does not matter: in the middle, before a blank, at the end, in a
    // folder's name or in a link's. For "Pads:Soft" the folder entry is already refused, so the
    // file in it is not reached. The link's text names Before.txt, a target inside, so only its
    // own name can be the reason for the refusal.
    const std::vector<Case> cases
    {
        { "a file", [] (ZipFixture& z) { z.addText ("Pkg/Lead:Saw.vtl3", "x"); }, "Pkg/Lead:Saw.vtl3", { "Before.txt" } },
        { "a file with a blank after the colon", [] (ZipFixture& z) { z.addText ("Pkg/Lead: Saw.vtl3", "x"); }, "Pkg/Lead: Saw.vtl3",
          { "Before.txt" } },
        { "a name that ends in it", [] (ZipFixture& z) { z.addText ("Pkg/Lead:", "x"); }, "Pkg/Lead:", { "Before.txt" } },
        { "a file in a folder", [] (ZipFixture& z) { z.addFolder ("Pkg/Halls/").addText ("Pkg/Halls/Large:Hall.vtl3", "x"); },
          "Pkg/Halls/Large:Hall.vtl3", { "Before.txt", "Halls" } },
        { "a folder", [] (ZipFixture& z) { z.addFolder ("Pkg/Pads:Soft/").addText ("Pkg/Pads:Soft/Warm.vtl3", "x"); }, "Pkg/Pads:Soft/",
          { "Before.txt" } },
        { "a link", [] (ZipFixture& z) { z.addText ("Pkg/Current:Hall", "Before.txt"); }, "Pkg/Current:Hall", { "Before.txt" }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Extraction extraction ([&] (ZipFixture& zip, juce::StringArray& links)
        {
            zip.addText ("Pkg/Before.txt", "before");
            c.entries (zip);

            if (c.isLink)
                links.add (c.refusedEntry);

            zip.addText ("Pkg/After.txt", "after");
        });

        ModalBoxDriver boxes;
        EXPECT_EQ (extraction.extract(), "Refused to write outside the package folder: " + c.refusedEntry);
        // The list has to match exactly, which also rules out a file "Lead" cut off at the colon.
        EXPECT_EQ (listTree (extraction.target), c.written);
        EXPECT_TRUE (boxes.getSeen().isEmpty());
    }
}

TEST (Extraction, ALinkWhoseTextIsEmptyOrNotUtf8MakesNoLinkAndStops)
{
    // The second text is 9 bytes long: the 8 letters of "Contents" and 0xE9, which begins a longer
    // UTF-8 sequence that does not follow. The folder Contents exists, so dropping the bad byte
    // would produce a working link and fail the test.
    for (auto text : { juce::MemoryBlock(), juce::MemoryBlock ("Contents\xe9", 9) })
    {
        SCOPED_TRACE (text.isEmpty() ? "empty" : "not UTF-8");
        Extraction extraction ([&] (ZipFixture& zip, juce::StringArray& links)
        {
            zip.addFolder ("Pkg/Contents/");
            // The link is put together by hand because its text is given as raw bytes.
            links.add ("Pkg/Loop");
            zip.addFile ("Pkg/Loop", text, 0).addText ("Pkg/After.txt", "never written");
        });

        auto& t = extraction.target;
        EXPECT_EQ (extraction.extract(), "Failed to create symbolic link: " + t.getChildFile ("Loop").getFullPathName());
        // Both questions are needed: exists() follows a link, so for a looping or broken one it
        // would say that nothing is there.
        EXPECT_FALSE (t.getChildFile ("Loop").isSymbolicLink());
        EXPECT_FALSE (t.getChildFile ("Loop").exists());
        EXPECT_FALSE (t.getChildFile ("After.txt").exists());
    }
}

// Entries are found by name: of two with one name the first is written, and counted, once.
TEST (Extraction, OfTwoEntriesWithOneNameTheFirstIsWrittenAndCountedOnce)
{
    Extraction extraction ([] (ZipFixture& zip, juce::StringArray&)
    {
        // The contents differ in length, so both the file and the size show which entry was used.
        zip.addText ("Pkg/Twice.txt", "first copy").addText ("Pkg/Twice.txt", "the second, longer copy");
    });

    EXPECT_EQ (extraction.extract(), "");
    EXPECT_EQ (extraction.target.getChildFile ("Twice.txt").loadFileAsString(), "first copy");
    // The first text has 10 characters and the second 23. The right answer is 10; adding both
    // entries would give 33, and counting the first one twice would give 20.
    EXPECT_EQ (extraction.wizard.mcc.getArchiveFolderSize ("Pkg/"), juce::String ("first copy").length());
}
