// The search for earlier installations: the threaded walk, its window, and the three location searches.
#include "app/MyLookAndFeel.h"
#include "locations/FormatVariants.h"
#include "locations/SearchFileThread.h"
#include "support/JucePrinters.h"
#include "support/ModalBoxDriver.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    using Row = MainContentComponent::PluginLocationInstaller;

    // Takes the path of the bundle folder and puts a file of the same name inside it.
    // "Mine/Brivance.vst3" gives "Mine/Brivance.vst3/Contents/x86_64-win/Brivance.vst3", an empty
    // file, since create() also makes the missing parent folders. The inner folder is always the
    // 64-bit one; cases that need another are built by hand.
    void makeBundle (const juce::File& bundle)
    {
        bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName()).create();
    }

    // Turns results into paths relative to root and sorts them, so that a test can state its
    // expected names without knowing the temporary prefix or the order in which the file system
    // listed the entries.
    juce::StringArray namesBelow (const juce::File& root, const juce::Array<juce::File>& files)
    {
        juce::StringArray names;

        for (auto& f : files)
            names.add (f.getRelativePathFrom (root));

        // The sort respects case: upper case letters come before lower case ones, and a leading
        // dot before both. Expected lists have to be written in that order, as in ".hidden/x.txt",
        // "a.vtl3", "deep/er/still/B.VTL3".
        names.sort (false);
        return names;
    }

    /** Slows every visited entry down on the search thread, for as long as it lives. */
    struct SlowWalk
    {
        explicit SlowWalk (int millisecondsPerEntry)
        {
            // The hook is a static member, so it affects whichever search runs while it is set,
            // and a second SlowWalk would replace the first. The delay is captured by value
            // because the call comes from another thread.
            SearchFileThread::entryVisitedHookForTests = [millisecondsPerEntry] (const juce::String&)
            {
                juce::Thread::sleep (millisecondsPerEntry);
            };
        }

        // Takes the delay away at the end of the scope, also when a failed ASSERT leaves the test
        // early. Otherwise searches in later tests would be slowed as well.
        ~SlowWalk()
        {
            SearchFileThread::entryVisitedHookForTests = nullptr;
        }
    };

    /** Looks at the search window from the message thread while the search's modal loop runs. */
    struct WindowProbe final : private juce::Timer
    {
        WindowProbe()
        {
            // The zero point for every sample's atMs. The probe therefore has to be built directly
            // before the search starts, or the time limits checked against atMs would be off by
            // the gap.
            start = juce::Time::getMillisecondCounter();
            startTimer (50);
        }

        // The members samples and onSample are destroyed before the Timer base class, so the timer
        // is stopped here while the things its callback uses still exist.
        ~WindowProbe() override
        {
            stopTimer();
        }

        // Runs about every 50 ms, but only while messages are being dispatched, which the modal
        // loop of the search does. Each call that finds a window adds one sample and then passes
        // it to onSample.
        void timerCallback() override
        {
            // The cast gives null both when nothing is modal and when the modal component is not
            // an alert window. No sample is taken then, so an empty samples list means that no
            // such window was seen at any look.
            auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            if (window == nullptr)
                return;

            Sample s;
            // The counter is unsigned, so the subtraction still gives the right distance if it
            // wraps round between the two readings.
            s.atMs = (int) (juce::Time::getMillisecondCounter() - start);
            s.title = window->getName();
            s.alpha = window->getAlpha();
            s.showing = window->isShowing();

            // JUCE keeps the message private but repeats it in the accessible description.
            s.message = window->getDescription().fromFirstOccurrenceOf (s.title + ". ", false, false);

            // Buttons are found among the window's direct children and listed by their text, in
            // child order. The long search compares the whole list, so an extra button would fail
            // it just as a missing one would.
            for (auto* child : window->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    s.buttons.add (button->getButtonText());

            // The sample is stored before the callback runs, and the callback gets the local one
            // rather than a reference into the vector. What the callback does to the search or the
            // window cannot change what was recorded.
            samples.push_back (s);

            if (onSample != nullptr)
                onSample (s);
        }

        // One look at the window. The values are copied out because the window itself is gone by
        // the time the tests check them, after the search has returned.
        struct Sample
        {
            int atMs = 0;
            juce::String title;
            float alpha = 0.0f;
            bool showing = false;
            juce::String message;
            juce::StringArray buttons;
        };

        juce::uint32 start = 0;
        std::vector<Sample> samples;
        // Optional; lets a test act on the message thread in the middle of a search, which is
        // otherwise impossible because the search call blocks until it is done.
        std::function<void (const Sample&)> onSample;
    };
}

