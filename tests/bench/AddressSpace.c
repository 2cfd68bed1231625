/* The room a 32-bit program has beside an image as large as Plugstall.exe's: the address space it is given, the
   largest block it can still reserve, and how much the heap can still get in blocks of 1 MB. Built by
   tests/bench/big-product-32bit.sh twice, as it is and with -DIMAGE_BYTES=<the installer's image size>, which
   gives it an uninitialised section of that size, so that the loader places an image as large as the installer's
   where it places the installer's. Built without the large-address-aware flag: Wine gives a program with that
   flag 4 GB even in a 32-bit prefix, where 32-bit Windows gives every program 2 GB.

     plugstall_address_space.exe
*/
#include <windows.h>

#include <stdio.h>

#ifdef IMAGE_BYTES
static char image[IMAGE_BYTES];
 #define TEXT_OF(x) #x
 #define VALUE_OF(x) TEXT_OF (x)
#endif

static SIZE_T largestReservableMegabytes (void)
{
    SIZE_T low = 0, high = 4096;

    while (low < high)
    {
        SIZE_T middle = (low + high + 1) / 2;
        void* block = VirtualAlloc (NULL, middle << 20, MEM_RESERVE, PAGE_NOACCESS);

        if (block != NULL)
        {
            VirtualFree (block, 0, MEM_RELEASE);
            low = middle;
        }
        else
        {
            high = middle - 1;
        }
    }

    return low;
}

int main (void)
{
    MEMORYSTATUSEX status;
    SIZE_T largest;
    int blocks = 0;
    static void* taken[4096];
    const char* with = "alone";

#ifdef IMAGE_BYTES
    /* Touched, so that the section is really there. */
    ((volatile char*) image)[0] = 1;
    ((volatile char*) image)[IMAGE_BYTES - 1] = 1;
    with = "with an image of " VALUE_OF (IMAGE_BYTES) " bytes";
#endif

    status.dwLength = sizeof (status);
    GlobalMemoryStatusEx (&status);
    largest = largestReservableMegabytes();

    while (blocks < 4096 && (taken[blocks] = HeapAlloc (GetProcessHeap(), 0, 1024 * 1024)) != NULL)
        ++blocks;

    printf ("%s: address space %lu MB, largest block %lu MB, the heap takes %d MB more\n", with,
            (unsigned long) (status.ullTotalVirtual >> 20), (unsigned long) largest, blocks);

    while (blocks > 0)
        HeapFree (GetProcessHeap(), 0, taken[--blocks]);

    return 0;
}
