#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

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

    if (! child.start (command, juce::ChildProcess::wantStdOut))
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
