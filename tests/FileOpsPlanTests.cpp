// What an installation would create and replace, and the disk space it needs per volume.
#include "FileOpsTestSupport.h"

#include "platform/Platform.h"
#include "support/ReparseTags.h"

using namespace fileopstest;

namespace
{
    // High enough that the 10485760 bytes a plan holds back never bring it down to zero: the tests
    // then expect 989514240 available bytes.
    constexpr juce::int64 plentyFree = 1000000000;

    /** The free-space figure of every volume, for as long as it lives; counts the measurements. */
    struct FreeSpace
    {
        // The override captures this object's address, so the instance has to stay where it was
        // built and outlive any plan made under it. A test declares it before calling planOf,
        // because the plan asks for free space while it is being built.
        explicit FreeSpace (juce::int64 bytes)
        {
            platform::setFreeSpaceOverrideForTests ([this, bytes] (const juce::File&)
            {
                ++measurements;
                return bytes;
            });
        }

        // Clears the override, so that no later test calls into a counter that no longer exists.
        ~FreeSpace() { platform::setFreeSpaceOverrideForTests (nullptr); }

        // Goes up by one per query, whatever file is asked about, which lets a test tell one
        // measurement per volume from one per row.
        int measurements = 0;
    };

    // Each installer appends to the same plan, so the lists come out in the order of the
    // installers and rows on one volume add up in a shared table entry. With computeSizes false
    // the volumes are still entered, but neither sized nor measured.
    InstallPlan planOf (Wizard& wizard, bool computeSizes)
    {
        InstallPlan plan;

        for (auto* installer : wizard.mcc.installers)
            installer->addToPlan (plan.directoriesToCreate, plan.filesToCreate, plan.filesToReplace, computeSizes,
                                  plan.volumes);

        return plan;
    }

    // Keeps the table's own iteration order, so comparing the result also checks the order of the
    // volumes and that there is no surplus entry.
    juce::StringArray keysOf (const VolumeTable& volumes)
    {
        juce::StringArray keys;

        for (auto& [key, space] : volumes)
            keys.add (key);

        return keys;
    }

    juce::String pathOf (const juce::File& f) { return f.getFullPathName(); }

    // The entries of ZipFixture::product(), as read to their end.
    const juce::int64 vst2Size = juce::String ("vst2 64 of Brivance").length();
    // Characters equal bytes here because the text is plain ASCII: 19 for either VST entry and 15
    // for the AAX one. A change to the fixture's texts has to be repeated in these three
    // constants.
    const juce::int64 vst3Size = juce::String ("vst3 64 of Brivance").length();
    const juce::int64 aaxSize = juce::String ("aax of Brivance").length();
}

