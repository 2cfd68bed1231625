#pragma once

#include <functional>
#include <optional>

/** Sets the process exit code and asks the message loop to stop. Returns at once; message thread only. */
void quitWithExitCode (int exitCode);

/** Asks the message loop to stop without touching the exit code. Returns at once; message thread only. */
void quitApplication();

/** The system asks the program to end (Windows before a sign-out or a shutdown, through JUCE's
    systemRequestedQuit): a quit as any other, except while a run writes or removes files
    (platform::isSessionEndBlocked). Then nothing happens, and JUCE answers the system no. */
void quitForTheSystem();

/** True once any quit has been requested. A flow that is under way stops at its next step when it sees
    this, as if the user had cancelled it, so that a quit never cuts an installation short in a file.
    From then on no search, box or other modal loop starts: JUCE's loops return at once after a quit, and
    a loop that waits for a timer would wait for ever. */
bool isQuitRequested();

/** In-process tests cannot let the message loop stop, so they record quit requests instead: the handler
    receives the exit code, or nothing for a plain quit. Pass nullptr to restore the real quit. */
void setQuitHandlerForTests (std::function<void (std::optional<int>)> handler);
