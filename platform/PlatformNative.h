#pragma once

#include "platform/Platform.h"

/** What each system's file of the platform layer provides to the rules that all systems share. */
namespace platform::native
{
    // The tags of winnt.h, spelled out so that the rule builds and is tested everywhere.
    constexpr juce::uint32 reparseTagSymbolicLink = 0xA000000C; // IO_REPARSE_TAG_SYMLINK
    constexpr juce::uint32 reparseTagJunction = 0xA0000003;     // IO_REPARSE_TAG_MOUNT_POINT

    /** The entry's reparse tag as the system reports it; 0 for an entry that is no reparse point. */
    juce::uint32 readReparseTag (const juce::File& file);

    /** True for a plain file: not a folder, a device, a pipe or anything else the system lists beside files. */
    bool isPlainFile (const juce::File& file);

    /** The answers of IsWow64Process2 and IsWow64Process for this process. */
    WowAnswers readWowAnswers();

    /** One Restart Manager session that registers the files: the programs it lists, or nothing when
        Restart Manager is missing or the session failed. */
    std::optional<std::vector<RunningProgram>> listProgramsHoldingFiles (const juce::Array<juce::File>& files);

    /** Makes the window answer no to the session's end and gives Windows the reason
        (ShutdownBlockReasonCreate); nothing on Linux. */
    void blockSessionEnd (void* windowHandle, const juce::String& reason);

    /** Undoes blockSessionEnd (ShutdownBlockReasonDestroy). */
    void allowSessionEnd (void* windowHandle);

    /** Dispatches one batch of the messages already waiting; false when none was waiting. Never waits. */
    bool dispatchWaitingMessages();
}
