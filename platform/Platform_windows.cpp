// The Windows layer: JUCE's own behaviour, and Windows' answers where JUCE has none.
#include "platform/Platform.h"
#include "platform/PlatformNative.h"

#if JUCE_WINDOWS

 #include <juce_gui_basics/juce_gui_basics.h>
 #include <windows.h>

 #include <string>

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

void quietenHarmlessDisplayErrors()
{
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

bool isPlainFile (const juce::File& file)
{
    auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

namespace
{
    // Restart Manager's declarations (restartmanager.h), spelled out: its DLL is loaded by hand, and only
    // when it is there at all.
    constexpr int rmSessionKeyLength = 32; // CCH_RM_SESSION_KEY: a GUID in hexadecimal digits
    constexpr int rmMaxAppName = 255;      // CCH_RM_MAX_APP_NAME
    constexpr int rmMaxServiceName = 63;   // CCH_RM_MAX_SVC_NAME

    struct RmUniqueProcess
    {
        DWORD dwProcessId;
        FILETIME ProcessStartTime;
    };

    struct RmProcessInfo
    {
        RmUniqueProcess Process;
        WCHAR strAppName[rmMaxAppName + 1];
        WCHAR strServiceShortName[rmMaxServiceName + 1];
        int ApplicationType; // RM_APP_TYPE
        ULONG AppStatus;
        DWORD TSSessionId;
        BOOL bRestartable;
    };

    static_assert (sizeof (RmProcessInfo) == 668, "RM_PROCESS_INFO as Windows lays it out");

    using RmStartSessionFunction = DWORD (WINAPI*) (DWORD*, DWORD, WCHAR*);
    using RmRegisterResourcesFunction = DWORD (WINAPI*) (DWORD, UINT, LPCWSTR*, UINT, RmUniqueProcess*, UINT, LPCWSTR*);
    using RmGetListFunction = DWORD (WINAPI*) (DWORD, UINT*, UINT*, RmProcessInfo*, DWORD*);
    using RmEndSessionFunction = DWORD (WINAPI*) (DWORD);

    /** rstrtmgr.dll is no known DLL: it is loaded from the system folder alone, as the delay-loaded DLLs
        are (platform/WindowsEntryPoint.cpp), never from the folder the installer was started from. */
    HMODULE loadFromSystemFolder (const wchar_t* name)
    {
        if (auto* module = LoadLibraryExW (name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
            return module;

        // Windows without the search flags refuses the call: the full path then, and that DLL's own imports
        // from its folder too.
        if (GetLastError() != ERROR_INVALID_PARAMETER)
            return nullptr;

        auto path = juce::File::getSpecialLocation (juce::File::windowsSystemDirectory).getChildFile (juce::String (name));
        return LoadLibraryExW (path.getFullPathName().toWideCharPointer(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }

    template <typename Function>
    Function lookUp (HMODULE module, const char* name)
    {
        return module != nullptr ? reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (module, name)))
                                 : nullptr;
    }

    /** Loaded at the first question and kept for the rest of the run. */
    struct RestartManager final
    {
        RestartManager()
            : module (loadFromSystemFolder (L"rstrtmgr.dll")),
              startSession (lookUp<RmStartSessionFunction> (module, "RmStartSession")),
              registerResources (lookUp<RmRegisterResourcesFunction> (module, "RmRegisterResources")),
              getList (lookUp<RmGetListFunction> (module, "RmGetList")),
              endSession (lookUp<RmEndSessionFunction> (module, "RmEndSession"))
        {
        }

        bool isAvailable() const
        {
            return startSession != nullptr && registerResources != nullptr && getList != nullptr && endSession != nullptr;
        }

        HMODULE module;
        RmStartSessionFunction startSession;
        RmRegisterResourcesFunction registerResources;
        RmGetListFunction getList;
        RmEndSessionFunction endSession;
    };

    std::optional<std::vector<RunningProgram>> readProgramList (const RestartManager& rm, DWORD session)
    {
        std::vector<RmProcessInfo> entries;

        // The list can grow between asking for its length and reading it: then it is asked for again.
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            UINT needed = 0;
            auto count = (UINT) entries.size();
            DWORD rebootReasons = 0;
            auto status = rm.getList (session, &needed, &count, entries.empty() ? nullptr : entries.data(), &rebootReasons);

            if (status == ERROR_MORE_DATA)
            {
                entries.resize ((size_t) needed + 2);
                continue;
            }

            if (status != ERROR_SUCCESS)
                return std::nullopt;

            std::vector<RunningProgram> programs;

            for (UINT i = 0; i < count && i < (UINT) entries.size(); ++i)
            {
                auto& entry = entries[(size_t) i];
                auto started = ((juce::int64) entry.Process.ProcessStartTime.dwHighDateTime << 32)
                               | (juce::int64) entry.Process.ProcessStartTime.dwLowDateTime;
                programs.push_back ({ juce::String (entry.strAppName, (size_t) rmMaxAppName + 1),
                                      (juce::uint32) entry.Process.dwProcessId, started });
            }

            return programs;
        }

        return std::nullopt;
    }
}

std::optional<std::vector<RunningProgram>> listProgramsHoldingFiles (const juce::Array<juce::File>& files)
{
    static const RestartManager rm;

    if (! rm.isAvailable())
        return std::nullopt;

    DWORD session = 0;
    WCHAR sessionKey[rmSessionKeyLength + 1] = {};

    if (rm.startSession (&session, 0, sessionKey) != ERROR_SUCCESS)
        return std::nullopt;

    std::vector<std::wstring> paths;
    std::vector<LPCWSTR> names;

    for (auto& file : files)
        paths.push_back (std::wstring (file.getFullPathName().toWideCharPointer()));

    for (auto& path : paths)
        names.push_back (path.c_str());

    std::optional<std::vector<RunningProgram>> programs;

    if (rm.registerResources (session, (UINT) names.size(), names.data(), 0, nullptr, 0, nullptr) == ERROR_SUCCESS)
        programs = readProgramList (rm, session);

    rm.endSession (session);
    return programs;
}

namespace
{
    HWND blockedWindow = nullptr;
    WNDPROC windowProcBeforeBlock = nullptr;

    LRESULT CALLBACK answerNoToSessionEnd (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // JUCE would ask the application, and answer yes once any quit is pending (a close during a row):
        // the window says no by itself, so that Windows never ends the process in the middle of a file.
        if (message == WM_QUERYENDSESSION)
            return FALSE;

        return CallWindowProcW (windowProcBeforeBlock, window, message, wParam, lParam);
    }
}

void blockSessionEnd (void* windowHandle, const juce::String& reason)
{
    auto window = static_cast<HWND> (windowHandle);

    if (blockedWindow == nullptr)
    {
        blockedWindow = window;
        windowProcBeforeBlock = reinterpret_cast<WNDPROC> (
            SetWindowLongPtrW (window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (answerNoToSessionEnd)));
    }

    ShutdownBlockReasonCreate (window, reason.toWideCharPointer());
}

void allowSessionEnd (void* windowHandle)
{
    auto window = static_cast<HWND> (windowHandle);
    ShutdownBlockReasonDestroy (window);

    if (window == blockedWindow)
    {
        SetWindowLongPtrW (window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (windowProcBeforeBlock));
        blockedWindow = nullptr;
        windowProcBeforeBlock = nullptr;
    }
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
