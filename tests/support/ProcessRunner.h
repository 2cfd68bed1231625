#pragma once

#include "support/TestPrefix.h"

/** A real installer process under the test's display and Wine prefix, driven from outside with xdotool. */
class InstallerProcess final
{
public:
    InstallerProcess (const juce::File& executable, const TestPrefix& prefix, const juce::StringArray& arguments = {});
    ~InstallerProcess();

    /** The X window id of the first window with exactly this title, or empty after the timeout. */
    juce::String waitForWindow (const juce::String& title, int timeoutMs = 20000);

    /** Focuses the window and presses Return, which presses a box's first button. */
    void pressReturn (const juce::String& windowId);

    /** Clicks at a point of the window. */
    void click (const juce::String& windowId, int x, int y);

    /** Sends the close request of the window's title-bar close button. */
    void requestClose (const juce::String& windowId);

    /** True while the process has not ended. */
    bool isRunning() const { return process.isRunning(); }

    /** True when the process ended within the time; then exitCode holds its code. */
    bool waitForExit (int timeoutMs = 20000);

    /** What the process wrote to stdout and stderr so far. */
    juce::String getOutput() const;

    juce::uint32 exitCode = 0;

    /** Set for a payload whose names JUCE's archive reader itself notes as not UTF-8 in a debug build, before
        the installer refuses it; reports of the sanitizers and of leaks still count. */
    bool juceNotesBrokenNames = false;

private:
    juce::ChildProcess process;
    juce::File log;
};

/** Runs a command and returns its standard output. A program that is not on the PATH fails the test (see
    requireTool) and gives an empty output. */
juce::String runCommand (const juce::StringArray& command);

/** True when the program can be started by its name. Else the current test fails, once, with a line that
    names the program and the Debian package that brings it, not with whatever symptom its absence causes
    later (a screenshot that is never taken reads as a missing focus outline). */
bool requireTool (const juce::String& program);

/** The installer built around the named fixture payload (tests/fixtures). */
inline juce::File fixtureInstaller (const juce::String& name)
{
    return juce::File (PLUGSTALL_FIXTURE_INSTALLERS).getChildFile (name);
}

/** An exit code as the system hands it back: Linux keeps only the low eight bits (2002 arrives as 210,
    3000 as 184). */
inline juce::uint32 asSeenByTheSystem (int exitCode)
{
   #if JUCE_WINDOWS
    return (juce::uint32) exitCode;
   #else
    return (juce::uint32) exitCode & 0xff;
   #endif
}
