/* A stand-in for a Windows DLL, as an attacker would drop it beside the installer in the Downloads folder.
   Loaded into a process, it leaves a marker named after itself in C:\planted-dll-markers and does nothing
   else; its exports (made by tests/wine/planted-dlls.sh) only return 0, so the process can still load it
   through its imports. Built without the C runtime: kernel32 alone. */
#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) reserved;

    if (reason == DLL_PROCESS_ATTACH)
    {
        WCHAR path[MAX_PATH + 64] = L"C:\\planted-dll-markers\\";
        WCHAR module[MAX_PATH];
        DWORD length = GetModuleFileNameW (instance, module, MAX_PATH);
        const WCHAR* name = module;
        HANDLE marker;

        for (DWORD i = 0; i < length; ++i)
            if (module[i] == L'\\' || module[i] == L'/')
                name = module + i + 1;

        CreateDirectoryW (path, NULL);
        lstrcatW (path, name);
        lstrcatW (path, L".loaded");

        marker = CreateFileW (path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);

        if (marker != INVALID_HANDLE_VALUE)
        {
            DWORD written = 0;
            WriteFile (marker, module, length * sizeof (WCHAR), &written, NULL);
            CloseHandle (marker);
        }
    }

    return TRUE;
}
