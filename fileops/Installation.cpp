#include "app/QuitRequests.h"
#include "fileops/ArchiveExtraction.h"
#include "fileops/FileOpsCommon.h"
#include "fileops/UnchangedFiles.h"
#include "locations/PluginLocationInstaller.h"
#include "payload/PayloadArchive.h"
#include "platform/Platform.h"

#include <unordered_set>

namespace
{
    juce::String getDirectoryMessage (const juce::File& folder, const juce::String& errorText)
    {
        return "Please close all running applications. Could not create the directory:\n"
               + folder.getFullPathName() + "\n" + errorText;
    }

    /** The bytes that the extraction of a package writes, from the archive's directory: only for the
        progress bar, so no entry is read for it. Of two entries with one name only the first is written. */
    juce::int64 getBytesToWrite (juce::ZipFile* archive, const juce::String& prefix)
    {
        juce::int64 total = 0;
        std::unordered_set<juce::String> names;

        if (archive != nullptr)
            for (int i = 0; i < archive->getNumEntries(); ++i)
                if (auto* entry = archive->getEntry (i); entry->filename.startsWith (prefix) && names.insert (entry->filename).second
                                                         && ! entry->isSymbolicLink)
                    total += entry->uncompressedSize;

        return total;
    }

    /** Creates the folder with its parents, asking after every failure. False means the user cancelled. */
    bool createFolderAsking (const juce::File& folder)
    {
        return fileops::retryAfterFailure ([&]
        {
            auto result = folder.createDirectory();
            return result.wasOk() ? juce::String() : getDirectoryMessage (folder, result.getErrorMessage());
        });
    }

    /** The bar's stretch for one row: the bytes read back and the bytes written, never going back when a
        file read back turns out to need writing after all. */
    class RowProgress final
    {
    public:
        explicit RowProgress (MainContentComponent& ownerToUse) : owner (ownerToUse) {}

        /** Before the comparison: every file read back is taken to stay, until it is found to differ. */
        void plan (juce::int64 bytesToCompare, juce::int64 bytesToWrite)
        {
            total = done + bytesToCompare + bytesToWrite;
        }

        void addToWrite (juce::int64 bytes)
        {
            total += bytes;
        }

        void advance (juce::int64 bytes)
        {
            done += bytes;
            shown = juce::jmax (shown, total > 0 ? (double) done / (double) total : 1.0);
            owner.showProgressWithinRow (shown);
        }

    private:
        MainContentComponent& owner;
        juce::int64 total = 0, done = 0;
        double shown = 0.0;

        JUCE_DECLARE_NON_COPYABLE (RowProgress)
    };

    juce::String describeEntryProblem (const juce::ZipFile::ZipEntry& entry, const fileops::EntryComparison& comparison)
    {
        if (entry.isSymbolicLink)
            return entry.filename + " is a link, not a file";

        if (comparison.damage.value_or (payload::EntryDamage::noRecord) != payload::EntryDamage::none)
            return entry.filename + " is damaged in the installer";

        return {};
    }
}

