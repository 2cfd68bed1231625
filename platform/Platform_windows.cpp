// The Windows layer: JUCE's own behaviour, and Windows' answers where JUCE has none.
#include "platform/Platform.h"
#include "platform/PlatformNative.h"

#if JUCE_WINDOWS

 #include <juce_gui_basics/juce_gui_basics.h>
 #include <windows.h>

namespace platform
{

juce::File getSpecialLocation (juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation (type);
}

juce::File getDefaultProgramFiles64()
{
    return juce::File ("C:\\Program Files");
}

juce::String getDriveRoot (const juce::File& file)
{
    return file.getFullPathName().substring (0, 3);
}

juce::String getVolumeLabel (const juce::File& file)
{
    return file.getVolumeLabel();
}

juce::File getSettingsFile (const juce::PropertiesFile::Options& options)
{
    return options.getDefaultFile();
}

juce::File getDriveC()
{
    return juce::File ("C:\\");
}

bool canOpenDisplay (juce::String&)
{
    return true;
}

bool isKeyDown (int keyCode)
{
    // As of the key messages this thread has read, not as the keyboard is now: a key press still waiting
    // in the queue is judged by the state it was typed in.
    return (GetKeyState (keyCode) & 0x8000) != 0;
}

bool isKeyUpWithNoKeyEventWaiting (int keyCode)
{
    return (GetAsyncKeyState (keyCode) & 0x8000) == 0 && HIWORD (GetQueueStatus (QS_KEY)) == 0;
}

void reportKeyRepeatsAsHeldKeys()
{
}

bool raiseCurrentThreadToNormalPriority()
{
    return SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_NORMAL) != 0;
}

WindowEventPump::WindowEventPump() {}
WindowEventPump::~WindowEventPump() {}
void WindowEventPump::timerCallback() {}

void wakeMessageLoop()
{
}

void fixWindowSize (juce::Component&)
{
}

namespace native
{
WowAnswers readWowAnswers()
{
    WowAnswers answers;
    auto process = GetCurrentProcess();
    auto kernel32 = GetModuleHandleW (L"kernel32.dll");

    // Looked up rather than imported: Windows before 10 1709 lacks IsWow64Process2, and the oldest ones
    // IsWow64Process too, and the program must still start there.
    using IsWow64Process2Function = BOOL (WINAPI*) (HANDLE, USHORT*, USHORT*);
    using IsWow64ProcessFunction = BOOL (WINAPI*) (HANDLE, BOOL*);

    if (kernel32 == nullptr)
        return answers;

    if (auto isWow64Process2 = reinterpret_cast<IsWow64Process2Function> (reinterpret_cast<void (*)()> (GetProcAddress (kernel32, "IsWow64Process2"))))
    {
        USHORT processMachine = 0, nativeMachine = 0;

        if (isWow64Process2 (process, &processMachine, &nativeMachine))
        {
            answers.hasIsWow64Process2 = true;
            answers.processMachine = (juce::uint16) processMachine;
            answers.nativeMachine = (juce::uint16) nativeMachine;
        }
    }

    if (auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction> (reinterpret_cast<void (*)()> (GetProcAddress (kernel32, "IsWow64Process"))))
    {
        BOOL isWow64 = FALSE;
        answers.isWow64Process = isWow64Process (process, &isWow64) && isWow64 != FALSE;
    }

    return answers;
}

juce::uint32 readReparseTag (const juce::File& file)
{
    auto path = file.getFullPathName();
    auto attributes = GetFileAttributesW (path.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return 0;

    // The directory listing carries the tag, so the entry is not opened: opening a cloud placeholder
    // can make the system fetch it.
    WIN32_FIND_DATAW data {};
    auto handle = FindFirstFileW (path.toWideCharPointer(), &data);

    if (handle == INVALID_HANDLE_VALUE)
        return reparseTagSymbolicLink;

    FindClose (handle);

    // A reparse point whose tag cannot be told is taken for a link: entering a link could delete what it
    // leads to, while leaving a folder alone at worst fails to remove it.
    return data.dwReserved0 != 0 ? (juce::uint32) data.dwReserved0 : reparseTagSymbolicLink;
}
} // namespace native

} // namespace platform

#endif