//==============================================================================
TEST (Search, Vst3BundleNeedsItsOwnNameAsAFileInsideForEitherBitness)
{
    TestPrefix prefix;
    auto root = prefix.driveC;

    makeBundle (root.getChildFile ("Good/Brivance.vst3"));
    // The folders are complete but the binary is missing, so the shape of the tree alone must not
    // be enough.
    root.getChildFile ("Hollow/Brivance.vst3/Contents/x86_64-win").createDirectory();
    // The inner entry has the right name but is a folder, so a check for mere existence would
    // wrongly accept it.
    root.getChildFile ("InnerFolder/Brivance.vst3/Contents/x86_64-win/Brivance.vst3").createDirectory();
    // The inner file must be named like the bundle that holds it. Here the bundle is Other.vst3
    // and its file Brivance.vst3, so the two do not match.
    root.getChildFile ("OtherName/Other.vst3/Contents/x86_64-win/Brivance.vst3").create();
    root.getChildFile ("ThirtyTwo/Brivance.vst3/Contents/x86-win/Brivance.vst3").create();
    root.getChildFile ("Plain/Brivance.vst3").create();

    // The paths are relative to drive C of the prefix. "Missing" is not created above, which
    // covers a path that does not exist at all.
    const std::pair<const char*, bool> cases[] = {
        { "Good/Brivance.vst3", true },
        { "Hollow/Brivance.vst3", false },
        { "InnerFolder/Brivance.vst3", false },
        { "OtherName/Other.vst3", false },
        { "ThirtyTwo/Brivance.vst3", true },   // the 32-bit row's bundles hold only the x86 binary
        { "Plain/Brivance.vst3", false },
        { "Missing/Brivance.vst3", false },
    };

    for (auto& [path, expected] : cases)
        EXPECT_EQ (isVst3Bundle (root.getChildFile (path)), expected) << path;
}

TEST (Search, FindsEveryMatchOfAnyPatternAtAnyDepthIgnoringCase)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    auto root = prefix.driveC.getChildFile ("Tree");

    for (auto* path : { "a.vtl3", "deep/er/still/B.VTL3", "notes.txt", "keep.wav", ".hidden/x.txt", "x.vtl3_relocated" })
        root.getChildFile (path).create();

    // A folder whose name matches *.txt. It must stay out of the result when files are asked for,
    // and be the only hit when folders are.
    root.getChildFile ("folder.txt").createDirectory();

    // The names in expected are relative to the tree and in the order namesBelow gives. Its size
    // also serves as the expected return value.
    struct Case
    {
        const char* wildcard;
        int whatToLookFor;
        bool recursive;
        juce::StringArray expected;
    };

    // Patterns are separated by semicolons or commas, with blanks around them and empty ones
    // ignored: " *.vtl3 , keep.wav ;;" stands for two patterns and finds three files. A pattern
    // has to match the whole name, so "*.vtl3" leaves out x.vtl3_relocated. Without recursion,
    // only a.vtl3 at the top is found.
    const Case cases[] = {
        { "*.vtl3;*.vtl3_relocated;*.txt", juce::File::findFiles, true,
          { ".hidden/x.txt", "a.vtl3", "deep/er/still/B.VTL3", "notes.txt", "x.vtl3_relocated" } },
        { " *.vtl3 , keep.wav ;;", juce::File::findFiles, true, { "a.vtl3", "deep/er/still/B.VTL3", "keep.wav" } },
        { "*.txt", juce::File::findDirectories, true, { "folder.txt" } },
        { "*.vtl3", juce::File::findFiles, false, { "a.vtl3" } },
        { "b.vtl3", juce::File::findFiles, true, { "deep/er/still/B.VTL3" } },
        { "nothing", juce::File::findFiles, true, {} },
    };

    for (auto& c : cases)
    {
        // The count returned is what this call appended, not the array's size.
        juce::Array<juce::File> results { juce::File ("/already/there") };
        auto appended = findFilesWithProgress (results, c.whatToLookFor, root, c.recursive, c.wildcard);

        EXPECT_EQ (appended, c.expected.size()) << c.wildcard;
        // An ASSERT, because the lines below take the first element away and compare the rest. The
        // extra one is the entry that was in the array before the call.
        ASSERT_EQ (results.size(), c.expected.size() + 1) << c.wildcard;
        EXPECT_EQ (results.getFirst(), juce::File ("/already/there"));
        // Removes the entry that was there beforehand, which does not lie below root, so that only
        // this call's finds are compared.
        results.remove (0);
        EXPECT_EQ (namesBelow (root, results), c.expected) << c.wildcard;
    }

    // A folder that does not exist is not an error for the caller: the search finds nothing and
    // returns 0.
    juce::Array<juce::File> none;
    EXPECT_EQ (findFilesWithProgress (none, juce::File::findFiles, root.getChildFile ("missing"), true, "*"), 0);
}

