// Holds a file open as a host holds a plug-in it has loaded: for reading, shared for reading only, so that
// Windows refuses to delete or replace it while this program runs.
//
//   plugstall_hold_file <file> <release file>
//
// Prints "holding" once the file is open and lets it go when the release file exists (after ten minutes
// at most).
#include <windows.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: plugstall_hold_file <file> <release file>\n");
        return 2;
    }

    auto handle = CreateFileA (argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        std::fprintf (stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }

    std::printf ("holding\n");
    std::fflush (stdout);

    for (int i = 0; i < 3000 && GetFileAttributesA (argv[2]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep (200);

    CloseHandle (handle);
    return 0;
}