bool MainContentComponent::PluginLocationInstaller::install()
{
    if (! isSwitchedOn())
        return true;

    auto name = getTargetName();

    if (name.length() < 3)
    {
        fileops::showInternalError (954256, name);
        return false;
    }

    // The folder is taken once: the whole run of this row works in the folder it started with.
    auto folder = getChosenFolder();

    if (folder.getFullPathName().isEmpty())
        return true;

    auto target = folder.getChildFile (name);

    // The plug-in is one file: a link in its place, or data that unpacks to other bytes than the archive
    // states, would install something that is not the plug-in. That is found out before anything is
    // removed, so an update from a damaged installer leaves the installed plug-in as it was.
    auto index = (! isPackage() && owner->archive != nullptr) ? owner->archive->getIndexOfFileName (getArchivePath()) : -1;
    auto* entry = index >= 0 ? owner->archive->getEntry (index) : nullptr;
    auto checksum = index >= 0 && (size_t) index < owner->archiveChecksums.size() ? owner->archiveChecksums[(size_t) index]
                                                                                 : std::nullopt;

    // Before anything is removed, the files already in place that are the payload's, byte for byte, are
    // found: they stay as they are. The bar moves by the bytes read back for that, then by those written.
    RowProgress progress (*owner);
    auto onBytes = [&] (juce::int64 bytes) { progress.advance (bytes); };
    auto onDifferent = [&] (juce::int64 bytes) { progress.addToWrite (bytes); };
    fileops::UnchangedFiles unchanged;

    if (entry != nullptr)
    {
        // The entry is checked in the same pass that compares it with the file in place, or was, with the
        // question about programs that hold the plug-in. An empty entry stands for no file at all: the target
        // is deleted then, as ever, and nothing is compared.
        auto size = entry->uncompressedSize;
        auto bytesToCompare = size > 0 && platform::isPlainFile (target) && target.getSize() == size ? size : 0;
        progress.plan (bytesToCompare, size - bytesToCompare);

        juce::int64 compared = 0;
        auto counting = [&] (juce::int64 bytes)
        {
            compared += bytes;
            onBytes (bytes);
        };

        // A plug-in of hundreds of megabytes takes a while to read: the window keeps answering meanwhile, and
        // a quit stops the pass, as nothing has been written yet.
        auto comparison = owner->earlierComparisons.take (target, index);

        if (! comparison.has_value() || ! comparison->damage.has_value())
            comparison = fileops::checkEntryAndCompare (target, *owner->archive, index, checksum, counting,
                                                        [] { return ! isQuitRequested(); });

        // A quit during the check ends the run before the row has touched anything.
        if (isQuitRequested())
            return false;

        if (auto problem = describeEntryProblem (*entry, *comparison); problem.isNotEmpty())
        {
            fileops::showError ("Could not create:\n" + target.getFullPathName() + "\n" + problem);
            return false;
        }

        if (comparison->equal && size > 0)
            unchanged.add (index, target, size);
        else if (bytesToCompare > 0)
            onDifferent (size);

        // What the comparison was planned to take and has not shown: all of it when it was made earlier.
        if (bytesToCompare > compared)
            onBytes (bytesToCompare - compared);
    }

    if (! folder.isDirectory())
    {
        owner->showStatus ("Create Path: " + folder.getFullPathName());

        if (! createFolderAsking (folder))
            return false;
    }

    if (isPackage() && owner->archive != nullptr)
    {
        auto bytesOfPayload = getBytesToWrite (owner->archive.get(), getArchivePath());
        auto bytesToCompare = fileops::getBytesToCompare (*owner->archive, getArchivePath(), target);
        progress.plan (bytesToCompare, bytesOfPayload - bytesToCompare);
        unchanged = fileops::findUnchangedFiles (*owner->archive, getArchivePath(), target, onBytes, onDifferent,
                                                 &owner->earlierComparisons);
    }


    if ((! isPackage() || fileops::removalHasWork (owner->archive.get(), getArchivePath(), target, getRemovalWildcard(), unchanged))
        && ! removeExisting (target, unchanged))
        return false;

    auto writesSomething = isPackage() ? fileops::extractionWritesSomething (owner->archive.get(), getArchivePath(), target, unchanged)
                                       : ! unchanged.isKept (target);

    if (writesSomething)
        owner->showStatus ("Create File: " + target.getFullPathName());

    auto onBytesWritten = onBytes;

    if (isPackage())
    {
        if (! createFolderAsking (target))
            return false;

        // A write that fails is asked about as a single file's is. What no retry can mend leaves the package
        // incomplete: the row is not done, and the run does not end as if it were.
        auto cancelled = false;
        auto error = owner->extractArchiveFolder (getArchivePath(), target, onBytesWritten, [&] (const juce::String& message)
        {
            auto answer = fileops::askAfterFailure (message);
            cancelled = answer == fileops::Answer::cancelInstallation;
            return answer;
        }, &unchanged);

        if (cancelled)
            return false;

        if (error.isNotEmpty())
        {
            fileops::showError ("Could not create:\n" + target.getFullPathName() + "\n" + error);
            return false;
        }

        platform::setReadOnly (target, true, false);
    }
    else if (entry != nullptr && ! unchanged.isKept (target))
    {
        // Written beside the target and moved over it, so a failed write never leaves half a plug-in. Each
        // attempt reads the entry anew, a block at a time, however large it unpacks. An empty entry
        // leaves no file: the target is deleted instead.
        auto writeTarget = [&]
        {
            if (entry->uncompressedSize == 0)
                return target.deleteFile();

            auto stream = owner->openArchiveEntry (getArchivePath());
            return stream != nullptr
                   && fileops::writeThroughTemporaryFile (target, *stream, entry->uncompressedSize, checksum, onBytesWritten)
                          == fileops::WriteResult::written;
        };

        if (! fileops::retryAfterFailure ([&]
            {
                return writeTarget() ? juce::String()
                                     : "Please close all running applications. Could not create the file:\n" + target.getFullPathName();
            }))
            return false;
    }
    else if (entry == nullptr)
    {
        fileops::showInternalError (42568, target.getFullPathName());
    }

    // The Setup Log tells what an update over an earlier installation spared.
    if (! unchanged.isEmpty())
        owner->showStatus (unchanged.describe (target));

    owner->settingsStore.setSetting (getProductLocationKey(), folder.getFullPathName());
    owner->settingsStore.setSetting (getSharedLocationKey(), folder.getFullPathName());

    resultText = "finished";
    repaint();
    return true;
}
