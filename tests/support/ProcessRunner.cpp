/*
 * Starts the installer as a separate process through a shell and drives it from outside with
 * command-line X tools, judging it by its windows, its pixels and its log. Window searches,
 * geometry, screenshots, clicks and keys go through runCommand, which returns only text, so an
 * empty answer stands for "not found" as well as for a failed command. The window and pixel waits
 * poll about every 100 ms until a deadline. A test starts the process, waits for a window before
 * it clicks or types, and calls waitForExit last, which fills exitCode and searches the log for
 * error reports.
 */
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace
{
    /** The Debian package of each program the tests start by name (scripts/install-deps.sh lists them). */
    juce::String getPackageOf (const juce::String& program)
    {
        static const std::pair<const char*, const char*> packages[] {
            { "xdotool", "xdotool" }, { "xprop", "x11-utils" }, { "xwininfo", "x11-utils" }, { "import", "imagemagick" },
            { "Xvfb", "xvfb" }, { "openbox", "openbox" }, { "git", "git" }, { "env", "coreutils" }, { "rm", "coreutils" }
        };

        for (auto& [name, package] : packages)
            if (program == name)
                return package;

        // Empty means the table has no package for the program; requireTool then words its failure
        // differently.
        return {};
    }

    bool isOnPath (const juce::String& program)
    {
        // A name with a slash is a path and is tested as it stands, without a search of the PATH.
        if (program.containsChar ('/'))
            return access (program.toRawUTF8(), X_OK) == 0;

        // An empty PATH entry is passed over; joined with the name it would test "/xprop" in the
        // root folder.
        for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (folder.isNotEmpty() && access ((folder + "/" + program).toRawUTF8(), X_OK) == 0)
                return true;

        return false;
    }
}

bool requireTool (const juce::String& program)
{
    if (isOnPath (program))
        return true;

    // Once per test: a missing program is usually asked for in a loop.
    static std::set<std::string> reported;
    // Null when no test is running, as in a suite's set-up. The key is then just a space and the
    // program; inside a test it reads like "Suite.Name xprop".
    auto* test = testing::UnitTest::GetInstance()->current_test_info();
    auto key = (test != nullptr ? std::string (test->test_suite_name()) + "." + test->name() : std::string()) + " " + program.toStdString();

    // A repeat in the same test adds no second failure but still returns false, so callers stop
    // either way.
    if (reported.insert (key).second)
    {
        auto package = getPackageOf (program);
        ADD_FAILURE() << "this test needs the program \"" << program << "\", which is not on the PATH: "
                      << (package.isNotEmpty() ? "install the Debian package " + package + " (scripts/install-deps.sh installs it)"
                                               : juce::String ("no Debian package of it is known to the tests"));
    }

    return false;
}

juce::String startOwnXvfb (juce::ChildProcess& server, const juce::String& options)
{
    if (! requireTool ("Xvfb"))
        return {};

    // Xvfb picks a free display and writes its number to the descriptor.
    auto displayFile = juce::File::createTempFile ("display");
    // The options go in unquoted, so the shell splits one string into several arguments. With exec
    // the server takes the shell's place, and killing the child process ends Xvfb itself.
    server.start (juce::StringArray { "/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp " + options
                                                           + " 3> " + displayFile.getFullPathName().quoted() + " 2> /dev/null" }, 0);

    // At most 100 rounds of 100 ms, so about ten seconds. If no number was written by then, the
    // result stays empty.
    for (int i = 0; i < 100 && displayFile.loadFileAsString().trim().isEmpty(); ++i)
        juce::Thread::sleep (100);

    auto number = displayFile.loadFileAsString().trim();
    displayFile.deleteFile();
    return number;
}

InstallerProcess::InstallerProcess (const juce::File& executable, const TestPrefix& prefix, const juce::StringArray& arguments,
                                    const juce::StringArray& environment, juce::int64 fileSizeLimit)
    : log (prefix.root.getChildFile ("installer-" + juce::String (juce::Time::getMillisecondCounter()) + ".log"))
{
    // The whole launch is one shell line. A limit of 1048576 bytes, for example, becomes "ulimit
    // -f 2048"; it has to stand before the exec, because the installer inherits it.
    juce::String command;

    // An ignored signal stays ignored in the program the shell becomes; the shell counts in 512 bytes.
    if (fileSizeLimit > 0)
        command << "trap '' XFSZ; ulimit -f " << fileSizeLimit / 512 << "; ";

    // The shell becomes env and env becomes the installer, so isRunning, kill and the exit code
    // concern the installer and not a shell around it.
    command << "exec env";

    for (auto& variable : prefix.environment())
        command << " " << variable.quoted();

    // These come after the prefix's variables because env applies assignments in order: for a name
    // given twice, the later value wins.
    for (auto& variable : environment)
        command << " " << variable.quoted();

    command << " " << executable.getFullPathName().quoted();

    for (auto& arg : arguments)
        command << " " << arg.quoted();

    // The log is a file the installer writes too, so a file size limit also cuts its output.
    command << " > " << log.getFullPathName().quoted() << " 2>&1";
    // No output is captured through a pipe, so the installer cannot block on a full one while the
    // test is busy elsewhere.
    process.start (juce::StringArray { "/bin/sh", "-c", command }, 0);
}