TEST (InstallPlan, EverythingNewIsListedInRowOrderWithItsSizeOnOneVolume)
{
    Wizard wizard;
    // Without this the expected figures would depend on the disk of the machine that runs the
    // test.
    FreeSpace freeSpace (plentyFree);
    auto common = wizard.prefix.programFiles().getChildFile ("Common Files");

    wizard.use ("VST_64", wizard.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel"));
    wizard.use ("VST3_64", common.getChildFile ("VST3/Vantrel"));
    wizard.use ("AAX_64", common.getChildFile ("Avid/Audio/Plug-Ins/Vantrel"));

    auto plan = planOf (wizard, true);

    EXPECT_EQ (plan.directoriesToCreate, (juce::StringArray { pathOf (wizard.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel")),
                                                              pathOf (common.getChildFile ("VST3/Vantrel")),
                                                              pathOf (common.getChildFile ("Avid/Audio/Plug-Ins/Vantrel")) }));
    EXPECT_EQ (plan.filesToCreate, (juce::StringArray { pathOf (wizard.prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll")),
                                                        pathOf (common.getChildFile ("VST3/Vantrel/Brivance.vst3")),
                                                        pathOf (common.getChildFile ("Avid/Audio/Plug-Ins/Vantrel/Brivance.aaxplugin")) }));
    EXPECT_TRUE (plan.filesToReplace.isEmpty());

    // The key is the drive, a space and the volume label. This drive has no label, so the key ends
    // in the space. The assertion ends the test before the lookups below if the key differs.
    ASSERT_EQ (keysOf (plan.volumes), juce::StringArray ("C:\\ "));
    // 19 + 19 + 15 = 53 bytes: new targets have nothing to subtract.
    EXPECT_EQ (plan.volumes["C:\\ "].bytesNeeded, vst2Size + vst3Size + aaxSize);
    EXPECT_EQ (plan.volumes["C:\\ "].bytesAvailable, plentyFree - 10485760);
    // Three rows share the volume and it is still measured once, so the figure is kept with the
    // table entry and not fetched per row.
    EXPECT_EQ (freeSpace.measurements, 1);

    // Building a plan writes nothing.
    EXPECT_FALSE (wizard.prefix.programFiles().exists());
}

TEST (InstallPlan, ExistingTargetsAreReplacedAndTheirBytesSubtracted)
{
    Wizard wizard;
    FreeSpace freeSpace (plentyFree);
    auto folder = wizard.prefix.programFiles().getChildFile ("Plugins");

    // A plug-in file, a package with a hidden file in a sub-folder, and a folder where a file belongs.
    writeFile (folder.getChildFile ("Brivance.vst3"), "12345");
    // This target is a folder that counts as one file to replace, while its size is the sum of
    // what lies in it: 100 bytes here and 7 in the hidden file make 107.
    writeFile (folder.getChildFile ("Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin"), juce::String::repeatedString ("a", 100));
    writeFile (folder.getChildFile ("Brivance.aaxplugin/Contents/.hidden"), "1234567");
    // Stands where the VST row wants a plain file. The folder is replaced as a whole, so its 300 +
    // 2 bytes are subtracted together.
    writeFile (folder.getChildFile ("Brivance.dll/old/one.dll"), juce::String::repeatedString ("b", 300));
    writeFile (folder.getChildFile ("Brivance.dll/two.dll"), "12");

    wizard.use ("VST_64", folder);
    wizard.use ("VST3_64", folder);
    wizard.use ("AAX_64", folder);

    auto plan = planOf (wizard, true);

    // Writing the old files above has already created the folder, and each of the three targets
    // exists, so both lists of new things stay empty.
    EXPECT_TRUE (plan.directoriesToCreate.isEmpty());
    EXPECT_TRUE (plan.filesToCreate.isEmpty());
    // One path per target: the files inside the two folders are not listed.
    EXPECT_EQ (plan.filesToReplace, (juce::StringArray { pathOf (folder.getChildFile ("Brivance.dll")),
                                                         pathOf (folder.getChildFile ("Brivance.vst3")),
                                                         pathOf (folder.getChildFile ("Brivance.aaxplugin")) }));

    // Replacing more than is written frees space.
    EXPECT_EQ (plan.volumes["C:\\ "].bytesNeeded, (vst2Size - 302) + (vst3Size - 5) + (aaxSize - 107));
    // (19 - 302) + (19 - 5) + (15 - 107) = -361. The sum is signed and has to stay so; stopping it
    // at zero, per row or per volume, would lose the space that is gained.
    EXPECT_LT (plan.volumes["C:\\ "].bytesNeeded, 0);
}

TEST (InstallPlan, RowsSharingAMissingFolderListItTwice)
{
    Wizard wizard;
    auto folder = wizard.prefix.driveC.getChildFile ("Shared/Plugins");

    wizard.use ("VST_64", folder);
    wizard.use ("VST3_64", folder);
    // The last argument switches the row off. It points at the same missing folder, so a row that
    // ignored its switch would show up as a third entry in the list.
    wizard.use ("AAX_64", folder, false);

    auto plan = planOf (wizard, false);

    // The plan does not merge duplicates: each active row reports the folder it finds missing,
    // without looking at what an earlier row has added.
    EXPECT_EQ (plan.directoriesToCreate, (juce::StringArray { pathOf (folder), pathOf (folder) }));
    EXPECT_EQ (plan.filesToCreate, (juce::StringArray { pathOf (folder.getChildFile ("Brivance.dll")),
                                                        pathOf (folder.getChildFile ("Brivance.vst3")) }));
}

TEST (InstallPlan, AFileStandingWhereTheFolderBelongsIsAFolderToCreate)
{
    Wizard wizard;
    auto folder = wizard.prefix.driveC.getChildFile ("NotAFolder");
    // The path exists but is no folder, so a plan that merely asked whether it exists would leave
    // the folder out.
    writeFile (folder, "x");

    // Leaves this row as the sole contributor, which is why the lists below hold one path each.
    wizard.only ("VST3_64", folder);
    auto plan = planOf (wizard, false);

    EXPECT_EQ (plan.directoriesToCreate, juce::StringArray (pathOf (folder)));
    EXPECT_EQ (plan.filesToCreate, juce::StringArray (pathOf (folder.getChildFile ("Brivance.vst3"))));
}

TEST (InstallPlan, VolumesAreKeyedByDriveAndLabelInKeyOrderAndARowThatIsOffAddsNothing)
{
    Wizard wizard;
    FreeSpace freeSpace (plentyFree);
    writeFile (wizard.prefix.driveC.getChildFile (".windows-label"), "DATA");

    // Outside drive_c is Wine's Z: drive, which has no label.
    auto outside = wizard.prefix.root.getChildFile ("elsewhere");
    wizard.use ("VST_64", outside);
    wizard.use ("VST3_64", wizard.prefix.driveC.getChildFile ("A"));
    wizard.use ("AAX_64", wizard.prefix.driveC.getChildFile ("B"));

    auto plan = planOf (wizard, true);

    EXPECT_EQ (keysOf (plan.volumes), (juce::StringArray { "C:\\ DATA", "Z:\\ " }));
    // The two rows on C: add up to 19 + 15 = 34 bytes although their folders differ; the row on Z:
    // keeps its 19 bytes to itself.
    EXPECT_EQ (plan.volumes["C:\\ DATA"].bytesNeeded, vst3Size + aaxSize);
    EXPECT_EQ (plan.volumes["Z:\\ "].bytesNeeded, vst2Size);
    // One measurement for each of the two volumes, not one for each of the three rows.
    EXPECT_EQ (freeSpace.measurements, 2);

    // Switched off, the Z: row leaves no trace, not even a table entry.
    wizard.row ("VST_64").enableToggle.setToggleState (false, juce::dontSendNotification);
    // Planned into a fresh InstallPlan, so an entry for Z: could come only from the row that is
    // now off.
    plan = planOf (wizard, true);

    EXPECT_EQ (keysOf (plan.volumes), juce::StringArray ("C:\\ DATA"));
    EXPECT_FALSE (plan.directoriesToCreate.contains (pathOf (outside)));
    EXPECT_FALSE (plan.filesToCreate.contains (pathOf (outside.getChildFile ("Brivance.dll"))));
    // The switch also rules the size: a row that is off reports 0 bytes although the package still
    // holds its file.
    EXPECT_EQ (wizard.row ("VST_64").getInstallSize(), 0);
}

TEST (InstallPlan, AvailableBytesKeepTenMebibytesBackAndStopAtZero)
{
    struct Case { juce::int64 freeBytes, available; };

    // The cases sit around the reserve of 10485760 bytes: one byte more leaves 1, exactly the
    // reserve leaves 0, and less than the reserve gives 0 rather than a negative number such as 5
    // - 10485760.
    for (auto c : { Case { 10485761, 1 }, Case { 10485760, 0 }, Case { 5, 0 }, Case { 0, 0 },
                    Case { 30000000, 30000000 - 10485760 } })
    {
        SCOPED_TRACE (c.freeBytes);
        Wizard wizard;
        FreeSpace freeSpace (c.freeBytes);
        wizard.only ("VST3_64", wizard.prefix.driveC.getChildFile ("Plugins"));

        EXPECT_EQ (planOf (wizard, true).volumes["C:\\ "].bytesAvailable, c.available);
    }
}

TEST (InstallPlan, WithoutSizesEveryVolumeIsUnmeasuredAndNeedsNothing)
{
    Wizard wizard;
    FreeSpace freeSpace (plentyFree);
    // An old file of 3 bytes, which would change bytesNeeded if the plan sized targets in spite of
    // computeSizes being false.
    writeFile (wizard.prefix.driveC.getChildFile ("Plugins/Brivance.vst3"), "old");

    wizard.use ("VST_64", wizard.prefix.root.getChildFile ("elsewhere"));
    wizard.use ("VST3_64", wizard.prefix.driveC.getChildFile ("Plugins"));
    wizard.use ("AAX_64", wizard.prefix.driveC.getChildFile ("Plugins"));

    auto plan = planOf (wizard, false);

    // Both volumes are entered even without sizes, so code that walks the table finds them
    // whichever way the plan was built.
    ASSERT_EQ (plan.volumes.size(), (size_t) 2);

    for (auto& [key, space] : plan.volumes)
    {
        EXPECT_EQ (space.bytesNeeded, 0) << key;
        // -1 means not measured and so differs from 0, which a volume gets when nothing is left
        // above the reserve.
        EXPECT_EQ (space.bytesAvailable, -1) << key;
    }

    EXPECT_EQ (freeSpace.measurements, 0);
}

TEST (InstallPlan, PackageSizesCountFileDataOnlyAndNamesMatchCaseSensitively)
{
    auto fixture = ZipFixture::product();
    juce::StringArray links;
    // Swaps the VST3 entry for one that differs only in letter case, so the row's own name no
    // longer finds anything in the package.
    fixture.remove ("VST3 64bit/Brivance.vst3")
           .addText ("VST3 64bit/brivance.vst3", "wrong case")
           .addFolder ("ContentLibrary/")
           .addText ("ContentLibrary/Halls/Hall.vtl3", juce::String::repeatedString ("h", 1000))
           .addFolder ("ContentLibrary/Halls/");
    addLink (fixture, links, "ContentLibrary/Halls/Link.vtl3", "Hall.vtl3")
           .addFile ("ContentLibrary/Rooms/Stored.vtl3", bytes (juce::String::repeatedString ("r", 250)), 0)
           .addText ("ContentLibraryExtra/Other.vtl3", "not below the prefix");
    Wizard wizard (fixture, links);
    // If the entry were not read as a link, the size below would prove nothing about links.
    ASSERT_TRUE (wizard.mcc.archive->getEntry ("ContentLibrary/Halls/Link.vtl3")->isSymbolicLink);

    // 1000 + 250 bytes. The folder entries and the link add nothing, and ContentLibraryExtra stays
    // out because the prefix ends in a slash.
    EXPECT_EQ (wizard.mcc.getArchiveFolderSize ("ContentLibrary/"), 1250);
    EXPECT_EQ (wizard.mcc.getArchiveFolderSize ("contentlibrary/"), 0);
    EXPECT_EQ (wizard.mcc.getArchiveFolderSize ("AAX/Brivance.aaxplugin/"), aaxSize);

    wizard.use ("ContentLibrary", wizard.prefix.programData().getChildFile ("Vantrel/Brivance"));
    EXPECT_EQ (wizard.row ("ContentLibrary").getInstallSize(), 1250);
    EXPECT_EQ (wizard.row ("AAX_64").getInstallSize(), aaxSize);
    EXPECT_EQ (wizard.row ("VST_64").getInstallSize(), vst2Size);
    // A name missing from the package gives a size of 0, not an error.
    EXPECT_EQ (wizard.row ("VST3_64").getInstallSize(), 0);
}

// The removal deletes a link as a link, so replacing one frees nothing of what it points at.
TEST (InstallPlan, LinksFreeNothingOfWhatTheyPointAt)
{
    Wizard wizard;
    FreeSpace freeSpace (plentyFree);
    auto folder = wizard.prefix.programFiles().getChildFile ("Plugins");
    auto elsewhere = wizard.prefix.driveC.getChildFile ("Samples");

    // The 5000 and 700 bytes lie behind links only. If a link were followed, they would turn up in
    // the results below as large negative numbers.
    writeFile (elsewhere.getChildFile ("Big/Tree.wav"), juce::String::repeatedString ("w", 5000));
    writeFile (elsewhere.getChildFile ("Big.vst3"), juce::String::repeatedString ("v", 700));
    writeFile (folder.getChildFile ("Brivance.dll/Own.dll"), juce::String::repeatedString ("o", 40));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // In JUCE the argument is the link to be made and the object it is called on is what the link
    // leads to, so this puts Brivance.aaxplugin into the plug-in folder.
    ASSERT_TRUE (elsewhere.getChildFile ("Big").createSymbolicLink (folder.getChildFile ("Brivance.aaxplugin"), true));
    ASSERT_TRUE (elsewhere.getChildFile ("Big.vst3").createSymbolicLink (folder.getChildFile ("Brivance.vst3"), true));
    // Inside a real folder: a link to a file and a link to a folder, each deleted as a link.
    ASSERT_TRUE (elsewhere.getChildFile ("Big.vst3").createSymbolicLink (folder.getChildFile ("Brivance.dll/File.lnk"), true));
    ASSERT_TRUE (elsewhere.getChildFile ("Big").createSymbolicLink (folder.getChildFile ("Brivance.dll/Folder"), true));

    struct Case { const char* row; juce::int64 needed; };

    // A target that is itself a link subtracts nothing, leaving 15 and 19 bytes. The real folder
    // subtracts its own 40 bytes but nothing for the two links in it: 19 - 40 = -21.
    for (auto& c : { Case { "AAX_64", aaxSize }, Case { "VST3_64", vst3Size }, Case { "VST_64", vst2Size - 40 } })
    {
        SCOPED_TRACE (c.row);
        // The same wizard can serve all cases because building a plan changes nothing on disk.
        wizard.only (c.row, folder);
        auto plan = planOf (wizard, true);

        EXPECT_EQ (plan.filesToReplace.size(), 1);
        EXPECT_EQ (plan.volumes["C:\\ "].bytesNeeded, c.needed);
    }
}

// Windows makes many real files and folders reparse points (cloud placeholders, deduplicated files); they are
// removed as what they are, so what they hold is freed. Only a junction, like a symbolic link, frees nothing.
TEST (InstallPlan, ReparsePointsThatAreNoLinksFreeWhatTheyHold)
{
    struct Case { const char* row; const char* targetName; juce::uint32 tag; juce::int64 needed; };

    // The tag decides whether the content counts. The package holds 4000 + 1000 bytes, so as a
    // cloud folder it gives 15 - 5000 = -4985, while the same tree behind a junction leaves the
    // full 15.
    for (auto c : { Case { "AAX_64", "Brivance.aaxplugin", ReparseTags::cloudFiles, aaxSize - 5000 },
                    Case { "VST_64", "Brivance.dll", ReparseTags::deduplicated, vst2Size - 700 },
                    Case { "VST3_64", "Brivance.vst3", ReparseTags::cloudFiles, vst3Size - 700 },
                    Case { "AAX_64", "Brivance.aaxplugin", ReparseTags::junction, aaxSize } })
    {
        SCOPED_TRACE (juce::String (c.targetName) + " " + juce::String::toHexString ((int) c.tag));
        Wizard wizard;
        FreeSpace freeSpace (plentyFree);
        // Symbolic links on disk serve as the reparse points; set() then makes a path report the
        // given tag. Each pass has its own object, since the same target name comes back with
        // another tag.
        ReparseTags tags;
        auto folder = wizard.prefix.programFiles().getChildFile ("Plugins");
        auto content = wizard.prefix.driveC.getChildFile ("Content");

        // A package's content lies partly in a synced folder of its own, which the count enters as well.
        writeFile (content.getChildFile ("Package/Contents/x64/Brivance.aaxplugin"), juce::String::repeatedString ("a", 4000));
        writeFile (content.getChildFile ("Samples/Take.wav"), juce::String::repeatedString ("s", 1000));
        writeFile (content.getChildFile ("Plugin"), juce::String::repeatedString ("p", 700));
        ASSERT_TRUE (content.getChildFile ("Samples").createSymbolicLink (content.getChildFile ("Package/Contents/Samples"), true));

        auto target = folder.getChildFile (c.targetName);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (content.getChildFile (juce::String (c.row) == "AAX_64" ? "Package" : "Plugin").createSymbolicLink (target, true));
        tags.set (target, c.tag);
        // The inner folder is tagged by the path through the target, the way the count reaches it.
        // In the two cases with a plug-in file this path names nothing.
        tags.set (target.getChildFile ("Contents/Samples"), ReparseTags::cloudFiles);

        wizard.only (c.row, folder);
        auto plan = planOf (wizard, true);

        EXPECT_EQ (plan.filesToReplace, juce::StringArray (pathOf (target)));
        EXPECT_EQ (plan.volumes["C:\\ "].bytesNeeded, c.needed);
    }
}