// Compares the two walks as unsorted arrays, so order counts as well as content. No order is
// written down in the test, since it depends on the file system; JUCE's iterator supplies it by
// walking the same tree just before.
TEST (Search, WalkYieldsTheEntriesOfJucesDirectoryIteratorInItsOrder)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    auto root = prefix.driveC.getChildFile ("Walk");

    for (auto* path : { "a/b/c.txt", "a/.hidden/d", ".e", "f/g/h/i/j.dll", "k" })
        root.getChildFile (path).create();

    root.getChildFile ("empty").createDirectory();
    root.getChildFile ("...").create(); // a name of dots only is skipped like "." and ".."
    // The file the method is called on is the target, and the argument is the link to be made. So
    // linkToFolder leads to f/g, and a recursive walk that enters links meets the contents of f/g
    // twice.
    root.getChildFile ("f/g").createSymbolicLink (root.getChildFile ("linkToFolder"), true);
    root.getChildFile ("k").createSymbolicLink (root.getChildFile ("linkToFile"), true);
    // The target "nowhere" is not created, which leaves a link that leads to nothing. Whether such
    // an entry is listed is again decided by JUCE's iterator.
    root.getChildFile ("nowhere").createSymbolicLink (root.getChildFile ("brokenLink"), true);

    // Three kinds, each with and without recursion, make six comparisons. Both walks use the
    // pattern "*", so the comparison is about the traversal and not about name matching.
    for (auto kind : { juce::File::findFiles, juce::File::findDirectories, juce::File::findFilesAndDirectories })
    {
        for (auto recursive : { true, false })
        {
            juce::Array<juce::File> expected;

            for (auto& entry : juce::RangedDirectoryIterator (root, recursive, "*", kind))
                expected.add (entry.getFile());

            juce::Array<juce::File> walked;
            findFilesWithProgress (walked, kind, root, recursive, "*");

            EXPECT_EQ (walked, expected) << "kind " << kind << (recursive ? ", recursive" : "");
        }
    }
}

TEST (Search, ShortSearchKeepsItsWindowTransparent)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    auto root = prefix.driveC.getChildFile ("Small");

    for (int i = 0; i < 20; ++i)
        root.getChildFile ("f" + juce::String (i)).create();

    SlowWalk slow (10); // about 200 ms in all, long enough to be looked at
    WindowProbe probe;
    juce::Array<juce::File> results;
    findFilesWithProgress (results, juce::File::findFiles, root, true, "f1*");

    // The files are f0 to f19, and "f1*" matches f1 and f10 to f19, which makes eleven.
    EXPECT_EQ (results.size(), 11);
    // Without a sample the loop below would check nothing and the test would pass without having
    // seen the window.
    ASSERT_FALSE (probe.samples.empty());

    for (auto& s : probe.samples)
    {
        EXPECT_EQ (s.title, "Search for previously installed f1*, please wait");
        EXPECT_EQ (s.alpha, 0.0f) << "at " << s.atMs << " ms";
    }
}

TEST (Search, LongSearchShowsItsWindowAfterASecondAndCanBeCancelled)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    auto root = prefix.driveC.getChildFile ("Large");

    for (int i = 0; i < 400; ++i)
        root.getChildFile ("Vendor" + juce::String (i) + "/Brivance.dll").create();

    const juce::String title ("Search for previously installed Brivance.dll, please wait");
    // Atomic because the hook counts on the search thread while the test reads the value on the
    // message thread.
    std::atomic<int> visited { 0 };

    SearchFileThread::entryVisitedHookForTests = [&visited] (const juce::String&)
    {
        ++visited;
        juce::Thread::sleep (20); // 400 files: eight seconds unless cancelled
    };

    WindowProbe probe;
    bool cancelAsked = false;

    // Waits until 1.5 seconds have passed before the Cancel is handed to the driver, so that
    // samples from both the transparent and the visible phase exist. Samples keep arriving every
    // 50 ms, so cancelAsked makes sure that the answer is registered only once.
    probe.onSample = [&] (const WindowProbe::Sample& s)
    {
        if (s.atMs >= 1500 && ! cancelAsked)
        {
            cancelAsked = true;
            boxes.expect (title, "Cancel");
        }
    };

    juce::Array<juce::File> results;
    auto start = juce::Time::getMillisecondCounter();
    auto found = findFilesWithProgress (results, juce::File::findFiles, root, true, "Brivance.dll");
    auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
    auto visitedAtReturn = visited.load();

    // The hook holds a reference to visited, a local variable. It is cleared here, before the
    // first ASSERT, because a failing one would leave the function with the hook still set.
    SearchFileThread::entryVisitedHookForTests = nullptr;
    boxes.verifyAllAnswered();

    ASSERT_TRUE (cancelAsked);
    // The Cancel is asked for after about 1.5 seconds and the full walk would take at least eight,
    // so five seconds leaves room for a slow machine and still tells the two apart.
    EXPECT_LT (elapsed, 5000) << "the walk did not stop when cancelled";
    EXPECT_GT (found, 0);
    EXPECT_LT (found, 400) << "a cancelled search returns what it had so far";
    EXPECT_EQ (found, results.size());

    // The thread stops after the entry in hand: nothing more is visited once the call has returned.
    runMessageLoopFor (200);
    EXPECT_EQ (visited.load(), visitedAtReturn);

    bool sawTransparent = false, sawOpaque = false;
    // Starts below zero so that a first count of 0 passes the comparison. From then on the count
    // shown may stay the same or grow, but not fall.
    int lastCount = -1;

    for (auto& s : probe.samples)
    {
        EXPECT_EQ (s.title, title);
        EXPECT_EQ (s.buttons, juce::StringArray ("Cancel"));

        // The change from transparent to opaque is due at about 1000 ms. Samples between 900 and
        // 1100 ms are not checked for alpha, because a timer may fire a little early or late.
        if (s.atMs < 900)
        {
            EXPECT_EQ (s.alpha, 0.0f) << "at " << s.atMs << " ms";
            sawTransparent = true;
        }
        else if (s.atMs > 1100)
        {
            EXPECT_EQ (s.alpha, 1.0f) << "at " << s.atMs << " ms";
            EXPECT_TRUE (s.showing);
            sawOpaque = true;
        }

        // The running count of entries visited before the one in hand, refreshed while the walk goes on.
        if (s.message.isNotEmpty())
        {
            EXPECT_TRUE (s.message.containsOnly ("0123456789")) << s.message;
            EXPECT_GE (s.message.getIntValue(), lastCount);
            lastCount = s.message.getIntValue();
        }
    }

    EXPECT_TRUE (sawTransparent);
    EXPECT_TRUE (sawOpaque);
    // Shows that the number was refreshed during the walk. At 20 ms for each visited entry, about
    // 75 can have been visited by the time the Cancel is asked for, so more than 10 is a modest
    // demand.
    EXPECT_GT (lastCount, 10);
    // Each file in this tree matches the pattern, so the number of entries visited cannot exceed
    // the number found. This also requires that the Vendor folders passed on the way are left out
    // of the count.
    EXPECT_LE (lastCount, found);
}

