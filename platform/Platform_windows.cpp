// The Windows layer: JUCE's own behaviour, and Windows' answers where JUCE has none.
#include "platform/Platform.h"
#include "platform/PlatformNative.h"

#if JUCE_WINDOWS

 #include <juce_gui_basics/juce_gui_basics.h>
 #include <windows.h>

namespace juce
{
    // The step of JUCE's message loop (juce_events, not in its headers): dispatches what is waiting and,
    // when told to, returns at once if nothing is.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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

bool isOperatingSystem64Bit()
{
    return juce::SystemStats::isOperatingSystem64Bit();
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

bool dispatchWaitingMessages()
{
    // JUCE's own step of its message loop; told not to wait, it peeks first and takes one message. Peeking
    // also delivers the messages that other programs send to the window, which Windows' hang detection does.
    return juce::dispatchNextMessageOnSystemQueue (true);
}
} // namespace native

} // namespace platform

#endif
