// The settings file shared by the maker's installers, as bytes on disk in a temporary Wine prefix.
#include "locations/PlugstallProperties.h"
#include "support/ModalBoxDriver.h"
#include "support/TestPrefix.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    // Both path helpers build the location from the prefix's folders instead of asking the store,
    // so a store that moves its file makes these tests fail.
    juce::File userSettingsFile (const TestPrefix& prefix)
    {
        return prefix.userAppData().getChildFile ("Vantrel").getChildFile ("Plugstall").getChildFile ("Plugstall.settings");
    }

    juce::File commonSettingsFile (const TestPrefix& prefix)
    {
        return prefix.programData().getChildFile ("Vantrel").getChildFile ("Plugstall").getChildFile ("Plugstall.settings");
    }

    // The ASSERT macros leave a function with a plain return, so this helper has to return void. A
    // failure here ends only the helper, and the calling test runs on with the failure recorded.
    void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // The two false flags ask for UTF-8 without a byte order mark, and the last argument fixes
        // the line endings.
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }

    // Going through XmlElement leaves the escaping of quotes, ampersands and angle brackets to
    // JUCE, so callers pass raw values. Entries keep the order of the list.
    juce::String settingsXml (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::XmlElement root ("PROPERTIES");

        for (auto& [name, val] : values)
        {
            // The root owns the new child, so the raw pointer must not be deleted.
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", name);
            e->setAttribute ("val", val);
        }

        return root.toString();
    }

    /** name -> val of every VALUE element, after checking the document's shape. */
    juce::StringPairArray readSettingsXml (const juce::File& file)
    {
        // False makes key lookup case-sensitive. Two entries that differ only in case therefore
        // count as two, which the test on key case relies on.
        juce::StringPairArray values (false);
        auto xml = juce::parseXML (file);

        // A function that returns a value can't use ASSERT, so bad XML is recorded as a failure
        // and the caller gets an empty array.
        if (xml == nullptr)
        {
            ADD_FAILURE() << "not XML: " << file.loadFileAsString();
            return values;
        }

        EXPECT_EQ (xml->getTagName(), "PROPERTIES");

        for (auto* e : xml->getChildIterator())
        {
            EXPECT_EQ (e->getTagName(), "VALUE");
            EXPECT_EQ (e->getNumAttributes(), 2) << e->toString();
            // This has to come before the set below, which would silently overwrite the earlier
            // entry and hide the duplicate.
            EXPECT_FALSE (values.containsKey (e->getStringAttribute ("name"))) << "duplicate " << e->getStringAttribute ("name");
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
        }

        return values;
    }

    const juce::String vst3Key ("InstallLocation_Brivance_VST3_64");
    const juce::String vst3Folder ("C:\\Program Files\\Common Files\\VST3");
}

TEST (SettingsStore, WritesItsXmlInTheUsersRoamingFolderAfterTheDelayAndAFreshStoreReadsItBack)
{
    TestPrefix prefix;
    ModalBoxDriver boxes;
    auto file = userSettingsFile (prefix);

    {
        // The message loop wait at the end of this scope must happen while the store is alive. Its
        // destruction also writes unsaved changes, so a check after the scope would pass even if
        // the delayed save never ran.
        PlugstallProperties store;
        EXPECT_EQ (store.getSetting (vst3Key, ""), "");
        EXPECT_FALSE (file.exists()) << "reading creates nothing";

        store.setSetting (vst3Key, vst3Folder);
        store.setSetting ("InstallLocation_VST3_64", vst3Folder);
        EXPECT_FALSE (file.exists()) << "the write waits for the save delay";
        EXPECT_EQ (store.getSetting (vst3Key, ""), vst3Folder) << "held in memory at once";

        // The delay runs on the message loop, not on the store's destruction.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return file.existsAsFile(); }, 5000));
    }

    auto text = file.loadFileAsString();
    // The raw text is checked as well as the parsed values because parsing would hide the
    // attribute order and the exact spelling of the elements.
    EXPECT_TRUE (text.contains ("<PROPERTIES>")) << text;
    EXPECT_TRUE (text.contains ("<VALUE name=\"InstallLocation_Brivance_VST3_64\" val=\"C:\\Program Files\\Common Files\\VST3\"/>")) << text;

    auto values = readSettingsXml (file);
    EXPECT_EQ (values.size(), 2);
    EXPECT_EQ (values[vst3Key], vst3Folder);
    EXPECT_EQ (values["InstallLocation_VST3_64"], vst3Folder);

    // Only the per-user file inside the prefix: neither the all-users file nor JUCE's Linux default.
    EXPECT_FALSE (commonSettingsFile (prefix).exists());
    EXPECT_FALSE (prefix.home.getChildFile ("Vantrel").exists());

    // The first store is gone by now, so this one can only know the values from disk.
    PlugstallProperties fresh;
    EXPECT_EQ (fresh.getSetting (vst3Key, ""), vst3Folder);
    EXPECT_EQ (fresh.getSetting ("InstallLocation_VST3_64", ""), vst3Folder);
    EXPECT_EQ (fresh.getSetting ("InstallLocation_AAX_64", ""), "");
}