//==============================================================================
namespace
{
    // Paths are below drive C; "PF" is the 64-bit program files folder and "PF86" the 32-bit one.
    struct LocationCase
    {
        const char* name;
        // Compared with getLocationKeySuffix() to pick the row under test, for example "VST3_64"
        // or "CLAP_64". A suffix that no row has fails the test before anything is checked.
        const char* row;                       // key suffix
        const char* saved;                     // nullptr: nothing saved
        std::vector<const char*> bundles;      // VST3 bundles with their inner file
        // Created as empty files together with their parent folders. Bundles with an unusual
        // inside, such as one with only an x86-win binary, are spelled out here.
        std::vector<const char*> files;
        // Folders to create; also used for hollow bundles and for folders that merely have the
        // name of a plug-in file.
        std::vector<const char*> folders;
        // Written in the same notation as the paths above and resolved by onDriveC.
        const char* expectedFolder;
        const char* expectedStatus;            // "" for none
        // Comes last and has a default, so a case mentions it only where the row is expected to be
        // switched off.
        bool expectedSwitchedOn = true;
    };

    // Resolves the short notation: "PF86/VSTPlugins/Old" becomes VSTPlugins/Old below the 32-bit
    // program files folder, and "Mine/a" becomes Mine/a directly on drive C. The slash belongs to
    // the prefix, so "PF/" cannot match a "PF86/" path, and a bare "PF" would be taken as an
    // ordinary folder name.
    juce::File onDriveC (const TestPrefix& prefix, juce::String path)
    {
        if (path.startsWith ("PF86/"))
            return prefix.programFilesX86().getChildFile (path.fromFirstOccurrenceOf ("/", false, false));

        if (path.startsWith ("PF/"))
            return prefix.programFiles().getChildFile (path.fromFirstOccurrenceOf ("/", false, false));

        return prefix.driveC.getChildFile (path);
    }

    class LocationSearch : public testing::TestWithParam<LocationCase>
    {
    };

    // Googletest accepts only letters, digits and underscores in the name of a parameterised test,
    // so blanks and punctuation are dropped: "vst3 file in saved folder" becomes
    // "vst3fileinsavedfolder". Case names must remain distinct after this, because duplicates are
    // rejected.
    std::string caseName (const testing::TestParamInfo<LocationCase>& info)
    {
        return juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                             .toStdString();
    }
}

