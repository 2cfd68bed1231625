// Malformed payloads through the real installer process: each one ends with a clear box and its exit code,
// a sound installation, or a clean stop, and never writes a byte outside the folders the rows chose and the
// settings file, nor makes a link that leads out of its row's folder.
#include "support/JucePrinters.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
const juce::String confirmation ("Please confirm the installation settings:");
const juce::String finished ("Installation has finished!");
const juce::String canceled ("Installation canceled!");

const juce::String damaged ("Damaged installer");

// Every box title the installer can show, so that an unexpected one is seen for what it is.
const juce::StringArray boxTitles{"Something went wrong", "Internal Error", confirmation, "Error",
                                  "An error has occurred", finished, canceled, "Not Enough Space!", "Please note:", damaged};

/** One step of the user's: a click, the answer to a box, or the window's close button. */
struct Step
{
    enum Kind
    {
        agree,
        install,
        answer,
        close
    } kind;
    juce::String title = {};
    juce::String key = "Return";
};

const Step agree{Step::agree};
const Step install{Step::install};
const Step close{Step::close};
Step answer (const juce::String& title, const juce::String& key = "Return")
{
    return {Step::answer, title, key};
}

struct BrokenCase
{
    const char* payload;
    std::vector<Step> steps;
    int exitCode = 0;

    // Relative to drive C:, files that a sound installation must have written; none when the run stops.
    juce::StringArray installed = {};

    // JUCE's archive reader notes a name that is not UTF-8 in its debug build before the installer refuses it.
    bool brokenNames = false;
};

// A failing case names its payload, not its bytes.
void PrintTo (const BrokenCase& c, std::ostream* os)
{
    *os << c.payload;
}

const juce::String avid ("Program Files/Common Files/Avid/Audio/Plug-Ins");
const juce::String aax (avid + "/Vantrel/Brivance.aaxplugin/Contents/x64/");
const juce::String dll ("Program Files/VSTPlugins/Vantrel/Brivance.dll");

// Relative to drive C:, the folders of the rows: the only places, with the settings file, where anything may
// change.
const juce::StringArray rowFolders{"Program Files/VSTPlugins/Vantrel", "Program Files/Common Files/VST3/Vantrel",
                                   avid + "/Vantrel"};

std::vector<Step> startupFailure()
{
    return {answer ("Something went wrong")};
}
std::vector<Step> installation (juce::StringArray boxesOnTheWay = {})
{
    std::vector<Step> steps{agree, install, answer (confirmation)};

    for (auto& title : boxesOnTheWay)
        steps.push_back (answer (title));

    steps.push_back (answer (finished));
    return steps;
}
// A plug-in that cannot be written whole stops the whole run: a single file, or a package entry that no retry
// can write.
std::vector<Step> stopped()
{
    return {agree, install, answer (confirmation), answer ("Error"), answer (canceled)};
}

// A package entry whose write fails is asked about; the user cancels (Escape, the last button).
std::vector<Step> cancelledAfterTheQuestion()
{
    return {agree, install, answer (confirmation), answer ("An error has occurred", "Escape"), answer (canceled)};
}

// The one end that leaves the program open: the user declines, and then closes the window.
std::vector<Step> declined()
{
    return {agree, install, answer (confirmation, "Escape"), close};
}
// An entry that does not unpack to what its record says: the installer takes itself for damaged before it
// plans anything, or at start-up when the entry is one of the metadata or the directory itself is damaged.
std::vector<Step> damagedAtInstallNow()
{
    return {agree, install, answer (damaged)};
}
std::vector<Step> damagedAtStartUp()
{
    return {answer (damaged)};
}
constexpr int damagedCode = 4000;

const juce::StringArray soundInstallation{dll, aax + "Brivance.aaxplugin"};

/** Every path below the folder with its size, links with their text; the installer's own log left out. */
std::map<juce::String, juce::String> describeTree (const juce::File& folder)
{
    std::map<juce::String, juce::String> tree;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        auto file = entry.getFile();
        auto path = file.getRelativePathFrom (folder);

        if (!path.startsWith ("installer-"))
            tree[path] = file.isSymbolicLink() ? "-> " + file.getNativeLinkedTarget()
                                               : (file.isDirectory() ? juce::String ("/") : juce::String (file.getSize()));
    }

    return tree;
}

