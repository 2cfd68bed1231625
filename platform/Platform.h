#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>
#include <vector>

namespace juce
{
    class Component;
}

/**
    The only place that knows which system the installer runs on.

    On Windows every call is JUCE's own behaviour. Elsewhere (the Linux build used for development and
    tests) the calls behave like Windows as seen inside a Wine prefix: drive C is $WINEPREFIX/drive_c
    (default ~/.wine/drive_c), so plug-ins land where Wine hosts look for them.
*/
namespace platform
{
    /** JUCE's special folders, except that the Windows folders that the installer writes to (program
        files, user and common application data) are taken from the Wine prefix on Linux. Nothing is
        created on disk by asking. */
    juce::File getSpecialLocation (juce::File::SpecialLocationType type);

    /** "C:\Program Files", the fallback for the 64-bit program files folder. */
    juce::File getDefaultProgramFiles64();

    /** The machine values of a PE header and of IsWow64Process2 (IMAGE_FILE_MACHINE_* of winnt.h, spelled
        out so that the rules build and are tested everywhere). */
    namespace machine
    {
        constexpr juce::uint16 unknown = 0; // IsWow64Process2's process machine for a process not under WOW64
        constexpr juce::uint16 x86 = 0x014c;
        constexpr juce::uint16 x64 = 0x8664;   // also the header of an ARM64EC binary
        constexpr juce::uint16 arm64 = 0xAA64; // also the header of an ARM64X binary

        /** "x86", "x64", "ARM64"; "machine 0x01C4" for the others. */
        juce::String getName (juce::uint16 machine);
    } // namespace machine

    /** What Windows answers about the machine to a 32-bit x86 program. */
    struct WowAnswers
    {
        /** kernel32 has IsWow64Process2 (Windows 10 1709 and later) and it answered. */
        bool hasIsWow64Process2 = false;

        /** IsWow64Process2's answers: the process's machine under WOW64 (machine::unknown when the process
            is not under WOW64) and the machine Windows itself runs on. */
        juce::uint16 processMachine = machine::unknown;
        juce::uint16 nativeMachine = machine::unknown;

        /** IsWow64Process's answer, which is FALSE for an x86 program on ARM64 Windows. */
        bool isWow64Process = false;
    };

    struct MachineInfo
    {
        bool isWindows64Bit = false;
        juce::uint16 nativeMachine = machine::x86;
        juce::uint16 processMachine = machine::x86;

        /** "x86 process on ARM64 Windows". */
        juce::String describe() const;
    };

    /** Windows is 64-bit when IsWow64Process2 names a 64-bit native machine (x64 or ARM64); where it does
        not exist or names a machine unknown here, IsWow64Process decides (before Windows 10 1709 a WOW64
        process meant x64 Windows: ARM64 Windows came with IsWow64Process2). */
    MachineInfo decideMachine (const WowAnswers& answers);

    /** The machine this process runs on, decided from the system's answers (decideMachine). On Linux the
        answers are those Wine gives: x86 Windows in a prefix marked "#arch=win32", else x64 Windows. */
    MachineInfo getMachine();

    /** True on 64-bit Windows, x64 and ARM64 alike (getMachine). */
    bool isOperatingSystem64Bit();

    /** Tests stand in Windows' answers for getMachine; std::nullopt restores the system's own. */
    void setWowAnswersOverrideForTests (std::optional<WowAnswers> answers);

    /** The drive root of a path as Windows shows it ("C:\"); on Linux "C:\" inside drive_c, else "Z:\". */
    juce::String getDriveRoot (const juce::File& file);

    /** The label of the volume holding the path; on Linux the content of drive_c/.windows-label for C:. */
    juce::String getVolumeLabel (const juce::File& file);

    /** Free bytes on the volume holding the path (walking up to an existing folder). */
    juce::int64 getBytesFreeOnVolume (const juce::File& file);

    /** Tests stand in their own free-space figure for getBytesFreeOnVolume; nullptr restores the real one. */
    void setFreeSpaceOverrideForTests (std::function<juce::int64 (const juce::File&)> figure);

    /** A running program as Windows' Restart Manager names it. */
    struct RunningProgram
    {
        juce::String name;          // the application's name, or a service's display name
        juce::uint32 processId = 0;
        juce::int64 startTime = 0;  // tells a process from a later one that got the same id

        bool operator== (const RunningProgram& other) const
        {
            return processId == other.processId && startTime == other.startTime;
        }
    };

    /** A program and the files, of those asked about, that it holds open. */
    struct ProgramHoldingFiles
    {
        RunningProgram program;
        juce::Array<juce::File> files;
    };

    /** Which running programs hold any of these files, each with the files it holds, in the order Windows
        lists them; an empty list when none does. Nothing when Windows cannot say: no Restart Manager, a
        session that failed, or Linux (unless a test stands in the answers). */
    std::optional<std::vector<ProgramHoldingFiles>> findProgramsHoldingFiles (const juce::Array<juce::File>& files);

    /** Tests stand in Restart Manager's answer to one session that registers these files: the programs
        it lists, or nothing for a session that failed. nullptr restores the real one. */
    void setRestartManagerOverrideForTests (
        std::function<std::optional<std::vector<RunningProgram>> (const juce::Array<juce::File>&)> answer);

    /** Whether an entry with this reparse tag is a link: only symbolic links and junctions (mount points).
        Everything else that Windows makes a reparse point (cloud placeholders such as OneDrive's,
        deduplicated files, app execution aliases, ...) is the file or folder it looks like. */
    bool isLinkReparseTag (juce::uint32 reparseTag);

