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

        return {};
    }

    bool isOnPath (const juce::String& program)
    {
        if (program.containsChar ('/'))
            return access (program.toRawUTF8(), X_OK) == 0;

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
    auto* test = testing::UnitTest::GetInstance()->current_test_info();
    auto key = (test != nullptr ? std::string (test->test_suite_name()) + "." + test->name() : std::string()) + " " + program.toStdString();

    if (reported.insert (key).second)
    {
        auto package = getPackageOf (program);
        ADD_FAILURE() << "this test needs the program \"" << program << "\", which is not on the PATH: "
                      << (package.isNotEmpty() ? "install the Debian package " + package + " (scripts/install-deps.sh installs it)"
                                               : juce::String ("no Debian package of it is known to the tests"));
    }

    return false;
}

InstallerProcess::InstallerProcess (const juce::File& executable, const TestPrefix& prefix, const juce::StringArray& arguments)
    : log (prefix.root.getChildFile ("installer-" + juce::String (juce::Time::getMillisecondCounter()) + ".log"))
{
    juce::String command ("exec env");

    for (auto& variable : prefix.environment())
        command << " " << variable.quoted();

    command << " " << executable.getFullPathName().quoted();

    for (auto& arg : arguments)
        command << " " << arg.quoted();

    command << " > " << log.getFullPathName().quoted() << " 2>&1";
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

    if (command.isEmpty() || ! requireTool (command[0]) || ! child.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    return output;
}

juce::String InstallerProcess::waitForWindow (const juce::String& title, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        auto ids = juce::StringArray::fromLines (runCommand ({ "xdotool", "search", "--onlyvisible", "--name",
                                                               "^" + title + "$" }).trim());
        ids.removeEmptyStrings();

        if (! ids.isEmpty())
            return ids[0];

        if (! process.isRunning())
            return {};

        juce::Thread::sleep (100);
    }

    return {};
}

void InstallerProcess::pressReturn (const juce::String& windowId)
{
    runCommand ({ "xdotool", "windowfocus", "--sync", windowId });
    runCommand ({ "xdotool", "key", "Return" });
}

void InstallerProcess::click (const juce::String& windowId, int x, int y)
{
    runCommand ({ "xdotool", "mousemove", "--window", windowId, juce::String (x), juce::String (y), "click", "1" });
}

void InstallerProcess::requestClose (const juce::String& windowId)
{
    runCommand ({ PLUGSTALL_XCLOSE, windowId });
}

bool InstallerProcess::waitForExit (int timeoutMs)
{
    if (! process.waitForProcessToFinish (timeoutMs))
        return false;

    exitCode = process.getExitCode();

    // The installer's debug build and the sanitizers report on its output; none of that may pass unseen.
    auto output = getOutput();

    if (juceNotesBrokenNames)
        output = output.replace ("JUCE Assertion failure in juce_String.cpp:2134", "");

    for (auto* report : { "JUCE Assertion failure", "Leaked objects detected", "ERROR: AddressSanitizer",
                          "ERROR: LeakSanitizer", "runtime error:" })
        EXPECT_FALSE (output.contains (report)) << output;

    return true;
}

juce::String InstallerProcess::getOutput() const
{
    return log.loadFileAsString();
}
