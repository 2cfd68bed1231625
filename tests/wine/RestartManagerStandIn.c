/* A stand-in for Windows' Restart Manager (rstrtmgr.dll), put in the prefix's system folder: Wine's own names
   no program at all. This one names programs for whatever files are registered, and its list grows between
   the first RmGetList and the retry, as Windows' does when a program opens the file in the meantime: two
   programs at first, five from then on. Each call is noted in C:\restart-manager.log ("list <room> of
   <holders>"), so the case can tell how the installer asked. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

typedef struct
{
    DWORD dwProcessId;
    FILETIME ProcessStartTime;
} RmUniqueProcess;

typedef struct
{
    RmUniqueProcess Process;
    WCHAR strAppName[256];
    WCHAR strServiceShortName[64];
    int ApplicationType;
    ULONG AppStatus;
    DWORD TSSessionId;
    BOOL bRestartable;
} RmProcessInfo;

static int listsGiven;

static void note (const char* text, unsigned a, unsigned b)
{
    FILE* log = fopen ("C:\\restart-manager.log", "a");

    if (log != NULL)
    {
        fprintf (log, text, a, b);
        fputc ('\n', log);
        fclose (log);
    }
}

DWORD WINAPI RmStartSession (DWORD* session, DWORD flags, WCHAR* key)
{
    (void) flags;
    *session = 1;
    wcscpy (key, L"00000000000000000000000000000001");
    listsGiven = 0;
    note ("start", 0, 0);
    return ERROR_SUCCESS;
}

DWORD WINAPI RmRegisterResources (DWORD session, UINT files, LPCWSTR* fileNames, UINT processes, RmUniqueProcess* ids,
                                  UINT services, LPCWSTR* serviceNames)
{
    (void) session; (void) fileNames; (void) processes; (void) ids; (void) services; (void) serviceNames;
    note ("register %u files", files, 0);
    return ERROR_SUCCESS;
}

DWORD WINAPI RmGetList (DWORD session, UINT* needed, UINT* room, RmProcessInfo* list, DWORD* rebootReasons)
{
    UINT holders = listsGiven++ == 0 ? 2 : 5, i;
    (void) session;
    *needed = holders;
    *rebootReasons = 0;
    note ("list %u of %u", *room, holders);

    if (*room < holders || list == NULL)
        return ERROR_MORE_DATA;

    for (i = 0; i < holders; ++i)
    {
        ZeroMemory (&list[i], sizeof (list[i]));
        list[i].Process.dwProcessId = 4310 + i;
        list[i].Process.ProcessStartTime.dwLowDateTime = 1000 + i;
        swprintf (list[i].strAppName, 256, L"Stand-in Host %u", i + 1);
        list[i].ApplicationType = 1; /* RmMainWindow */
    }

    *room = holders;
    return ERROR_SUCCESS;
}

DWORD WINAPI RmEndSession (DWORD session)
{
    (void) session;
    note ("end", 0, 0);
    return ERROR_SUCCESS;
}
