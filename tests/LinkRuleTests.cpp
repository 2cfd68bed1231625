// What counts as a link on the user's disk: on Windows only symbolic links and junctions, whatever else is a
// reparse point there; on Linux a symbolic link.
#include "platform/Platform.h"
#include "support/ReparseTags.h"
#include "support/TestPrefix.h"

#include <gtest/gtest.h>

// The whole tag has to be compared, not its leading bits: the WSL link 0xA000001D starts like the
// two real links, yet must not count as one.
TEST (LinkRule, OnlySymbolicLinksAndJunctionsAreLinks)
{
    struct Case { juce::uint32 tag; const char* what; bool isLink; };

    // The tags of winnt.h that a user's disk carries.
    for (auto c : { Case { 0xA000000C, "symbolic link", true },
                    Case { 0xA0000003, "junction (mount point)", true },
                    Case { 0, "no reparse point", false },
                    Case { 0x9000001A, "cloud file (CLOUD)", false },
                    Case { 0x9000101A, "cloud file (CLOUD_1)", false },
                    Case { 0x9000601A, "OneDrive placeholder (CLOUD_6)", false },
                    Case { 0x9000F01A, "cloud file (CLOUD_F)", false },
                    Case { 0x80000013, "deduplicated file (DEDUP)", false },
                    Case { 0x8000001B, "app execution alias (APPEXECLINK)", false },
                    Case { 0x80000017, "compressed system file (WOF)", false },
                    Case { 0x9000001C, "projected file system (PROJFS)", false },
                    Case { 0xA000001D, "WSL symbolic link (LX_SYMLINK)", false },
                    Case { 0x80000023, "Unix socket (AF_UNIX)", false },
                    Case { 0xC0000004, "hierarchical storage (HSM)", false } })
    {
        EXPECT_EQ (platform::isLinkReparseTag (c.tag), c.isLink) << c.what;
    }
}

// The entry itself is judged, not what it points to. A dangling link is therefore still a link,
// which a test through its missing target would get wrong, while a name with no entry at all is
// not one.
TEST (LinkRule, OnLinuxASymbolicLinkIsALinkAndNothingElseIs)
{
    TestPrefix prefix;
    auto folder = prefix.driveC.getChildFile ("Entries");
    auto file = folder.getChildFile ("File.dll");
    auto subfolder = folder.getChildFile ("Folder");
    // Creating the subfolder also creates its parent, which the file and the links below need.
    ASSERT_TRUE (subfolder.createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText ("data"));
    // In JUCE the object is the target and the argument is the link to create.
    ASSERT_TRUE (file.createSymbolicLink (folder.getChildFile ("LinkToFile"), true));
    ASSERT_TRUE (subfolder.createSymbolicLink (folder.getChildFile ("LinkToFolder"), true));
    ASSERT_TRUE (folder.getChildFile ("Nowhere").createSymbolicLink (folder.getChildFile ("Dangling"), true));

    struct Case { const char* name; bool isLink; };

    for (auto c : { Case { "File.dll", false }, Case { "Folder", false }, Case { "Missing", false },
                    Case { "LinkToFile", true }, Case { "LinkToFolder", true }, Case { "Dangling", true } })
        EXPECT_EQ (platform::isLink (folder.getChildFile (c.name)), c.isLink) << c.name;
}

// A removal deletes links as links and enters every folder that is not one: a cloud-synced folder holds the
// user's real files, which go with it.
TEST (LinkRule, DeletingATreeEntersEveryFolderButLinks)
{
    TestPrefix prefix;
    // The tags let plain symbolic links pass for other kinds of reparse point.
    ReparseTags tags;
    auto user = prefix.driveC.getChildFile ("users/Me/Presets");
    auto synced = prefix.driveC.getChildFile ("users/Me/OneDrive/Samples");
    auto tree = prefix.driveC.getChildFile ("Tree");

    // The files come first because writing them creates the folders that the links point to and
    // "Sub", which holds one of the links.
    for (auto file : { user.getChildFile ("Mine.vtl3"), synced.getChildFile ("Take.wav"), tree.getChildFile ("Sub/Own.vtl3") })
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("data"));
    }

    // This link gets no tag and stands for an ordinary symbolic link. Together with "Junction" it
    // gives two ways to the user's presets, and following either would delete them.
    ASSERT_TRUE (user.createSymbolicLink (tree.getChildFile ("Sub/Link"), true));
    ASSERT_TRUE (user.createSymbolicLink (tree.getChildFile ("Junction"), true));
    ASSERT_TRUE (synced.createSymbolicLink (tree.getChildFile ("Synced"), true));
    tags.set (tree.getChildFile ("Junction"), ReparseTags::junction);
    // On disk "Synced" is a symbolic link, but its tag says cloud folder, so the deletion has to
    // enter it like a real one.
    tags.set (tree.getChildFile ("Synced"), ReparseTags::cloudFiles);

    EXPECT_TRUE (platform::deleteRecursively (tree));

    EXPECT_FALSE (tree.exists());
    EXPECT_TRUE (user.getChildFile ("Mine.vtl3").existsAsFile()) << "behind a link and a junction";
    // The file lies outside the tree, so its disappearance proves that the deletion went in
    // through "Synced" rather than just removing that entry.
    EXPECT_FALSE (synced.getChildFile ("Take.wav").exists()) << "inside the synced folder";
}