InstallerProcess::~InstallerProcess()
{
    if (process.isRunning())
        process.kill();
}

juce::String runCommand (const juce::StringArray& command)
{
    juce::ChildProcess child;

    // The order matters: the empty check guards command[0], and requireTool names a missing
    // program before a start is tried.
    if (command.isEmpty() || ! requireTool (command[0]) || ! child.start (command, juce::ChildProcess::wantStdOut))
        return {};

    // Read before waiting: a child with more output than the pipe holds would otherwise never
    // finish. The read lasts until the output closes, so the ten seconds below cover only what
    // remains after that.
    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    return output;
}

juce::String InstallerProcess::waitForWindow (const juce::String& title, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // xdotool takes the name as a regular expression. The anchors keep "Plugstall" from
        // matching a longer title, but special characters in a title keep their pattern meaning.
        auto ids = juce::StringArray::fromLines (runCommand ({ "xdotool", "search", "--onlyvisible", "--name",
                                                               "^" + title + "$" }).trim());
        ids.removeEmptyStrings();

        if (! ids.isEmpty())
            return ids[0];

        // An ended process opens no more windows, so the rest of the timeout is not sat out.
        if (! process.isRunning())
            return {};

        juce::Thread::sleep (100);
    }

    return {};
}

juce::String InstallerProcess::waitForMainWindow (int timeoutMs)
{
    // Taken before the search, so both phases share one timeout: if the window needs 20 of 60
    // seconds, 40 are left for it to settle.
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto window = waitForWindow ("Plugstall", timeoutMs);
    juce::String lastPlace;

    while (window.isNotEmpty() && process.isRunning() && juce::Time::getMillisecondCounter() < end)
    {
        juce::String place;

        // Collects x, y, width and height in the order xwininfo prints them, for example "240 112
        // 800 600 ". The first round never succeeds, as lastPlace is still empty.
        for (auto& line : juce::StringArray::fromLines (runCommand ({ "xwininfo", "-id", window })))
            if (line.contains ("Absolute upper-left") || line.contains ("Width:") || line.contains ("Height:"))
                place << line.fromFirstOccurrenceOf (":", false, false).trim() << " ";

        // Where it was at the last look too; then its page, drawn in its own colour at the top left.
        if (place.endsWith ("800 600 ") && place == lastPlace
            && waitForPixel (window, { 5, 5 }, [] (juce::Colour c) { return c == pageColour; }, 1000))
            return window;

        lastPlace = place;
        juce::Thread::sleep (100);
    }

    return {};
}

bool InstallerProcess::waitForWindowToGo (const juce::String& title, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The search comes before the deadline check, so it runs at least once. Empty output counts as
    // gone, even when xdotool is missing; requireTool has failed the test by then.
    while (runCommand ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }).trim().isNotEmpty())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (100);
    }

    return true;
}

testing::AssertionResult InstallerProcess::answer (const juce::String& title, const juce::String& key, int timeoutMs)
{
    auto box = waitForWindow (title, timeoutMs);

    if (box.isEmpty())
        return testing::AssertionFailure() << "no box \"" << title << "\" came";

    // The box gets the full time again to close, so the call can take about twice timeoutMs.
    return answerBox (box, key, timeoutMs);
}

bool isWindowShown (const juce::String& windowId)
{
    // For a window that no longer exists xwininfo prints no map state, so this gives false as for
    // an unmapped one.
    return runCommand ({ "xwininfo", "-id", windowId }).contains ("IsViewable");
}

testing::AssertionResult answerBox (const juce::String& boxId, const juce::String& key, int timeoutMs)
{
    // One key, as a person presses it once: a key the program leaves waiting is a fault of the program.
    runCommand ({ "xdotool", "windowfocus", "--sync", boxId });
    // The key goes to whichever window has the focus, hence the synchronous focus change before
    // it.
    runCommand ({ "xdotool", "key", key });

    for (int waited = 0; waited < timeoutMs && isWindowShown (boxId); waited += 100)
        juce::Thread::sleep (100);

    // Asked again because the loop ends both when the box goes and when the time is up.
    if (! isWindowShown (boxId))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "the box stayed after " << key;
}