// No message loop runs in this test, so a delayed save gets no chance to fire and the file has to
// come from the store's destruction.
TEST (SettingsStore, AChangeNotYetSavedIsWrittenWhenTheStoreIsDestroyed)
{
    TestPrefix prefix;
    auto file = userSettingsFile (prefix);

    {
        PlugstallProperties store;
        store.setSetting ("InstallLocation_VST_64", "C:\\VstPlugins");
    }

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readSettingsXml (file)["InstallLocation_VST_64"], "C:\\VstPlugins");
}

TEST (SettingsStore, KeysCompareWithoutRegardToCaseAndKeepOneEntry)
{
    TestPrefix prefix;
    auto file = userSettingsFile (prefix);
    writeFile (file, settingsXml ({ { "installlocation_vst_64", "D:\\Old" } }));

    {
        PlugstallProperties store;
        EXPECT_EQ (store.getSetting ("InstallLocation_VST_64", ""), "D:\\Old");
        EXPECT_EQ (store.getSetting ("INSTALLLOCATION_VST_64", ""), "D:\\Old");

        store.setSetting ("InstallLocation_VST_64", "D:\\New");
    }

    auto values = readSettingsXml (file);
    // The file starts with the lower-case spelling. Since the reader is case-sensitive, a second
    // entry under the new spelling would give a size of 2.
    EXPECT_EQ (values.size(), 1) << file.loadFileAsString();
    // The value is fetched by position because either spelling of the key may be the one that is
    // kept.
    EXPECT_EQ (values.getAllValues()[0], "D:\\New");
}

TEST (SettingsStore, KeysOtherProductsWroteAreWrittenBackUnchanged)
{
    TestPrefix prefix;
    auto file = userSettingsFile (prefix);
    // The first value holds quotes, an ampersand and angle brackets, so it survives only if the
    // store unescapes it on load and escapes it again on save.
    writeFile (file, settingsXml ({ { "InstallLocation_Corvalis_VST3_64", "E:\\Corvalis \"VST3\" & <more>" },
                                    { "InstallLocation_VST3_64", "E:\\Shared" },
                                    { "SomethingElse", "" } }));

    {
        PlugstallProperties store;
        store.setSetting (vst3Key, vst3Folder);
        store.setSetting ("InstallLocation_VST3_64", vst3Folder);
    }

    auto values = readSettingsXml (file);
    // Three entries were on disk. One of them is overwritten and vst3Key is added, which makes
    // four.
    EXPECT_EQ (values.size(), 4) << file.loadFileAsString();
    EXPECT_EQ (values["InstallLocation_Corvalis_VST3_64"], "E:\\Corvalis \"VST3\" & <more>");
    // Looking up a missing key also gives an empty string, so the next check alone would pass if
    // the entry had been dropped.
    EXPECT_TRUE (values.containsKey ("SomethingElse"));
    EXPECT_EQ (values["SomethingElse"], "");
    EXPECT_EQ (values[vst3Key], vst3Folder);
    EXPECT_EQ (values["InstallLocation_VST3_64"], vst3Folder);
}