// The order matters. The case's files are laid out first, then the component is built, then the
// saved folder is written to its settings, and only then does initialise() make the row choose its
// folder. The checks look at what the row and the progress component hold afterwards.
TEST_P (LocationSearch, ProposesTheFolderOfTheEarlierInstallation)
{
    auto& c = GetParam();
    TestPrefix prefix;
    // Both program files folders exist in every case, including those that put nothing below them.
    prefix.programFiles().createDirectory();
    prefix.programFilesX86().createDirectory();

    for (auto* b : c.bundles)
        makeBundle (onDriveC (prefix, b));

    for (auto* f : c.files)
        onDriveC (prefix, f).create();

    for (auto* f : c.folders)
        onDriveC (prefix, f).createDirectory();

    QuitRecorder quit;
    ModalBoxDriver boxes;
    MyLookAndFeel laf;
    // The added 32-bit VST, 32-bit VST3 and CLAP folders go with the cases for the rows VST_32,
    // VST3_32 and CLAP_64.
    auto zip = ZipFixture::product().addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "x")
                                    .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "x")
                                    .addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "x").build();
    MainContentComponent mcc ("", &laf, ZipFixture::toChunks (zip));

    // Points into mcc.installers and is not owned here, so it is usable only while mcc lives.
    Row* row = nullptr;

    for (auto* r : mcc.installers)
        if (r->getLocationKeySuffix() == c.row)
            row = r;

    ASSERT_NE (row, nullptr);

    // A saved path is normally stored as the full path on the prefix's drive C. With "relative:"
    // in front, those nine characters are cut off and the rest is stored as it stands, so
    // "relative:Mine" saves just "Mine", a value that is not an absolute path.
    if (c.saved != nullptr)
        mcc.settingsStore.setSetting (row->getProductLocationKey(),
                                      juce::String (c.saved).startsWith ("relative:") ? juce::String (c.saved).substring (9)
                                                                                     : onDriveC (prefix, c.saved).getFullPathName());

    row->initialise();

    EXPECT_EQ (row->getChosenFolder(), onDriveC (prefix, c.expectedFolder));
    EXPECT_EQ (mcc.progressComponent.statusText, juce::String (c.expectedStatus));
    EXPECT_EQ (row->isSwitchedOn(), c.expectedSwitchedOn);
    EXPECT_FALSE (quit.quitRequested());
}