juce::Image screenshotOf (const juce::String& windowId)
{
    auto file = juce::File::createTempFile ("png");
    // The "png:" prefix fixes the format whatever the file is called.
    runCommand ({ "import", "-window", windowId, "png:" + file.getFullPathName() });
    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image;
}

bool waitForPixel (const juce::String& windowId, juce::Point<int> where, std::function<bool (juce::Colour)> condition,
                   int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        auto image = screenshotOf (windowId);

        // A missing picture or one of another width must not reach the condition: a test such as
        // "not pageColour" could be met by a pixel that shows nothing of the page.
        if (image.isValid() && image.getWidth() == 800 && condition (image.getPixelAt (where.x, where.y)))
            return true;

        juce::Thread::sleep (100);
    }
    while (juce::Time::getMillisecondCounter() < end);

    return false;
}

// Looks at the middle of that button: 700 + 90 / 2 = 745 and 80 + 20 / 2 = 90.
bool waitForMainPage (const juce::String& windowId, int timeoutMs)
{
    // "Uninstall": 90 x 20 at 700, 80.
    return waitForPixel (windowId, { 745, 90 }, [] (juce::Colour c) { return c != pageColour; }, timeoutMs);
}

void InstallerProcess::click (const juce::String& windowId, int x, int y)
{
    runCommand ({ "xdotool", "mousemove", "--window", windowId, juce::String (x), juce::String (y), "click", "1" });
}

juce::String InstallerProcess::agreeAndWaitForMainPage (int timeoutMs)
{
    // The licence step keeps its own 30 seconds, so with the default the three steps can take
    // about 60 + 30 + 60 seconds. A process that ends during the licence step passes it and is
    // reported by the main page step.
    auto window = waitForMainWindow (timeoutMs);

    if (window.isEmpty())
        ADD_FAILURE() << "the main window did not come";
    else if (! agreeToTheLicence (window))
        ADD_FAILURE() << "the licence page stayed after \"I Agree\"";
    else if (! waitForMainPage (window, timeoutMs))
        ADD_FAILURE() << "the main page did not come after the licence";
    else
        return window;

    return {};
}

juce::String InstallerProcess::clickAndWaitForWindow (const juce::String& windowId, int x, int y, const juce::String& title,
                                                     int timeoutMs)
{
    click (windowId, x, y);
    // A window with this title that was open before the click is returned as well.
    return waitForWindow (title, timeoutMs);
}

bool InstallerProcess::agreeToTheLicence (const juce::String& windowId, int timeoutMs)
{
    // Inside the licence text's left edge: white only while the licence page is shown.
    const juce::Point<int> licenceText { 13, 300 };

    // Whole-number division makes this 597, 550.
    click (windowId, 405 + 385 / 2, 510 + 40);

    // A program that ended has left the licence page too.
    return waitForPixel (windowId, licenceText, [] (juce::Colour c) { return c != juce::Colours::white; }, timeoutMs)
           || ! process.isRunning();
}

void InstallerProcess::requestClose (const juce::String& windowId)
{
    runCommand ({ PLUGSTALL_XCLOSE, windowId });
}

bool InstallerProcess::waitForExit (int timeoutMs)
{
    // On a timeout exitCode keeps its earlier value, 0 at first, so it means something only after
    // true.
    if (! process.waitForProcessToFinish (timeoutMs))
        return false;

    exitCode = process.getExitCode();

    // The installer's debug build and the sanitizers report on its output; none of that may pass unseen.
    auto output = getOutput();

    // Only this exact text is taken out, so any other assertion still fails the test. It holds a
    // line number of JUCE's source and must match the JUCE in use.
    if (juceNotesBrokenNames)
        output = output.replace ("JUCE Assertion failure in juce_String.cpp:2134", "");

    // A display without a window manager refuses JUCE's property requests by atoms that only a window manager
    // makes; the installer lets those pass in silence, so a Debug build's line for one means it no longer does.
    for (auto* report : { "JUCE Assertion failure", "Leaked objects detected", "ERROR: AddressSanitizer",
                          "ERROR: LeakSanitizer", "runtime error:", "ERROR: X returned BadAtom" })
        EXPECT_FALSE (output.contains (report)) << output;

    // True says only that the process ended; reports found above fail the test without changing
    // the result.
    return true;
}

juce::String InstallerProcess::getOutput() const
{
    return log.loadFileAsString();
}