class BrokenPayload : public testing::TestWithParam<BrokenCase>
{
protected:
    static juce::String anyBox() { return "(" + boxTitles.joinIntoString ("|") + ")"; }

    /** Waits for a box with any known title; its window id and title, or empties. */
    std::pair<juce::String, juce::String> waitForAnyBox (InstallerProcess& installer, int timeoutMs)
    {
        auto id = installer.waitForWindow (anyBox(), timeoutMs);

        if (id.isEmpty())
            return {};

        return {id, runCommand ({"xdotool", "getwindowname", id}).trim()};
    }
};
} // namespace

TEST_P (BrokenPayload, EndsWithABoxAnInstallationOrACleanStopAndWritesNothingElsewhere)
{
    auto& c = GetParam();
    TestPrefix prefix;
    prefix.driveC.getChildFile (avid).createDirectory();
    auto before = describeTree (prefix.root);

    auto executable = juce::File (PLUGSTALL_FIXTURE_INSTALLERS).getChildFile (juce::String ("broken-") + c.payload);
    ASSERT_TRUE (executable.existsAsFile()) << executable.getFullPathName();
    InstallerProcess installer (executable, prefix);
    installer.juceNotesBrokenNames = c.brokenNames;
    juce::String window;

    if (c.steps.front().kind != Step::answer)
    {
        window = installer.waitForMainWindow();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();
    }

    for (auto& step : c.steps)
    {
        // "I Agree" and, once the start-up scan has shown the main page, "Install Now!" lie at the same place.
        if (step.kind == Step::agree)
        {
            ASSERT_TRUE (installer.agreeToTheLicence (window)) << installer.getOutput();
            continue;
        }

        if (step.kind == Step::install)
        {
            ASSERT_TRUE (waitForMainPage (window)) << installer.getOutput();
            ASSERT_TRUE (installer.clickAndWaitForWindow (window, 405 + 385 / 2, 510 + 40, anyBox()).isNotEmpty())
                << installer.getOutput();
            continue;
        }

        if (step.kind == Step::close)
        {
            EXPECT_EQ (waitForAnyBox (installer, 10).second, "");
            installer.requestClose (window);
            continue;
        }

        auto box = waitForAnyBox (installer, 30000);
        ASSERT_EQ (box.second, step.title) << installer.getOutput();

        ASSERT_TRUE (answerBox (box.first, step.key)) << step.title;
    }

    // Nothing else is asked: the program ends by itself.
    if (! installer.waitForExit (10000))
    {
        auto left = waitForAnyBox (installer, 10).second;
        FAIL() << "still running 10 s after the last step, " << (left.isEmpty() ? "with no box" : "with the box " + left.quoted())
               << "\n" << installer.getOutput();
    }

    EXPECT_EQ (installer.exitCode, (juce::uint32) c.exitCode & 0xffu) << installer.getOutput();

    for (auto& path : c.installed)
        EXPECT_TRUE (prefix.driveC.getChildFile (path).existsAsFile()) << path;

    // What changed lies inside a row's folder, or is the settings file, or is a folder on the way to one of
    // those; a link leads to a place inside its own row's folder. The desktop libraries keep a cache in the
    // test's own home folder, which is not the installer's doing.
    std::vector<juce::File> allowedFolders;

    for (auto& folder : rowFolders)
        allowedFolders.push_back (prefix.driveC.getChildFile (folder));

    auto settings = prefix.userAppData().getChildFile ("Vantrel/Plugstall/Plugstall.settings");

    for (auto& [path, what] : describeTree (prefix.root))
    {
        if ((before.count (path) != 0 && before[path] == what) || path.startsWith ("home/.cache"))
            continue;

        auto file = prefix.root.getChildFile (path);
        auto folder = std::find_if (allowedFolders.begin(), allowedFolders.end(),
                                    [&] (auto& f) { return file == f || file.isAChildOf (f); });

        if (folder != allowedFolders.end())
        {
            if (what.startsWith ("-> "))
            {
                auto target = file.getParentDirectory().getChildFile (what.substring (3));
                EXPECT_TRUE (target.isAChildOf (*folder)) << path << " leads to " << target.getFullPathName();
            }

            continue;
        }

        auto onTheWay = what == "/" && (settings.isAChildOf (file)
                     || std::any_of (allowedFolders.begin(), allowedFolders.end(), [&] (auto& f) { return f.isAChildOf (file); }));
        EXPECT_TRUE (file == settings || onTheWay) << path << " " << what;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Installer, BrokenPayload, testing::Values (
    BrokenCase { "truncated-in-data", startupFailure(), 2004 },
    BrokenCase { "truncated-in-directory", startupFailure(), 2004 },
    BrokenCase { "truncated-last-byte", installation(), 0, soundInstallation },
    BrokenCase { "empty-archive", startupFailure(), 2004 },
    // A directory whose end record does not match its records: its list cannot be trusted.
    BrokenCase { "directory-offset-past-end", damagedAtStartUp(), damagedCode },
    BrokenCase { "more-entries-than-listed", damagedAtStartUp(), damagedCode },
    BrokenCase { "fewer-entries-than-listed", damagedAtStartUp(), damagedCode },
    BrokenCase { "entry-offset-past-end", damagedAtInstallNow(), damagedCode },
    BrokenCase { "entry-offset-into-another", damagedAtInstallNow(), damagedCode },
    BrokenCase { "size-understated", damagedAtInstallNow(), damagedCode },
    BrokenCase { "size-understated-in-package", damagedAtInstallNow(), damagedCode },
    BrokenCase { "compressed-size-overstated", damagedAtInstallNow(), damagedCode },
    BrokenCase { "huge-size-of-licence", damagedAtStartUp(), damagedCode },
    BrokenCase { "huge-size-of-logo", damagedAtStartUp(), damagedCode },
    BrokenCase { "huge-size-in-package", damagedAtInstallNow(), damagedCode },
    BrokenCase { "zip64-sizes", damagedAtInstallNow(), damagedCode },
    BrokenCase { "zip64-offset-in-package", damagedAtInstallNow(), damagedCode },
    BrokenCase { "bomb-in-package", declined(), 0 },
    BrokenCase { "bomb-in-library", declined(), 0 },
    BrokenCase { "duplicate-metadata", installation(), 0, soundInstallation },
    BrokenCase { "duplicate-file-in-package", installation(), 0, soundInstallation },
    // The first of two entries with one name is the one installed: the later link is never made.
    BrokenCase { "duplicate-file-then-link", installation(), 0, soundInstallation },
    BrokenCase { "name-with-backslashes", installation(), 0, { dll, aax + "Extra.txt" } },
    BrokenCase { "name-with-nul", installation(), 0, soundInstallation },
    BrokenCase { "name-with-control-characters", installation(), 0, soundInstallation },
    BrokenCase { "name-of-300-characters", cancelledAfterTheQuestion(), 0 },
    BrokenCase { "name-not-utf8", startupFailure(), 2004, {}, true },
    BrokenCase { "name-climbing-out", stopped(), 0 },
    BrokenCase { "encrypted-entry", damagedAtInstallNow(), damagedCode },
    BrokenCase { "encrypted-entry-in-package", damagedAtInstallNow(), damagedCode },
    BrokenCase { "unknown-method", damagedAtInstallNow(), damagedCode },
    BrokenCase { "unknown-method-in-package", damagedAtInstallNow(), damagedCode },
    BrokenCase { "corrupt-deflate-data", damagedAtInstallNow(), damagedCode },
    BrokenCase { "folder-with-data", installation(), 0, soundInstallation },
    BrokenCase { "link-as-single-file", stopped(), 0 },
    BrokenCase { "link-leading-out-of-package", stopped(), 0 }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.payload).replace ("-", "_").toStdString(); });
// clang-format on