// Each case reads: name, row, saved folder, bundles, files, folders, expected folder, expected
// status. Several cases lay out two candidates to show which one wins. In "vst3 bundle deep below
// saved folder" the product lies in Mine/a/b and in the standard folder; Mine/a/b is expected,
// because the saved folder is searched first. The proposed folder is the one that holds the
// plug-in, not the plug-in itself. An empty status means that nothing is reported, even where a
// VST 2 search did find something.
INSTANTIATE_TEST_SUITE_P (Rows, LocationSearch, testing::Values (
    // VST3: the saved folder first, then the standard folder, then the saved folder, then the default.
    LocationCase { "vst3 bundle in saved folder", "VST3_64", "Mine", { "Mine/Brivance.vst3" }, {}, {},
                   "Mine", "Package found in old location" },
    LocationCase { "vst3 file in saved folder", "VST3_64", "Mine", {}, { "Mine/Brivance.vst3" }, {},
                   "Mine", "File found in old location" },
    LocationCase { "vst3 bundle deep below saved folder", "VST3_64", "Mine", { "Mine/a/b/Brivance.vst3", "PF/Common Files/VST3/Brivance.vst3" }, {}, {},
                   "Mine/a/b", "Package found after search in old location" },
    LocationCase { "vst3 file deep below saved folder", "VST3_64", "Mine", {}, { "Mine/x/y/BRIVANCE.VST3" }, {},
                   "Mine/x/y", "File found after search in old location" },
    LocationCase { "standard folder wins over saved folder without product", "VST3_64", "Mine",
                   { "PF/Common Files/VST3/Other/Brivance.vst3" }, { "Mine/Unrelated.vst3" }, {},
                   "PF/Common Files/VST3/Other", "Package found after search in preferred location" },
    LocationCase { "vst3 binary below standard folder", "VST3_64", nullptr, {}, { "PF/Common Files/VST3/Old/Brivance.vst3" }, {},
                   "PF/Common Files/VST3/Old", "Binary found after search in preferred location" },
    LocationCase { "hollow bundle is no bundle but a file elsewhere is found", "VST3_64", "Mine", {},
                   { "Mine/z/Brivance.vst3" }, { "Mine/a/Brivance.vst3/Contents/x86_64-win" },
                   "Mine/z", "File found after search in old location" },
    LocationCase { "hollow bundle in standard folder only", "VST3_64", nullptr, {}, {}, { "PF/Common Files/VST3/Brivance.vst3/Contents" },
                   "PF/Common Files/VST3/Vantrel", "" },
    LocationCase { "saved folder without product is kept", "VST3_64", "Mine", {}, {}, { "Mine", "PF/Common Files/VST3" },
                   "Mine", "" },
    LocationCase { "saved folder gone", "VST3_64", "Gone", {}, {}, {}, "PF/Common Files/VST3/Vantrel", "" },
    LocationCase { "saved value not an absolute path", "VST3_64", "relative:Mine", {}, {}, { "Mine" },
                   "PF/Common Files/VST3/Vantrel", "" },
    LocationCase { "32-bit vst3 searches the 32-bit program files", "VST3_32", nullptr,
                   { "PF86/Common Files/VST3/Old/Brivance.vst3", "PF/Common Files/VST3/New/Brivance.vst3" }, {}, {},
                   "PF86/Common Files/VST3/Old", "Package found after search in preferred location" },
    // A bundle is found whichever form was installed before, and never taken apart: its binary, named like
    // the bundle, is no installation of its own.
    LocationCase { "32-bit bundle with only the x86 binary", "VST3_32", nullptr, {},
                   { "PF86/Common Files/VST3/Vantrel/Brivance.vst3/Contents/x86-win/Brivance.vst3" }, {},
                   "PF86/Common Files/VST3/Vantrel", "Package found after search in preferred location" },
    LocationCase { "32-bit bundle with only the x86 binary in saved folder", "VST3_32", "Mine", {},
                   { "Mine/Brivance.vst3/Contents/x86-win/Brivance.vst3" }, {},
                   "Mine", "Package found in old location" },
    // A saved folder inside a bundle of the plug-in's own name (an earlier version proposed the folder of
    // the 32-bit bundle's binary) stands for the folder that holds the bundle: nothing goes into a bundle.
    LocationCase { "saved folder inside an old 32-bit bundle", "VST3_32", "Mine/Brivance.vst3/Contents/x86-win", {},
                   { "Mine/Brivance.vst3/Contents/x86-win/Brivance.vst3" }, {},
                   "Mine", "Package found in old location" },
    LocationCase { "saved folder inside an old bundle, deeper", "VST3_64", "Mine/Brivance.vst3/Contents/x86_64-win/Old",
                   { "Mine/Brivance.vst3" }, {}, { "Mine/Brivance.vst3/Contents/x86_64-win/Old" },
                   "Mine", "Package found in old location" },
    LocationCase { "saved folder is the bundle itself", "VST3_64", "Mine/Brivance.vst3", { "Mine/Brivance.vst3" }, {}, {},
                   "Mine", "Package found in old location" },
    LocationCase { "saved folder inside a bundle that is gone, its folder stays", "VST3_32",
                   "Mine/Brivance.vst3/Contents/x86-win", {}, {}, { "Mine" },
                   "Mine", "" },
    LocationCase { "saved folder inside a bundle of another name is kept", "VST3_32", "Mine/Other.vst3/Contents/x86-win", {},
                   { "Mine/Other.vst3/Contents/x86-win/Brivance.vst3" }, {},
                   "Mine/Other.vst3/Contents/x86-win", "File found in old location" },
    // (The walk's order among folders is the file system's: several hollow ones make it likely one comes first.)
    LocationCase { "a bundle among hollow folders of its name", "VST3_64", nullptr,
                   { "PF/Common Files/VST3/Real/Brivance.vst3" }, {},
                   { "PF/Common Files/VST3/a/Brivance.vst3/Contents", "PF/Common Files/VST3/b/Brivance.vst3/Contents",
                     "PF/Common Files/VST3/c/Brivance.vst3/Contents", "PF/Common Files/VST3/Brivance.vst3/Contents" },
                   "PF/Common Files/VST3/Real", "Package found after search in preferred location" },
    LocationCase { "the binary of a bundle for another system is not proposed", "VST3_64", nullptr, {},
                   { "PF/Common Files/VST3/Vantrel/Brivance.vst3/Contents/arm64-win/Brivance.vst3" }, {},
                   "PF/Common Files/VST3/Vantrel", "" },

    // CLAP: its file, in the saved folder or below it, then anywhere below Common Files\CLAP.
    LocationCase { "clap file in saved folder", "CLAP_64", "Mine", {}, { "Mine/Brivance.clap", "PF/Common Files/CLAP/Brivance.clap" }, {},
                   "Mine", "File found in old location" },
    LocationCase { "clap file deep below saved folder", "CLAP_64", "Mine", {}, { "Mine/x/y/BRIVANCE.CLAP" }, {},
                   "Mine/x/y", "File found after search in old location" },
    LocationCase { "clap file below the standard folder", "CLAP_64", "Mine", {}, { "PF/Common Files/CLAP/Other/Brivance.clap" }, { "Mine" },
                   "PF/Common Files/CLAP/Other", "Binary found after search in preferred location" },
    LocationCase { "clap folder of the name is no plug-in", "CLAP_64", nullptr, {}, {}, { "PF/Common Files/CLAP/Old/Brivance.clap" },
                   "PF/Common Files/CLAP/Vantrel", "" },
    LocationCase { "clap saved folder without product is kept", "CLAP_64", "Mine", {}, {}, { "Mine", "PF/Common Files/CLAP" },
                   "Mine", "" },
    LocationCase { "clap nothing there", "CLAP_64", nullptr, {}, {}, {}, "PF/Common Files/CLAP/Vantrel", "" },

    // VST 2: silent searches, then the maker folder rules.
    LocationCase { "vst2 file in saved folder", "VST_64", "Mine", {}, { "Mine/Brivance.dll" }, {},
                   "Mine", "File found in old location" },
    LocationCase { "vst2 file below saved folder", "VST_64", "Mine", {}, { "Mine/deep/Brivance.dll", "PF/VSTPlugins/Brivance.dll" }, {},
                   "Mine/deep", "" },
    LocationCase { "vst2 dll below VSTPlugins Old", "VST_64", nullptr, {}, { "PF/VSTPlugins/Old/Brivance.dll" }, {},
                   "PF/VSTPlugins/Old", "" },
    LocationCase { "vst2 upper case name found", "VST_64", "Mine", {}, { "PF/Steinberg/VSTPlugins/x/BRIVANCE.DLL" }, { "Mine" },
                   "PF/Steinberg/VSTPlugins/x", "" },
    LocationCase { "vst2 standard folders in order", "VST_64", nullptr, {},
                   { "PF/Common Files/Steinberg/VST2/Brivance.dll", "PF/VSTPlugins/b/Brivance.dll" }, {},
                   "PF/VSTPlugins/b", "" },
    LocationCase { "no vst2 folder at all", "VST_64", nullptr, {}, {}, {}, "PF/VSTPlugins/Vantrel", "" },
    LocationCase { "only Common Files Steinberg VST2", "VST_64", nullptr, {}, {}, { "PF/Common Files/Steinberg/VST2" },
                   "PF/Common Files/Steinberg/VST2/Vantrel", "" },
    LocationCase { "existing maker folder wins over first standard folder", "VST_64", nullptr, {}, {},
                   { "PF/Steinberg/VSTPlugins", "PF/Common Files/Steinberg/VST2/Vantrel" },
                   "PF/Common Files/Steinberg/VST2/Vantrel", "" },
    LocationCase { "first standard folder takes the maker folder", "VST_64", nullptr, {}, {},
                   { "PF/VSTPlugins", "PF/Steinberg/VSTPlugins" }, "PF/Steinberg/VSTPlugins/Vantrel", "" },
    LocationCase { "vst2 saved folder without product", "VST_64", "Mine", {}, {}, { "Mine/Brivance.dll", "PF/VSTPlugins" },
                   "Mine", "" },
    LocationCase { "32-bit vst2 searches the 32-bit program files", "VST_32", nullptr, {},
                   { "PF86/VSTPlugins/Old/Brivance.dll", "PF/VSTPlugins/New/Brivance.dll" }, {}, "PF86/VSTPlugins/Old", "" },

    // AAX: switched off only when there is no trace of an Avid host.
    LocationCase { "aax nothing there", "AAX_64", nullptr, {}, {}, {}, "PF/Common Files/Avid/Audio/Plug-Ins/Vantrel", "", false },
    LocationCase { "aax standard folder exists", "AAX_64", nullptr, {}, {}, { "PF/Common Files/Avid/Audio/Plug-Ins" },
                   "PF/Common Files/Avid/Audio/Plug-Ins/Vantrel", "" },
    LocationCase { "aax package below standard folder", "AAX_64", nullptr, {}, {},
                   { "PF/Common Files/Avid/Audio/Plug-Ins/Other/Brivance.aaxplugin/Contents" },
                   "PF/Common Files/Avid/Audio/Plug-Ins/Other", "" },
    LocationCase { "aax package in saved folder", "AAX_64", "Mine", {}, {}, { "Mine/Brivance.aaxplugin" },
                   "Mine", "File found in old location" },
    LocationCase { "aax package below saved folder", "AAX_64", "Mine", {}, {}, { "Mine/Avid/BRIVANCE.AAXPLUGIN" },
                   "Mine/Avid", "" },
    LocationCase { "aax saved folder inside the package", "AAX_64", "Mine/Brivance.aaxplugin/Contents/x64", {},
                   { "Mine/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin" }, {},
                   "Mine", "File found in old location" },
    LocationCase { "aax file is no package", "AAX_64", "Mine", {}, { "Mine/Brivance.aaxplugin" }, {},
                   "Mine", "" },
    LocationCase { "aax saved folder gone", "AAX_64", "Gone", {}, {}, {}, "PF/Common Files/Avid/Audio/Plug-Ins/Vantrel", "", false }),
    caseName);

