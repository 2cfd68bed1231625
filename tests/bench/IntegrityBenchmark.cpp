// The payload's integrity check as the installer runs it from start-up, over product ZIPs: each ZIP mapped
// into memory the way the installer's payload lies in its mapped image, checked on the check's own thread.
// Prints figures; asserts nothing.
//
//   plugstall_integrity_benchmark <product.zip>...
//
// "cold" first asks the system to drop the ZIP's pages from its cache (only this file's, which needs no
// rights), so the check reads it from the disk as the installer reads a program just downloaded; "warm" runs
// again with the pages in memory. No display needed.
#include "payload/IntegrityCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

namespace
{
    void dropFromCache (const juce::File& file)
    {
        auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY);

        if (fd >= 0)
        {
            posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
            close (fd);
        }
    }

    /** Seconds until the check has read every entry, and what it found. */
    std::pair<double, juce::String> check (const juce::File& zip)
    {
        juce::MemoryMappedFile mapped (zip, juce::MemoryMappedFile::readOnly);

        if (mapped.getData() == nullptr)
            return { -1.0, "cannot map it" };

        auto start = juce::Time::getHighResolutionTicks();
        MainContentComponent::IntegrityCheck integrityCheck ({ mapped.getData(), mapped.getSize() });

        while (! integrityCheck.isFinished())
            juce::Thread::sleep (1);

        auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
        auto damaged = integrityCheck.getDamagedEntry();
        return { seconds, damaged.isEmpty() ? juce::String ("sound") : "damaged: " + damaged };
    }
}

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: plugstall_integrity_benchmark <product.zip>..." << std::endl;
        return 2;
    }

    std::cout << "payload (bytes)   cold s   warm s   cold MB/s  result  zip" << std::endl;

    for (int i = 1; i < argc; ++i)
    {
        auto zip = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        dropFromCache (zip);
        auto [cold, result] = check (zip);
        auto warm = check (zip).first;

        std::cout << juce::String (zip.getSize()).paddedLeft (' ', 15) << juce::String (cold, 2).paddedLeft (' ', 9)
                  << juce::String (warm, 2).paddedLeft (' ', 9)
                  << juce::String (juce::roundToInt ((double) zip.getSize() / 1.0e6 / juce::jmax (cold, 1.0e-6))).paddedLeft (' ', 12)
                  << "  " << result << "  " << zip.getFullPathName() << std::endl;
    }

    return 0;
}
