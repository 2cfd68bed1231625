/* Asks a program's main window every 100 ms to answer a message, as Windows does before it calls a window
   "Not Responding", and prints the longest answer once the window is gone or the stop file exists.

     answer_probe.exe <window title> <stop file>

   Prints "answers <count> longest <ms> unanswered <count>". A window that does not answer within 10 s
   counts as unanswered, and as 10000 ms. Built with i686-w64-mingw32-gcc by tests/wine/run.sh.

     answer_probe.exe <window title> --query-end-session [<start file>]

   Asks the window once, as Windows does before a sign-out, whether the session may end (WM_QUERYENDSESSION)
   and prints "query-end-session <answer>" ("unanswered" after 10 s), once the start file exists when one is
   named: the probe is then ready, its own start (a second under Wine) already behind it. It never sends WM_ENDSESSION: the
   session goes on. It does not read the reason given with ShutdownBlockReasonCreate: Wine 8 has no
   ShutdownBlockReasonQuery (a call ends the program). */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static int queryEndSession (HWND window)
{
    DWORD_PTR result = 0;

    if (SendMessageTimeoutA (window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result) == 0)
        printf ("query-end-session unanswered\n");
    else
        printf ("query-end-session %lu\n", (unsigned long) result);

    return 0;
}

int main (int argc, char** argv)
{
    HWND window = NULL;
    DWORD started, longest = 0;
    int answers = 0, unanswered = 0, i;

    if (argc != 3 && ! (argc == 4 && strcmp (argv[2], "--query-end-session") == 0))
    {
        fprintf (stderr, "usage: answer_probe.exe <window title> <stop file>\n"
                         "       answer_probe.exe <window title> --query-end-session [<start file>]\n");
        return 2;
    }

    for (i = 0; i < 600 && window == NULL; ++i)
    {
        window = FindWindowA (NULL, argv[1]);

        if (window == NULL)
            Sleep (100);
    }

    if (window == NULL)
    {
        fprintf (stderr, "no window titled %s\n", argv[1]);
        return 1;
    }

    if (strcmp (argv[2], "--query-end-session") == 0)
    {
        while (argc == 4 && GetFileAttributesA (argv[3]) == INVALID_FILE_ATTRIBUTES)
            Sleep (5);

        return queryEndSession (window);
    }

    while (IsWindow (window) && GetFileAttributesA (argv[2]) == INVALID_FILE_ATTRIBUTES)
    {
        DWORD_PTR result = 0;
        DWORD took;
        started = GetTickCount();

        if (SendMessageTimeoutA (window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0)
        {
            ++answers;
            took = GetTickCount() - started;
        }
        else
        {
            ++unanswered;
            took = 10000;
        }

        if (took > longest)
            longest = took;

        if (took < 100)
            Sleep (100 - took);
    }

    printf ("answers %d longest %lu unanswered %d\n", answers, (unsigned long) longest, unanswered);
    return 0;
}
