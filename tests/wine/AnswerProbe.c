/* Asks a program's main window every 100 ms to answer a message, as Windows does before it calls a window
   "Not Responding", and prints the longest answer once the window is gone or the stop file exists.

     answer_probe.exe <window title> <stop file>

   Prints "answers <count> longest <ms> unanswered <count>". A window that does not answer within 10 s
   counts as unanswered, and as 10000 ms. Built with i686-w64-mingw32-gcc by tests/wine/run.sh.

     answer_probe.exe <window title> --query-end-session

   Asks the window once, as Windows does before a sign-out, whether the session may end (WM_QUERYENDSESSION)
   and prints "query-end-session <answer> reason <text>", the text being what ShutdownBlockReasonQuery gives
   for the window ("none" when it gives nothing). It never sends WM_ENDSESSION: the session goes on. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* The reason is UTF-16 and may hold characters beyond the console's code page: printed as UTF-8. */
static void printReason (HWND window)
{
    WCHAR reason[256];
    char utf8[1024];
    DWORD length = 256;

    if (! ShutdownBlockReasonQuery (window, reason, &length) || length == 0
        || WideCharToMultiByte (CP_UTF8, 0, reason, -1, utf8, (int) sizeof (utf8), NULL, NULL) == 0)
    {
        printf ("none\n");
        return;
    }

    printf ("%s\n", utf8);
}

static int queryEndSession (HWND window)
{
    DWORD_PTR result = 0;

    if (SendMessageTimeoutA (window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result) == 0)
    {
        printf ("query-end-session unanswered reason ");
        printReason (window);
        return 0;
    }

    printf ("query-end-session %lu reason ", (unsigned long) result);
    printReason (window);
    return 0;
}

int main (int argc, char** argv)
{
    HWND window = NULL;
    DWORD started, longest = 0;
    int answers = 0, unanswered = 0, i;

    if (argc != 3)
    {
        fprintf (stderr, "usage: answer_probe.exe <window title> <stop file>\n"
                         "       answer_probe.exe <window title> --query-end-session\n");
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
        return queryEndSession (window);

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