//==============================================================================
// A removal must know whether its list is whole. After a quit no window may open, and a window that is
// open must close: once JUCE has taken up a quit, nothing else would close it. A removal's search then
// runs to its end without the window, so that its row finishes.
TEST (Search, SaysWhetherItWentThroughTheWholeTree)
{
    // The ways a search can end early: by the Cancel button, by a quit while its window is up, or
    // by a quit that came before it started.
    enum class Stop { none, userCancels, quitWhileOpen, quitBefore };
    using OnQuit = SearchFileThread::OnQuit;

    struct Case
    {
        const char* name;
        Stop stop;
        OnQuit onQuit;
        bool wholeTree;
    };

    // A Cancel gives an incomplete list whichever OnQuit is chosen. A quit does so only with
    // OnQuit::stop; with finishWithoutWindow the walk goes on and the list is whole, whether the
    // quit came before or during the search.
    const Case cases[] = { { "left alone", Stop::none, OnQuit::stop, true },
                           { "cancelled by the user", Stop::userCancels, OnQuit::stop, false },
                           { "cut short by a quit", Stop::quitWhileOpen, OnQuit::stop, false },
                           { "asked for after a quit", Stop::quitBefore, OnQuit::stop, false },
                           { "a removal's, cancelled by the user", Stop::userCancels, OnQuit::finishWithoutWindow, false },
                           { "a removal's, quit while it runs", Stop::quitWhileOpen, OnQuit::finishWithoutWindow, true },
                           { "a removal's, asked for after a quit", Stop::quitBefore, OnQuit::finishWithoutWindow, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The prefix, the recorder and the driver are built anew for each case, so neither files
        // nor expected answers carry over from the one before.
        TestPrefix prefix;
        QuitRecorder quit;
        ModalBoxDriver boxes;
        auto root = prefix.driveC.getChildFile ("Tree");

        // Sixty files at 10 ms each make the walk last at least 600 ms. That is long enough for
        // the probe to look several times, and it is what the time limits below are measured
        // against.
        for (int i = 0; i < 60; ++i)
            root.getChildFile ("Vendor" + juce::String (i) + "/Brivance.dll").create();

        SlowWalk slow (10);
        WindowProbe probe;
        const juce::String title ("Search for previously installed Brivance.dll, please wait");

        // Has to be registered before the search, because searchWholeTree does not return until
        // the window has been answered.
        if (c.stop == Stop::userCancels)
            boxes.expect (title, "Cancel");

        // Asks for the quit from inside the modal loop at the first look, about 50 ms in. If the
        // window were still up at a later look, the quit would be asked for again.
        if (c.stop == Stop::quitWhileOpen)
            probe.onSample = [] (const WindowProbe::Sample&) { quitApplication(); };

        if (c.stop == Stop::quitBefore)
            quitApplication();

        juce::Array<juce::File> results;
        auto start = juce::Time::getMillisecondCounter();
        // The first true asks for recursion, the second for following links. This tree has no
        // links, so the second makes no difference here.
        auto wholeTree = searchWholeTree (results, juce::File::findFiles, root, true, "Brivance.dll", true, c.onQuit);
        auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
        boxes.verifyAllAnswered();

        EXPECT_EQ (wholeTree, c.wholeTree);
        // Checks both directions: a search that reports the whole tree must have all 60 files, and
        // one that reports an incomplete walk must have fewer.
        EXPECT_EQ (results.size() == 60, c.wholeTree) << results.size() << " found";
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the window has closed";

        if (c.stop == Stop::quitBefore)
        {
            EXPECT_TRUE (probe.samples.empty()) << "no window opened";

            // Only the stopping search has a time limit. A removal's search still walks all 60
            // files after the quit and so needs its 600 ms or more.
            if (c.onQuit == OnQuit::stop)
            {
                EXPECT_LT (elapsed, 100);
            }
        }

        if (c.stop == Stop::quitWhileOpen && c.onQuit == OnQuit::stop)
        {
            // A full walk takes at least 600 ms and the quit comes at about 50 ms, so a limit of
            // 400 ms shows that the walk was cut short.
            EXPECT_LT (elapsed, 400) << "stopped at the first look, not after the whole walk";
        }
    }
}

// Removals walk without entering links: a link is listed as what it leads to, and left at that.
TEST (Search, WalkWithoutLinksListsLinksButNeverEntersThem)
{
    TestPrefix prefix;
    QuitRecorder quit;
    ModalBoxDriver boxes;
    auto root = prefix.driveC.getChildFile ("Walk");
    // Lies beside root and not below it, so its contents can be reached from root only through the
    // link.
    auto elsewhere = prefix.driveC.getChildFile ("Elsewhere");

    root.getChildFile ("own/a.txt").create();
    elsewhere.getChildFile ("deep/b.txt").create();
    elsewhere.createSymbolicLink (root.getChildFile ("own/linkToFolder"), true);
    elsewhere.getChildFile ("deep/b.txt").createSymbolicLink (root.getChildFile ("linkToFile.txt"), true);

    struct Case { int kind; bool followLinks; juce::StringArray expected; };

    // The link to a folder is listed among folders and the link to a file among files, followed or
    // not. Only the last case goes through linkToFolder, and what it finds there is named by the
    // path through the link, "own/linkToFolder/deep/b.txt".
    const Case cases[] = {
        { juce::File::findFiles, false, { "linkToFile.txt", "own/a.txt" } },
        { juce::File::findDirectories, false, { "own", "own/linkToFolder" } },
        { juce::File::findFiles, true, { "linkToFile.txt", "own/a.txt", "own/linkToFolder/deep/b.txt" } },
    };

    for (auto& c : cases)
    {
        juce::Array<juce::File> results;
        // The result is true in every case: a link that is deliberately not entered does not make
        // the walk incomplete.
        EXPECT_TRUE (searchWholeTree (results, c.kind, root, true, "*", c.followLinks));
        EXPECT_EQ (namesBelow (root, results), c.expected) << "kind " << c.kind << (c.followLinks ? ", following links" : "");
    }
}
