// A disk as slow as a busy one, for a real installer process (LD_PRELOAD): each write of a block to a file
// below the folder named by PLUGSTALL_SLOW_DISK ("<milliseconds>:<folder>") first waits that long, blocked
// as a write to a slow disk is. Other writes, and every read, go on as they are.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    using Write = ssize_t (*) (int, const void*, size_t);
    static auto realWrite = reinterpret_cast<Write> (dlsym (RTLD_NEXT, "write"));

    // The block the installer writes is 64 KiB; lines of text to a terminal or log are left alone.
    if (auto* setting = getenv ("PLUGSTALL_SLOW_DISK"); setting != nullptr && size >= 4096)
    {
        auto milliseconds = atol (setting);
        auto* folder = strchr (setting, ':');
        char link[64], path[PATH_MAX];
        snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
        auto length = readlink (link, path, sizeof (path) - 1);

        if (folder != nullptr && length > 0)
        {
            path[length] = 0;
            ++folder;

            if (strncmp (path, folder, strlen (folder)) == 0)
            {
                timespec pause { milliseconds / 1000, (milliseconds % 1000) * 1000000L };
                nanosleep (&pause, nullptr);
            }
        }
    }

    return realWrite (fd, data, size);
}
