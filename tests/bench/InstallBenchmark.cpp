// Installs the sample product's packages and files into an empty Wine prefix and uninstalls them again, and
// compares, in the same run, with unzip of the same ZIP into a folder on the same disk and rm -rf of that
// folder. Prints figures; asserts nothing.
//
//   plugstall_install_benchmark [product.zip] [runs]
//   plugstall_install_benchmark --make-library <product.zip>
//
// Without a ZIP it uses the payload built into the installer. --make-library writes the sample product with
// a content library as makers ship them: about 2,000 files, presets of 1-10 KB and samples of 100 KB-2 MB
// that do not compress, in nested folders with spaces in their names. Needs a display (JUCE's GUI), unzip
// and rm.
#include "app/MyLookAndFeel.h"
#include "fileops/ArchiveExtraction.h"
#include "locations/FormatVariants.h"
#include "payload/PayloadIntegrity.h"
#include "platform/Platform.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/ZipFixture.h"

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

    int countFiles (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no).size();
    }

    struct InstallTimes
    {
        double fullRuns = 0;   // install() of every row, with its status lines
        double fileWork = 0;   // the same writes without the status lines' message-loop pauses
        double uninstall = 0;  // uninstall() of every row over what the full runs installed
        juce::int64 bytes = 0;
        int files = 0;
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
            {
                auto target = row->getTargetFile();
                times.bytes += row->isPackage() ? sizeOfTree (target) : target.getSize();
                times.files += row->isPackage() ? countFiles (target) : 1;
            }

            start = juce::Time::getHighResolutionTicks();

            for (auto* row : mcc.installers)
                if (mcc.isEligible (*row) && ! row->uninstall())
                    std::cerr << "uninstall failed for " << row->getLocationKeySuffix() << "\n";

            times.uninstall = secondsSince (start);

            for (auto* row : mcc.installers)
                if (row->getTargetFile().exists())
                    std::cerr << "left after the uninstallation: " << row->getTargetFile().getFullPathName() << "\n";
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
                else if (auto index = mcc.archive->getIndexOfFileName (row->getArchivePath()); index >= 0)
                {
                    // As the installer writes a single file: checked whole first, then written through a
                    // temporary file beside the target, checked again as it goes.
                    auto* entry = mcc.archive->getEntry (index);
                    auto checksum = (size_t) index < mcc.archiveChecksums.size() ? mcc.archiveChecksums[(size_t) index]
                                                                                 : std::nullopt;

                    if (payload::verifyEntry (*mcc.archive, index, checksum) != payload::EntryDamage::none)
                        std::cerr << row->getArchivePath() << " is damaged\n";

                    std::unique_ptr<juce::InputStream> stream (mcc.archive->createStreamForEntry (index));

                    if (stream == nullptr
                        || fileops::writeThroughTemporaryFile (target, *stream, entry->uncompressedSize, checksum)
                               != fileops::WriteResult::written)
                        std::cerr << "could not write " << target.getFullPathName() << "\n";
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

    double removeOnce (const juce::File& folder)
    {
        auto start = juce::Time::getHighResolutionTicks();
        juce::ChildProcess rm;

        if (rm.start (juce::StringArray { "rm", "-rf", folder.getFullPathName() }))
            rm.waitForProcessToFinish (-1);

        return secondsSince (start);
    }


    /** The sample product with a library of about 2,000 files of realistic sizes (see the top). */
    juce::MemoryBlock makeLibraryProduct()
    {
        auto zip = ZipFixture::product().addFolder ("ContentLibrary/");
        juce::Random random (2098);
        const char* banks[] = { "Factory Presets", "Artist Presets", "Legacy Presets" };
        const char* kinds[] = { "Halls and Rooms", "Plates and Springs", "Special Effects", "Vocals" };

        for (auto* bank : banks)
        {
            zip.addFolder ("ContentLibrary/" + juce::String (bank) + "/");

            for (auto* kind : kinds)
            {
                auto folder = "ContentLibrary/" + juce::String (bank) + "/" + kind + "/";
                zip.addFolder (folder);

                for (int i = 0; i < 107; ++i)
                {
                    // Presets are text-like and compress, as real ones do.
                    auto size = 1000 + random.nextInt (9000);
                    auto text = juce::String::repeatedString ("<param id=\"" + juce::String (i) + "\" value=\"0.5\"/>", size / 30 + 1);
                    zip.addText (folder + kind + " " + juce::String (i + 1) + ".vtl3", text.substring (0, size));
                }
            }
        }

        const char* kits[] = { "Acoustic Kit", "Brush Kit", "Electronic Kit", "Vintage Kit", "Room Kit", "Dry Kit" };
        const char* pieces[] = { "Kick", "Snare", "Tom", "Hi-Hat", "Ride", "Crash", "Clap", "Shaker" };
        zip.addFolder ("ContentLibrary/Drum Samples/");
        int seed = 0;

        for (auto* kit : kits)
        {
            auto folder = "ContentLibrary/Drum Samples/" + juce::String (kit) + "/";
            zip.addFolder (folder);

            for (auto* piece : pieces)
            {
                for (int velocity = 1; velocity <= 16; ++velocity)
                {
                    // Mostly a few hundred KB, one in eight up to 2 MB; audio does not compress, so it is stored.
                    auto size = (size_t) (random.nextInt (8) == 0 ? 500000 + random.nextInt (1500000) : 100000 + random.nextInt (300000));
                    auto name = folder + piece + " v" + juce::String (velocity);
                    zip.addFile (name + (velocity % 2 == 0 ? ".flac" : ".wav"), incompressibleBytes (size, ++seed), 0);

                    if (velocity == 1)
                        zip.addText (name + ".xml", "<sample piece=\"" + juce::String (piece) + "\"/>");
                }
            }
        }

        return zip.build();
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

    if (argc == 3 && juce::String (argv[1]) == "--make-library")
    {
        auto zip = makeLibraryProduct();
        auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        return out.replaceWithData (zip.getData(), zip.getSize()) ? 0 : 1;
    }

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
    std::vector<double> fullRuns, fileWork, uninstalls, unzips, removals;
    juce::int64 installedBytes = 0, unzippedBytes = 0;
    int installedFiles = 0, unzippedFiles = 0;

    for (int i = 0; i < runs; ++i)
    {
        auto times = installOnce (chunks, lookAndFeel);
        fullRuns.push_back (times.fullRuns);
        fileWork.push_back (times.fileWork);
        uninstalls.push_back (times.uninstall);
        installedBytes = times.bytes;
        installedFiles = times.files;

        auto unzipped = scratch.getChildFile ("unzipped");
        unzips.push_back (unzipOnce (zipFile, unzipped));
        unzippedBytes = sizeOfTree (unzipped);
        unzippedFiles = countFiles (unzipped);
        removals.push_back (removeOnce (unzipped));
    }

    scratch.deleteRecursively();

    std::cout << "payload: " << zip.getSize() << " bytes; installed " << installedFiles << " files, " << installedBytes
              << " bytes; unzip wrote " << unzippedFiles << " files, " << unzippedBytes << " bytes (the whole archive)\n"
              << "median of " << runs << " runs:\n"
              << "  install runs (with status lines): " << juce::String (median (fullRuns) * 1000.0, 1) << " ms\n"
              << "  install file work alone:          " << juce::String (median (fileWork) * 1000.0, 1) << " ms\n"
              << "  unzip -o:                         " << juce::String (median (unzips) * 1000.0, 1) << " ms\n"
              << "  ratio file work / unzip:          " << juce::String (median (fileWork) / median (unzips), 2) << "\n"
              << "  ratio install runs / unzip:       " << juce::String (median (fullRuns) / median (unzips), 2) << "\n"
              << "  uninstall runs:                   " << juce::String (median (uninstalls) * 1000.0, 1) << " ms\n"
              << "  rm -rf:                           " << juce::String (median (removals) * 1000.0, 1) << " ms\n"
              << "  ratio uninstall runs / rm -rf:    " << juce::String (median (uninstalls) / median (removals), 2) << "\n"
              << "peak resident memory: installer process " << peakResidentKiB (RUSAGE_SELF) << " KiB ("
              << peakBeforeRuns << " KiB before the first run), unzip " << peakResidentKiB (RUSAGE_CHILDREN) << " KiB\n";

    return 0;
}
