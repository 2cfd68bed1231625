// Updates beside today's full rewrite, in one run: a product installed fresh, then installed again over the
// same version and over a version whose plug-in binaries alone changed, each once keeping the files that are
// the payload's and once rewriting everything as before; beside a plain read of the installed files (cat to
// /dev/null) and one decompression of the payload. The installed files' pages are dropped from the cache before
// every step alike. Prints medians; asserts nothing.
//
//   plugstall_update_benchmark <product.zip> [runs]
//
// Times are every row's installation run, status lines included (the confirmation to the end box, less the
// boxes); bytes are the installer's own count of the payload's bytes it handed to the file system, and the
// process's wchar from /proc/self/io as a cross-check (which also counts what goes to the display). Needs a
// display (JUCE's GUI) and cat.
#include "app/MyLookAndFeel.h"
#include "fileops/ProgramsHoldingFiles.h"
#include "fileops/UnchangedFiles.h"
#include "locations/FormatVariants.h"
#include "platform/Platform.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

#include <X11/Xlib.h> // last: its macros clash with names in the headers above

namespace
{
    int ignoreXErrors (Display*, XErrorEvent*)
    {
        return 0;
    }

    double secondsSince (juce::int64 startTicks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    }

    template <typename T>
    T median (std::vector<T> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    juce::int64 readWchar()
    {
        for (auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/io").loadFileAsString()))
            if (line.startsWith ("wchar:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return 0;
    }

    juce::Array<juce::File> filesBelow (const juce::File& prefixRoot)
    {
        juce::Array<juce::File> files;

        for (auto& folder : { prefixRoot.getChildFile ("Program Files"), prefixRoot.getChildFile ("Program Files (x86)"),
                              prefixRoot.getChildFile ("ProgramData") })
            if (folder.isDirectory())
                files.addArray (folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no));

        return files;
    }

    /** Written out and dropped from the page cache, these files alone: the next step reads them from the disk. */
    void dropFromCache (const juce::Array<juce::File>& files)
    {
        for (auto& file : files)
        {
            auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY);

            if (fd < 0)
                continue;

            fdatasync (fd);
            posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
            close (fd);
        }
    }

    struct Step
    {
        double seconds = 0;
        juce::int64 bytesWritten = 0, wchar = 0, readBack = 0, unpacked = 0;
        int statusLines = 0;
    };

    // Each new status line runs the message loop for this long, whatever the work (showStatus).
    constexpr double secondsPerStatusLine = 0.05;

    /** Every row of the product on, at its default folder, installed as the run after the confirmation does. */
    Step installAllRows (const juce::Array<PayloadChunk>& chunks, MyLookAndFeel& lookAndFeel, bool keepUnchanged)
    {
        MainContentComponent mcc ("", &lookAndFeel, chunks);

        if (! mcc.waitForIntegrityCheck())
            std::cerr << "the payload is damaged\n";

        for (auto* row : mcc.installers)
        {
            row->initialise();
            row->enableToggle.setToggleState (true, juce::dontSendNotification);
        }

        mcc.logEditor.setVisible (true);
        auto logStart = mcc.logEditor.getText().length();
        fileops::setKeepingUnchangedFilesForBenchmarks (keepUnchanged);
        auto bytesBefore = fileops::getBytesWrittenSoFar();
        auto readBefore = fileops::getBytesReadSoFar();
        auto wcharBefore = readWchar();
        auto start = juce::Time::getHighResolutionTicks();

        // As after the confirmation: the binaries that will be replaced are found first, for the question
        // about the programs that hold them (which here no program does).
        mcc.findPluginBinariesOfRun (true);

        for (auto* row : mcc.installers)
        {
            if (! mcc.isEligible (*row))
                continue;

            if (! row->install())
                std::cerr << "install failed for " << row->getLocationKeySuffix() << "\n";

            mcc.showStatus ({});
        }

        auto readAfter = fileops::getBytesReadSoFar();
        Step step { secondsSince (start), fileops::getBytesWrittenSoFar() - bytesBefore, readWchar() - wcharBefore,
                    readAfter.readBack - readBefore.readBack, readAfter.unpacked - readBefore.unpacked,
                    juce::StringArray::fromLines (mcc.logEditor.getText().substring (logStart).trimEnd()).size() };
        fileops::setKeepingUnchangedFilesForBenchmarks (true);
        return step;
    }

    /** The plug-in binaries of an installation, each given other bytes of its size: what a release that
        changed only its binaries finds on the disk. */
    void changePluginBinaries (const juce::Array<PayloadChunk>& chunks, MyLookAndFeel& lookAndFeel, int seed)
    {
        MainContentComponent mcc ("", &lookAndFeel, chunks);

        for (auto* row : mcc.installers)
        {
            row->initialise();

            if (dynamic_cast<MainContentComponent::LibraryInstaller*> (row) != nullptr)
                continue;

            for (auto& binary : fileops::findPluginBinaries (row->getTargetFile()))
            {
                juce::MemoryBlock bytes ((size_t) binary.getSize());
                juce::Random (seed).fillBitsRandomly (bytes.getData(), bytes.getSize());
                binary.getParentDirectory().setReadOnly (false, false);
                binary.replaceWithData (bytes.getData(), bytes.getSize());
            }
        }
    }

    double readWithCat (const juce::Array<juce::File>& files)
    {
        juce::StringArray command { "cat" };

        for (auto& file : files)
            command.add (file.getFullPathName());

        auto start = juce::Time::getHighResolutionTicks();
        juce::ChildProcess cat;

        if (! cat.start (command, 0))
        {
            std::cerr << "cat could not be started\n";
            std::exit (1);
        }

        cat.waitForProcessToFinish (-1);
        return secondsSince (start);
    }

    /** Every entry read to its end, as the installation reads the payload once. */
    double decompressOnce (const juce::MemoryBlock& zipData)
    {
        juce::MemoryInputStream source (zipData, false);
        juce::ZipFile zip (source);
        juce::HeapBlock<char> block (65536);
        auto start = juce::Time::getHighResolutionTicks();

        for (int i = 0; i < zip.getNumEntries(); ++i)
            if (std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i)); stream != nullptr)
                while (stream->read (block, 65536) > 0)
                {
                }

        return secondsSince (start);
    }
}