    /** True for a symbolic link or a junction: what a removal takes away as a link and never enters, what
        frees nothing when removed. On Windows judged by the entry's reparse tag (isLinkReparseTag); on
        Linux a symbolic link, which Wine shows as one. */
    bool isLink (const juce::File& file);

    /** True for a plain file: no link (isLink), no folder, nothing but a file's bytes. */
    bool isPlainFile (const juce::File& file);

    /** Tests stand in a reparse tag for entries that have one on Windows (0: none, the entry's own rule
        applies); nullptr restores the real rule. */
    void setReparseTagOverrideForTests (std::function<juce::uint32 (const juce::File&)> tagOf);

    /** Deletes a file, a link, or a folder with everything below it. Links are deleted as links, never
        entered; every other folder is (JUCE's own stops at any reparse point and then fails on the folder).
        The window keeps answering while a big tree goes (keepAnswering). */
    bool deleteRecursively (const juce::File& file);

    /** Sets or clears the read-only attribute of a file or a whole tree. Links and junctions are neither
        changed nor entered. */
    bool setReadOnly (const juce::File& file, bool readOnly, bool recursive);

    /** Long work on the message thread calls this between small steps (a file, a block of data): once
        some tens of milliseconds have passed since the window was last served, it dispatches the messages
        that are waiting (painting, clicks, the close button, the system's "are you alive" checks) and
        returns without waiting for more. Cheap otherwise; does nothing off the message thread. What it
        dispatches may request a quit, which the work then sees through isQuitRequested. */
    void keepAnswering();

    /** While one exists, Windows' question whether the session may end (a sign-out or a shutdown,
        WM_QUERYENDSESSION) is answered no by the window, whatever JUCE would answer, and Windows shows the
        reason beside the program on its "preventing sign-out" screen (ShutdownBlockReasonCreate) until the
        block goes (ShutdownBlockReasonDestroy). The user can still force the end. Nothing to do on Linux.
        Message thread only. */
    class SessionEndBlock final
    {
    public:
        SessionEndBlock (juce::Component& window, const juce::String& reason);
        ~SessionEndBlock();

    private:
        void* windowHandle = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionEndBlock)
    };

    /** True while a SessionEndBlock exists: the program must not end for the system either. */
    bool isSessionEndBlocked();

    /** Tests see the system calls of a SessionEndBlock as they are made: the function's name
        ("ShutdownBlockReasonCreate", "ShutdownBlockReasonDestroy") and the reason given (empty for the
        second). The calls are still made. nullptr stops it. */
    void setSessionEndCallsRecorderForTests (std::function<void (const juce::String& function, const juce::String& reason)> recorder);

    /** Dispatches every message already waiting on the message thread, without waiting for any. */
    void dispatchPendingMessages();

    /** The settings file that Windows would use for these options: the options' default file on
        Windows, the same place inside the Wine prefix on Linux. */
    juce::File getSettingsFile (const juce::PropertiesFile::Options& options);

    /** Drive C of the Wine prefix (Linux only; on Windows the system drive's root). */
    juce::File getDriveC();

    /** Makes the message loop look at its quit flag again. JUCE 7's Linux loop can otherwise sleep for
        ever when a quit is requested from a callback that ran nested modal loops. Message thread only. */
    void wakeMessageLoop();

    /** Tells the window manager that the window's size is fixed at its current size. JUCE 7 does so for a
        window that is not resizable, but then overwrites that hint whenever it moves or sizes the window,
        which leaves a window manager free to resize it. Nothing to do on Windows. */
    void fixWindowSize (juce::Component& window);

    /** False, with a one-line reason, when no graphical display can be reached. */
    bool canOpenDisplay (juce::String& reason);

    /** Keeps the errors that every X display without a window manager gives JUCE out of the terminal: JUCE asks
        for and sets window properties by atoms that only a window manager makes, and a Debug build prints each
        refusal (BadAtom) as an "ERROR". Every other error of the display still reaches JUCE. Nothing to do on
        Windows. */
    void quietenHarmlessDisplayErrors();

    /** Whether the key (a JUCE key code: Return, Space) is down as far as the key events handled so far
        tell, which for a key press waiting to be handled is the state it was made in. Message thread only. */
    bool isKeyDown (int keyCode);

    /** True when the key is up on the keyboard itself and no key event waits to be handled: then a
        release that isKeyDown has not seen went to no window of this program. Message thread only. */
    bool isKeyUpWithNoKeyEventWaiting (int keyCode);

    /** Has the system report a key held down as repeated presses without releases between them. Windows
        does so by itself. Message thread only. */
    void reportKeyRepeatsAsHeldKeys();

    /** Raises the calling thread to normal priority. JUCE 7.0.5's Thread::setPriority does not on Windows:
        it hands the system the Thread object where the thread's handle belongs. Nothing to do on Linux,
        where JUCE gives ordinary threads no priorities. */
    bool raiseCurrentThreadToNormalPriority();

    /** While it exists, every event the window system has sent reaches JUCE soon after it arrives. JUCE 7's
        Linux loop takes the display's events only when its socket has data; an event that a round trip of
        its own (raising a window, painting) has already read from the socket waits in Xlib's queue until
        some later event arrives. A key pressed on a box just shown, or a close request during a search,
        was then handled only at the next mouse move or key. Nothing to do on Windows. Message thread only. */
    class WindowEventPump final : private juce::Timer
    {
    public:
        WindowEventPump();
        ~WindowEventPump() override;

    private:
        void timerCallback() override;

        unsigned long wakeWindow = 0, wakeAtom = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowEventPump)
    };
}
