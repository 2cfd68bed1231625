#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the installation and the removal share: their boxes, the file write, and the hooks their tests need. */
namespace fileops
{
    /** The user's choice after a file-system operation failed. */
    enum class Answer
    {
        cancelInstallation = 0,
        retry = 1,
        ignore = 2
    };

    /** Asks "An error has occurred" with Retry, Ignore and "Cancel Installation"; after the message, the
        programs that hold its file, when Windows can say. */
    Answer askAfterFailure (const juce::String& message);

    /** Runs the operation until it succeeds, asking after every failure: it returns an empty text on
        success, else the question's message. False only when the user cancels the installation. */
    bool retryAfterFailure (const std::function<juce::String()>& operation);

    /** "Please contact support: Error Number: " with the number alone. */
    void showInternalError (int number);

    /** The same with a line break and a detail. */
    void showInternalError (int number, const juce::String& detail);

    /** The plain "Error" box. */
    void showError (const juce::String& message);

    /** Writes the data to a temporary file beside the target and moves it over the target, so a failed
        write never leaves half a file; empty data deletes the target. False when either step failed. */
    bool replaceThroughTemporaryFile (const juce::File& target, const juce::MemoryBlock& data);

    /** A new name beside the target for the temporary file that a write goes through, ".Brivance.dll.1a2b3c4d.tmp":
        a write cut off by a crash or a power cut leaves it behind, and hosts load every .dll, .vst3 or .clap in
        a plug-in folder, so it keeps an extension of its own. */
    juce::File getTemporaryFileFor (const juce::File& target);

    /** How many characters longer than its target's the temporary file's name is: "." before it, "." with
        8 hex digits and ".tmp" after it. Where long paths are not enabled, that is what must fit. */
    constexpr int temporaryNameExtraLength = 14;

    /** The name of the target whose temporary file has this name (getTemporaryFileFor), else empty. */
    juce::String getTargetOfTemporaryName (const juce::String& fileName);

    /** True for the name of a temporary file that a write of the target left behind: ours, or the one that
        installers before named like the plug-in itself (".Brivance_temp1a2b3c4d.dll"). */
    bool isLeftoverOf (const juce::String& fileName, const juce::String& targetName);

    /** Lets tests make named archive entries fail to open during extraction, which JUCE's own archive
        never does for an entry it lists; nullptr restores normal opening. */
    void setEntryOpenFailureForTests (std::function<bool (const juce::String& entryName)> shouldFail);

    /** True when a test wants this entry to fail to open. */
    bool entryOpenFailsForTests (const juce::String& entryName);
}