TEST (SettingsStore, TheAllUsersFileIsReadForKeysTheUsersFileLacksAndNeverWritten)
{
    TestPrefix prefix;
    auto common = commonSettingsFile (prefix);
    auto user = userSettingsFile (prefix);
    writeFile (common, settingsXml ({ { "InstallLocation_VST_64", "C:\\Common VST" },
                                      { "InstallLocation_AAX_64", "C:\\Common AAX" } }));
    const auto commonText = common.loadFileAsString();
    writeFile (user, settingsXml ({ { "InstallLocation_AAX_64", "C:\\User AAX" } }));

    {
        PlugstallProperties store;
        // The three reads cover each case: VST is only in the common file, AAX is in both and the
        // user's value wins, and VST3 is in neither, so the caller's default comes back.
        EXPECT_EQ (store.getSetting ("InstallLocation_VST_64", ""), "C:\\Common VST");
        EXPECT_EQ (store.getSetting ("InstallLocation_AAX_64", ""), "C:\\User AAX");
        EXPECT_EQ (store.getSetting ("InstallLocation_VST3_64", "fallback"), "fallback");

        // Setting a key that so far exists only in the common file puts it in the user's file,
        // where it hides the common value from then on.
        store.setSetting ("InstallLocation_VST_64", "C:\\User VST");
        EXPECT_EQ (store.getSetting ("InstallLocation_VST_64", ""), "C:\\User VST");
    }

    EXPECT_EQ (common.loadFileAsString(), commonText);
    EXPECT_EQ (readSettingsXml (user)["InstallLocation_VST_64"], "C:\\User VST");
}

TEST (SettingsStore, AnEmptyStoredValueReadsAsEmpty)
{
    TestPrefix prefix;
    writeFile (userSettingsFile (prefix), settingsXml ({ { vst3Key.toRawUTF8(), "" }, { "InstallLocation_VST3_64", "C:\\Shared" } }));

    PlugstallProperties store;
    // The shared key has a value, yet it does not stand in for the product key that is stored
    // empty.
    EXPECT_EQ (store.getSetting (vst3Key, ""), "");
    EXPECT_EQ (store.getSetting ("InstallLocation_VST3_64", ""), "C:\\Shared");
}

namespace
{
    // The name ends up in the test's name, so it may hold only letters, digits and underscores.
    // The function gets the settings path and must create the folders itself.
    struct DamagedFile
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };

    class DamagedSettingsFile : public testing::TestWithParam<DamagedFile>
    {
    };

    void writeBytes (const juce::File& file, const void* data, size_t size)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (data, size));
    }
}

// Whatever is there, every key reads as the default, nobody is told, and the run's choices still get saved.
TEST_P (DamagedSettingsFile, ReadsAsEmptyWithoutAnyBoxAndIsReplacedByAGoodFile)
{
    TestPrefix prefix;
    ModalBoxDriver boxes;
    auto file = userSettingsFile (prefix);
    GetParam().make (file);

    {
        PlugstallProperties store;
        EXPECT_EQ (store.getSetting ("InstallLocation_VST_64", ""), "");
        // Two of the damaged files contain an entry a with value b, so getting the default shows
        // that nothing is salvaged from them.
        EXPECT_EQ (store.getSetting ("a", "default"), "default");

        store.setSetting ("InstallLocation_VST_64", "C:\\VstPlugins");
        runMessageLoopFor (300);
    }

    EXPECT_TRUE (boxes.getSeen().isEmpty());
    EXPECT_EQ (readSettingsXml (file)["InstallLocation_VST_64"], "C:\\VstPlugins");
}

