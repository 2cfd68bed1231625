// The installer's entry point on Windows, linked into each installer executable (not into plugstall_core).
//
// The installer runs with administrator rights from wherever it was downloaded, and Windows looks for a DLL
// that is not one of its known DLLs in the program's own folder first: a DLL that a web page dropped into
// Downloads would run elevated inside it. So the very first thing the process does, before the C runtime,
// the static initialisers and JUCE start, is to restrict the DLL search to the system folder; and the DLLs
// that are not known DLLs are delay-loaded (cmake/WindowsDelayLoad.cmake) from the system folder only.

#include <juce_core/juce_core.h>

#include <windows.h>

#include <delayimp.h>

extern "C" int WinMainCRTStartup();

namespace
{
using SetDefaultDllDirectoriesFunction = BOOL (WINAPI*) (DWORD);

// Windows 8 and later, and Vista and 7 with update KB2533623: the flags of LoadLibraryEx that confine a
// search to the system folder exist only there, so it is looked up rather than imported.
bool systemFolderSearchAvailable = false;

void restrictDllSearchToSystemFolder()
{
    // No current folder and no folder of the program's choosing in the search, on every version.
    SetDllDirectoryW (L"");

    auto* kernel = GetModuleHandleW (L"kernel32.dll");
    auto* function = kernel != nullptr ? GetProcAddress (kernel, "SetDefaultDllDirectories") : nullptr;
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction> (reinterpret_cast<void*> (function));

    systemFolderSearchAvailable = setDefaultDllDirectories != nullptr && setDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

FARPROC WINAPI loadDelayedDllFromSystemFolder (unsigned notice, PDelayLoadInfo info)
{
    // The helper writes each function's address into its slot, which dlltool puts in the import section,
    // and newer GNU linkers (Debian 13's binutils 2.44; not 2.40) mark that section read-only. The page is
    // made writable, as older linkers left it; without this the first delay-loaded call faults.
    if (notice == dliStartProcessing && info != nullptr && info->ppfn != nullptr)
    {
        DWORD previous = 0;
        VirtualProtect (info->ppfn, sizeof (*info->ppfn), PAGE_READWRITE, &previous);
        return nullptr;
    }

    if (notice != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr)
        return nullptr;

    const juce::String name (info->szDll);
    HMODULE module = nullptr;

    if (systemFolderSearchAvailable)
    {
        module = LoadLibraryExW (name.toWideCharPointer(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    else
    {
        // Without the search flags: the full path, and that DLL's own imports from its folder too.
        const auto path = juce::File::getSpecialLocation (juce::File::windowsSystemDirectory).getChildFile (name);
        module = LoadLibraryExW (path.getFullPathName().toWideCharPointer(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }

    return reinterpret_cast<FARPROC> (reinterpret_cast<void*> (module));
}
} // namespace

// MinGW's delay-load helper asks this hook before it loads a DLL by its bare name itself.
PfnDliHook __pfnDliNotifyHook2 = loadDelayedDllFromSystemFolder;

// Named as the entry point by the link (cmake/PlugstallPayload.cmake), in place of the C runtime's own.
extern "C" int plugstallEntryPoint()
{
    restrictDllSearchToSystemFolder();
    return WinMainCRTStartup();
}
