// The payload's integrity check as the installer runs it from start-up, over product ZIPs: each ZIP mapped
// into memory the way the installer's payload lies in its mapped image, checked on the check's own thread.
// Prints figures; asserts nothing.
//
//   plugstall_integrity_benchmark <product.zip>...
//
// "cold" first asks the system to drop the ZIP's pages from its cache (only this file's, which needs no
// rights), so the check reads it from the disk as the installer reads a program just downloaded; "warm" runs
// again with the pages in memory. No display needed.
//
// Then the check where the system gives it no thread: on the message thread while "Install Now!" waits, once
// with the window served by a 50 ms turn of the message loop after every tenth of a second of work (as it
// was) and once served between the blocks without waiting (as it is); medians of three, warm.
#include "payload/IntegrityCheck.h"
#include "platform/Platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <vector>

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

    /** Median seconds of three checks on this thread, the message thread, each serving it as told. */
    double checkHere (const juce::File& zip, bool waitAfterWork)
    {
        juce::MemoryMappedFile mapped (zip, juce::MemoryMappedFile::readOnly);
        std::vector<double> runs;
        MainContentComponent::IntegrityCheck::refuseThreadsForTests (true);

        for (int run = 0; run < 3; ++run)
        {
            MainContentComponent::IntegrityCheck integrityCheck ({ mapped.getData(), mapped.getSize() });
            auto start = juce::Time::getHighResolutionTicks();
            auto lastStep = juce::Time::getMillisecondCounter();

            integrityCheck.runHere ([&]
            {
                if (! waitAfterWork)
                    platform::keepAnswering();
                else if (juce::Time::getMillisecondCounter() - lastStep >= 100)
                {
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                    lastStep = juce::Time::getMillisecondCounter();
                }

                return true;
            });

            runs.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start));
        }

        MainContentComponent::IntegrityCheck::refuseThreadsForTests (false);
        std::sort (runs.begin(), runs.end());
        return runs[1];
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

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    std::cout << "\nwithout a thread: 50 ms turn per 100 ms s   served between blocks s  zip" << std::endl;

    for (int i = 1; i < argc; ++i)
    {
        auto zip = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        auto waiting = checkHere (zip, true);
        auto serving = checkHere (zip, false);
        std::cout << juce::String (waiting, 2).paddedLeft (' ', 41) << juce::String (serving, 2).paddedLeft (' ', 25)
                  << "  " << zip.getFullPathName() << std::endl;
    }

    juce::MessageManager::deleteInstance();
    return 0;
}