// The last argument names each case after its name field. Without it, the cases would be numbered
// from 0.
INSTANTIATE_TEST_SUITE_P (SettingsStore, DamagedSettingsFile,
    testing::Values (
        DamagedFile { "empty", [] (const juce::File& f) { writeBytes (f, "", 0); } },
        DamagedFile { "cut_off_xml", [] (const juce::File& f)
        {
            auto text = settingsXml ({ { "a", "b" }, { "InstallLocation_VST_64", "C:\\Old" } });
            // Half the length always cuts before the closing PROPERTIES tag, which leaves the root
            // element open.
            writeBytes (f, text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8() / 2);
        } },
        DamagedFile { "other_root", [] (const juce::File& f) { writeFile (f, "<SETTINGS><VALUE name=\"a\" val=\"b\"/></SETTINGS>"); } },
        DamagedFile { "random_bytes", [] (const juce::File& f)
        {
            juce::MemoryBlock bytes (4096);
            // The fixed seed gives the same bytes on every run, so a failure can be repeated.
            juce::Random random (1234);
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            writeBytes (f, bytes.getData(), bytes.getSize());
        } },
        DamagedFile { "binary_header_with_a_huge_count", [] (const juce::File& f)
        {
            // Looks like JUCE's binary format and claims two billion values that are not there.
            const char bytes[] = { 'P', 'R', 'O', 'P', '\xff', '\xff', '\xff', '\x7f', 'x' };
            // Read low byte first, ff ff ff 7f is 2147483647. A list of characters has no
            // terminating zero, so 4 + 4 + 1 = 9 bytes are written.
            writeBytes (f, bytes, sizeof (bytes));
        } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
    struct UnwritablePlace
    {
        const char* name;
        std::function<juce::File (const TestPrefix&)> block; // makes the obstacle, returns it
    };

    class UnwritableSettingsFile : public testing::TestWithParam<UnwritablePlace>
    {
    };
}

TEST_P (UnwritableSettingsFile, TheChoicesAreKeptForTheRunButNothingIsReportedAndNothingHangs)
{
    TestPrefix prefix;
    ModalBoxDriver boxes;
    // The obstacle has to be in place before the store is created, so that loading meets it as
    // well as saving.
    auto obstacle = GetParam().block (prefix);

    {
        PlugstallProperties store;
        EXPECT_EQ (store.getSetting ("InstallLocation_VST_64", ""), "");

        store.setSetting ("InstallLocation_VST_64", "C:\\VstPlugins");
        runMessageLoopFor (300);
        EXPECT_EQ (store.getSetting ("InstallLocation_VST_64", ""), "C:\\VstPlugins");
    }

    EXPECT_TRUE (boxes.getSeen().isEmpty());
    // In the folder case something does exist at this path, so the check asks for a regular file
    // and not for mere existence.
    EXPECT_FALSE (userSettingsFile (prefix).existsAsFile());
    EXPECT_TRUE (obstacle.exists());
}

INSTANTIATE_TEST_SUITE_P (SettingsStore, UnwritableSettingsFile,
    testing::Values (
        UnwritablePlace { "file_where_the_vantrel_folder_goes", [] (const TestPrefix& p)
        {
            auto vantrel = p.userAppData().getChildFile ("Vantrel");
            // The parent must exist first, or the blocking file could not be written. With a plain
            // file under this name, no folder can be created below it.
            vantrel.getParentDirectory().createDirectory();
            vantrel.replaceWithText ("in the way");
            return vantrel;
        } },
        UnwritablePlace { "folder_where_the_file_goes", [] (const TestPrefix& p)
        {
            auto file = userSettingsFile (p);
            // Creating the subfolder also creates its parents, so the settings path itself becomes
            // a folder. Having content keeps it from being removed as an empty folder or replaced
            // by a rename.
            file.getChildFile ("inside").createDirectory();
            return file;
        } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The new content goes to a temporary file that then takes the old one's place: anything still holding
// the old file sees it whole, and no temporary file is left behind.
TEST (SettingsStore, AnExistingFileIsReplacedAsAWholeThroughATemporaryFile)
{
    TestPrefix prefix;
    auto file = userSettingsFile (prefix);
    writeFile (file, settingsXml ({ { "InstallLocation_VST_64", "C:\\Old" }, { "Other", "kept" } }));
    const auto oldText = file.loadFileAsString();

    auto oldFile = prefix.root.getChildFile ("old.settings");
    // A hard link gives the same file a second name. Writing in place would change the text under
    // both names, while a rename leaves the old content under this one. The link sits in the
    // prefix root so that it does not count in the folder listing below.
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), oldFile.getFullPathName().toRawUTF8()), 0);

    {
        PlugstallProperties store;
        store.setSetting ("InstallLocation_VST_64", "C:\\New");
    }

    EXPECT_EQ (oldFile.loadFileAsString(), oldText);

    auto values = readSettingsXml (file);
    EXPECT_EQ (values["InstallLocation_VST_64"], "C:\\New");
    EXPECT_EQ (values["Other"], "kept");

    // Folders are listed too and hidden files are not filtered out, so a leftover temporary file
    // would raise the count above 1.
    auto left = file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false);
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (left[0], file);
}