int main (int argc, char** argv)
{
    juce::String reason;

    if (argc < 2 || ! platform::canOpenDisplay (reason))
    {
        std::cerr << (argc < 2 ? "usage: plugstall_update_benchmark <product.zip> [runs]" : reason) << "\n";
        return 1;
    }

    XSetErrorHandler (ignoreXErrors);
    juce::ScopedJuceInitialiser_GUI juce;
    MyLookAndFeel lookAndFeel;
    QuitRecorder quits;

    auto runs = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 3;
    juce::MemoryBlock zip;

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).loadFileAsData (zip))
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

    juce::Array<PayloadChunk> chunks;

    for (size_t offset = 0; offset < zip.getSize(); offset += payloadChunkSize)
        chunks.add ({ static_cast<const char*> (zip.getData()) + offset, juce::jmin (payloadChunkSize, zip.getSize() - offset) });

    const juce::StringArray names { "fresh installation", "same version, keeping what is equal", "same version, full rewrite",
                                    "binaries changed, keeping what is equal", "binaries changed, full rewrite" };
    std::map<juce::String, std::vector<Step>> steps;
    std::vector<double> reads, decompressions;
    int files = 0;
    juce::int64 installedBytes = 0;

    for (int run = 0; run < runs; ++run)
    {
        TestPrefix prefix;
        auto measure = [&] (const juce::String& name, bool keep)
        {
            dropFromCache (filesBelow (prefix.driveC));
            steps[name].push_back (installAllRows (chunks, lookAndFeel, keep));
        };

        measure (names[0], true);

        auto installed = filesBelow (prefix.driveC);
        files = installed.size();
        installedBytes = 0;

        for (auto& file : installed)
            installedBytes += file.getSize();

        dropFromCache (installed);
        reads.push_back (readWithCat (installed));
        decompressions.push_back (decompressOnce (zip));

        // Keeping and rewriting take turns, so both find the disk alike.
        measure (names[1], true);
        measure (names[2], false);
        changePluginBinaries (chunks, lookAndFeel, run * 2 + 1);
        measure (names[3], true);
        changePluginBinaries (chunks, lookAndFeel, run * 2 + 2);
        measure (names[4], false);
    }

    std::cout << "payload: " << zip.getSize() << " bytes; installed " << files << " files, " << installedBytes
              << " bytes; median of " << runs << " runs\n";

    for (auto& name : names)
    {
        std::vector<double> seconds;
        std::vector<double> work;
        std::vector<juce::int64> written, wchar, readBack, unpacked;
        std::vector<int> lines;

        for (auto& step : steps[name])
        {
            seconds.push_back (step.seconds);
            work.push_back (step.seconds - step.statusLines * secondsPerStatusLine);
            written.push_back (step.bytesWritten);
            wchar.push_back (step.wchar);
            readBack.push_back (step.readBack);
            unpacked.push_back (step.unpacked);
            lines.push_back (step.statusLines);
        }

        std::cout << "  " << name.paddedRight (' ', 42) << juce::String (median (seconds), 2) << " s ("
                  << median (lines) << " status lines; beside their pauses " << juce::String (median (work), 2)
                  << " s), written " << median (written) << " bytes (wchar " << median (wchar) << "), compared "
                  << median (readBack) << " bytes read back and " << median (unpacked) << " unpacked\n";
    }

    std::cout << "  " << juce::String ("cat of the installed files to /dev/null").paddedRight (' ', 42)
              << juce::String (median (reads), 2) << " s\n"
              << "  " << juce::String ("one decompression of the payload").paddedRight (' ', 42)
              << juce::String (median (decompressions), 2) << " s\n";

    return 0;
}
