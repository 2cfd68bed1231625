#pragma once

#include "support/TestPrefix.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A real installer process under the test's display and Wine prefix, driven from outside with xdotool. */
class InstallerProcess final
{
public:
    /** The environment adds the prefix's variables and these ("NAME=value") to the test's own. With a limit
        of the size of each file it writes (in bytes, a multiple of 512), a write past it fails as on a full
        volume (RLIMIT_FSIZE, with SIGXFSZ ignored). */
    InstallerProcess (const juce::File& executable, const TestPrefix& prefix, const juce::StringArray& arguments = {},
                      const juce::StringArray& environment = {}, juce::int64 fileSizeLimit = 0);
    ~InstallerProcess();

    /** The X window id of the first window with exactly this title, or empty after the timeout. */
    juce::String waitForWindow (const juce::String& title, int timeoutMs = 20000);

    /** The main window once it takes clicks and keys: shown at its size (800 x 600, where it stays) and its
        page drawn. A window that has only just appeared may still stand at 0, 0 at 128 x 128, or be blank:
        a click sent then lands elsewhere or is lost. Empty after the timeout or when the process ended. */
    juce::String waitForMainWindow (int timeoutMs = 60000);

    /** True once no window with exactly this title is shown. */
    bool waitForWindowToGo (const juce::String& title, int timeoutMs = 30000);

    /** Waits for the box with exactly this title and answers it with a key (see answerBox). */
    testing::AssertionResult answer (const juce::String& title, const juce::String& key = "Return", int timeoutMs = 30000);

    /** Clicks at a point of the window. */
    void click (const juce::String& windowId, int x, int y);

    /** Clicks "I Agree" and waits for the licence page to go; false if it is still there after the timeout. */
    bool agreeToTheLicence (const juce::String& windowId, int timeoutMs = 30000);

    /** The main window once the licence is agreed to and the main page is shown, ready for its buttons. Empty
        when a step failed; the failure, naming the step, is added to the current test. */
    juce::String agreeAndWaitForMainPage (int timeoutMs = 60000);

    /** Clicks a button of the page and waits for the window with this title (a pattern); its id, or empty. */
    juce::String clickAndWaitForWindow (const juce::String& windowId, int x, int y, const juce::String& title,
                                   int timeoutMs = 30000);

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

/** True while the window exists and is mapped. */
bool isWindowShown (const juce::String& windowId);

/** Answers the box with a key and waits for it to go; fails if it stays. */
testing::AssertionResult answerBox (const juce::String& boxId, const juce::String& key, int timeoutMs = 30000);

/** A screenshot of the window, invalid when none could be taken. */
juce::Image screenshotOf (const juce::String& windowId);

/** Waits until the pixel of the window (800 x 600) meets the condition. */
bool waitForPixel (const juce::String& windowId, juce::Point<int> where, std::function<bool (juce::Colour)> condition,
                   int timeoutMs);

/** The colour of both pages behind their controls. */
const juce::Colour pageColour (0xff001f36);

/** Waits for the main page: "Uninstall" appears in the header when the start-up scan is done. */
bool waitForMainPage (const juce::String& windowId, int timeoutMs = 60000);

/** Runs a command and returns its standard output. A program that is not on the PATH fails the test (see
    requireTool) and gives an empty output. */
juce::String runCommand (const juce::StringArray& command);

/** True when the program can be started by its name. Else the current test fails, once, with a line that
    names the program and the Debian package that brings it, not with whatever symptom its absence causes
    later (a screenshot that is never taken reads as a missing focus outline). */
bool requireTool (const juce::String& program);

/** Starts an Xvfb of the test's own in server, on a display it picks itself (never one in use), with the
    further options given; the display's number, or "" when Xvfb is missing or did not start. */
juce::String startOwnXvfb (juce::ChildProcess& server, const juce::String& options = {});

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
