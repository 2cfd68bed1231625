// Installs the sample product's packages and files into an empty Wine prefix and compares, in the same
// run, with unzip of the same ZIP into a folder on the same disk. Prints figures; asserts nothing.
//
//   plugstall_install_benchmark [product.zip] [runs]
//
// Without a ZIP it uses the payload built into the installer. Needs a display (JUCE's GUI) and unzip.
#include "app/MyLookAndFeel.h"
#include "locations/FormatVariants.h"
#include "platform/Platform.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"

#include <sys/resource.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include <X11/Xlib.h> // last: its macros clash with names in the headers above

namespace
{
    // Without a window manager Xlib's default handler would end the process at the first BadAtom.
    int ignoreXErrors (Display*, XErrorEvent*)
    {
        return 0;
    }

    double secondsSince (juce::int64 startTicks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    juce::int64 peakResidentKiB (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        return usage.ru_maxrss;
    }

    juce::int64 sizeOfTree (const juce::File& folder)
    {
        juce::int64 total = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::no))
            total += entry.getFileSize();

        return total;
    }

    struct InstallTimes
    {
        double fullRuns = 0;   // install() of every row, with its status lines
        double fileWork = 0;   // the same writes without the status lines' message-loop pauses
        juce::int64 bytes = 0;
    };

    /** Every row of the product on, at its default folder in a fresh prefix. */
    void prepareRows (MainContentComponent& mcc)
    {
        for (auto* row : mcc.installers)
        {
            row->initialise();
            row->enableToggle.setToggleState (true, juce::dontSendNotification);
        }
    }

    InstallTimes installOnce (const juce::Array<PayloadChunk>& chunks, MyLookAndFeel& lookAndFeel)
    {
        InstallTimes times;

        {
            TestPrefix prefix;
            MainContentComponent mcc ("", &lookAndFeel, chunks);
            prepareRows (mcc);

            auto start = juce::Time::getHighResolutionTicks();

            for (auto* row : mcc.installers)
                if (mcc.isEligible (*row) && ! row->install())
                    std::cerr << "install failed for " << row->getLocationKeySuffix() << "\n";

            times.fullRuns = secondsSince (start);

            for (auto* row : mcc.installers)
                times.bytes += row->isPackage() ? sizeOfTree (row->getTargetFile()) : row->getTargetFile().getSize();
        }

        {
            TestPrefix prefix;
            MainContentComponent mcc ("", &lookAndFeel, chunks);
            prepareRows (mcc);

            auto start = juce::Time::getHighResolutionTicks();

            for (auto* row : mcc.installers)
            {
                if (! mcc.isEligible (*row))
                    continue;

                auto target = row->getTargetFile();
                target.getParentDirectory().createDirectory();

                if (row->isPackage())
                {
                    target.createDirectory();
                    auto error = mcc.extractArchiveFolder (row->getArchivePath(), target);

                    if (error.isNotEmpty())
                        std::cerr << error << "\n";
                }
                else if (auto stream = mcc.openArchiveEntry (row->getArchivePath()))
                {
                    juce::MemoryBlock data;
                    stream->readIntoMemoryBlock (data);
                    target.replaceWithData (data.getData(), data.getSize());
                }
            }

            times.fileWork = secondsSince (start);
        }

        return times;
    }

    double unzipOnce (const juce::File& zipFile, const juce::File& folder)
    {
        folder.deleteRecursively();
        folder.createDirectory();

        auto start = juce::Time::getHighResolutionTicks();
        juce::ChildProcess unzip;

        if (! unzip.start (juce::StringArray { "unzip", "-o", "-q", zipFile.getFullPathName(), "-d", folder.getFullPathName() }))
        {
            std::cerr << "unzip could not be started (scripts/install-deps.sh installs it)\n";
            std::exit (1);
        }

        unzip.waitForProcessToFinish (-1);
        return secondsSince (start);
    }
}

int main (int argc, char** argv)
{
    juce::String reason;

    if (! platform::canOpenDisplay (reason))
    {
        std::cerr << reason << "\n";
        return 1;
    }

    XSetErrorHandler (ignoreXErrors);
    juce::ScopedJuceInitialiser_GUI juce;
    MyLookAndFeel lookAndFeel;
    QuitRecorder quits;

    auto runs = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 5;
    auto scratch = juce::File::createTempFile ("plugstall-bench");
    scratch.createDirectory();

    // The same bytes for both sides: the ZIP named on the command line, or the built-in payload.
    juce::MemoryBlock zip;
    auto zipFile = scratch.getChildFile ("payload.zip");

    if (argc > 1)
    {
        juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])).loadFileAsData (zip);
    }
    else
    {
        for (auto& chunk : getEmbeddedPayloadChunks())
            zip.append (chunk.data, chunk.size);
    }

    zipFile.replaceWithData (zip.getData(), zip.getSize());

    juce::Array<PayloadChunk> chunks;

    for (size_t offset = 0; offset < zip.getSize(); offset += payloadChunkSize)
        chunks.add ({ static_cast<const char*> (zip.getData()) + offset, juce::jmin (payloadChunkSize, zip.getSize() - offset) });

    // The benchmark's own copy of the ZIP is in this figure; the installer's joined payload is not yet.
    auto peakBeforeRuns = peakResidentKiB (RUSAGE_SELF);

    // Install and unzip take turns, so both see the same state of the disk and its caches.
    std::vector<double> fullRuns, fileWork, unzips;
    juce::int64 installedBytes = 0;

    for (int i = 0; i < runs; ++i)
    {
        auto times = installOnce (chunks, lookAndFeel);
        fullRuns.push_back (times.fullRuns);
        fileWork.push_back (times.fileWork);
        installedBytes = times.bytes;
        unzips.push_back (unzipOnce (zipFile, scratch.getChildFile ("unzipped")));
    }

    auto unzippedBytes = sizeOfTree (scratch.getChildFile ("unzipped"));
    scratch.deleteRecursively();

    std::cout << "payload: " << zip.getSize() << " bytes; installed " << installedBytes << " bytes; unzip wrote "
              << unzippedBytes << " bytes (the whole archive)\n"
              << "median of " << runs << " runs:\n"
              << "  install runs (with status lines): " << juce::String (median (fullRuns) * 1000.0, 1) << " ms\n"
              << "  install file work alone:          " << juce::String (median (fileWork) * 1000.0, 1) << " ms\n"
              << "  unzip -o:                         " << juce::String (median (unzips) * 1000.0, 1) << " ms\n"
              << "  ratio file work / unzip:          " << juce::String (median (fileWork) / median (unzips), 2) << "\n"
              << "  ratio install runs / unzip:       " << juce::String (median (fullRuns) / median (unzips), 2) << "\n"
              << "peak resident memory: installer process " << peakResidentKiB (RUSAGE_SELF) << " KiB ("
              << peakBeforeRuns << " KiB before the first run), unzip " << peakResidentKiB (RUSAGE_CHILDREN) << " KiB\n";

    return 0;
}
