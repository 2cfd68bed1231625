#include "fileops/ArchiveExtraction.h"

#include "fileops/FileOpsCommon.h"
#include "fileops/PackagePaths.h"
#include "fileops/UnchangedFiles.h"
#include "fileops/WindowsLetterCase.h"
#include "payload/PayloadArchive.h"
#include "platform/Platform.h"
#include "wizard/MainContentComponent.h"

#include <unordered_set>

namespace
{
    // The installer runs with administrator rights, so no archive entry may reach outside its package
    // folder: not by its name, and not by a symbolic link, neither one it makes nor one it passes through.

    juce::File getPlace (const juce::File& root, const juce::StringArray& inside)
    {
        return inside.isEmpty() ? root : root.getChildFile (inside.joinIntoString ("/"));
    }

    /** The links already on disk below the package folder, the ones this extraction made among them. */
    class LinksOnDisk final : public fileops::PackageLinks
    {
    public:
        explicit LinksOnDisk (const juce::File& packageFolder) : root (packageFolder) {}

        bool findLink (const juce::StringArray& place, juce::String& linkText) const override
        {
            auto file = getPlace (root, place);

            if (! platform::isLink (file))
                return false;

            linkText = file.getNativeLinkedTarget();
            return true;
        }

        bool findPlaceOfFullPath (const juce::String& linkText, juce::StringArray& place) const override
        {
            return fileops::findPlaceOfFullPathBelow (root, linkText, place);
        }

    private:
        const juce::File root;

        JUCE_DECLARE_NON_COPYABLE (LinksOnDisk)
    };

    juce::String getRefusal (const juce::String& entryName)
    {
        return "Refused to write outside the package folder: " + entryName;
    }

    bool createLink (const juce::File& link, const juce::File& linkTarget)
    {
        if (platform::isLink (link))
        {
            if (! link.deleteFile())
                return false;
        }
        else if (link.exists())
        {
            return false;
        }

        return juce::File::createSymbolicLink (link, linkTarget.getFullPathName(), false);
    }
}

namespace fileops
{
WriteResult writeThroughTemporaryFile (const juce::File& target, juce::InputStream& data, juce::int64 expectedSize,
                                       std::optional<juce::uint32> expectedChecksum, const BytesWritten& onBytesWritten)
{
    // Small enough to stay off the allocator's mapped blocks, large enough that a sample is a few blocks.
    constexpr int blockSize = 65536;

    juce::TemporaryFile temporary (target, getTemporaryFileFor (target));
    juce::int64 written = 0;

    auto takeBack = [&] (WriteResult result)
    {
        if (onBytesWritten != nullptr && written > 0)
            onBytesWritten (-written);

        return result;
    };

    {
        // Unbuffered, as every write is a whole block: each write's failure shows at once, and nothing is
        // left to a flush. JUCE's flush() waits for the disk, once per file, which for a library of
        // thousands of small files cost more than writing them; unzip does not wait either.
        juce::FileOutputStream out (temporary.getFile(), 0);

        if (! out.openedOk())
            return WriteResult::failed;

        // A damaged entry ends early without saying so, or unpacks to other bytes: checked in the same pass.
        payload::ChecksummingInputStream checked (data);
        juce::HeapBlock<char> block (blockSize);

        for (;;)
        {
            auto got = checked.read (block, blockSize);

            if (got <= 0)
                break;

            if (! out.write (block, (size_t) got))
                return takeBack (WriteResult::failed);

            written += got;
            countBytesWritten (got);

            if (onBytesWritten != nullptr)
                onBytesWritten (got);

            platform::keepAnswering();
        }

        if (out.getStatus().failed())
            return takeBack (WriteResult::failed);

        if ((expectedSize >= 0 && written != expectedSize) || ! data.isExhausted()
            || (expectedChecksum.has_value() && checked.getChecksum() != *expectedChecksum))
            return takeBack (WriteResult::damaged);
    }

    return temporary.overwriteTargetFileWithTemporary() ? WriteResult::written : takeBack (WriteResult::failed);
}

juce::String extractPackage (juce::ZipFile& archive, const payload::EntryChecksums& checksums, const juce::String& prefix,
                             const juce::File& targetFolder, const BytesWritten& onBytesWritten,
                             const AskAfterFailure& askAfterFailure, const UnchangedFiles* unchanged)
{
    LinksOnDisk links (targetFolder);
    std::unordered_set<juce::String> namesDone;
    PlacesOnWindows placesOnWindows (prefix);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        auto* entry = archive.getEntry (i);
        auto entryName = entry->filename;

        // Entries are found by name, so of two with one name the first is the one that counts: the later
        // copy would only write the same place again, with the first one's data.
        if (! entryName.startsWith (prefix) || ! namesDone.insert (entryName).second)
            continue;

        platform::keepAnswering();

        auto name = getPackageEntryName (entryName, prefix);

        if (name.relative.isEmpty())
            continue;

        PackageWalk walk (links);

        if (walk.placeEntry (name) != Refusal::none)
            return getRefusal (entryName);

        // Windows takes names that differ only in letter case for one, and so does this, on every system:
        // of such a pair, as of two entries of one name, the first is installed.
        if (placesOnWindows.take (entryName, walk.entryPlace, name.isFolder).verdict != PlacesOnWindows::Verdict::taken)
            continue;

        auto place = getPlace (targetFolder, walk.entryPlace);

        if (name.isFolder)
        {
            for (;;)
            {
                auto result = place.createDirectory();

                if (result.wasOk())
                    break;

                // A file of the package in the folder's place stays there whatever the user does.
                if (askAfterFailure == nullptr || (place.exists() && ! place.isDirectory()))
                    return place.getFullPathName() + "\n" + result.getErrorMessage();

                auto question = "Please close all running applications. Could not create the directory:\n"
                                + place.getFullPathName() + "\n" + result.getErrorMessage();
                auto answer = askAfterFailure (question);

                if (answer == Answer::cancelInstallation)
                    return question;

                if (answer == Answer::ignore)
                    break;
            }

            continue;
        }

        if (unchanged != nullptr && unchanged->isKeptEntry (i))
            continue;

        std::unique_ptr<juce::InputStream> stream;

        if (! entryOpenFailsForTests (entryName))
            stream.reset (archive.createStreamForEntry (i));

        if (stream == nullptr)
        {
            showInternalError (553565732);
            continue;
        }

        auto checksum = (size_t) i < checksums.size() ? checksums[(size_t) i] : std::nullopt;
        auto damaged = entryName + " is damaged in the installer";

        if (entry->isSymbolicLink)
        {
            // An empty text (also what one that is not UTF-8 reads as) would name the link's own folder: a loop.
            payload::ChecksummingInputStream checked (*stream);
            auto linkText = payload::readLinkText (checked);

            // A text longer than any path is read only in part, and refused below in any case.
            if (checked.getBytesRead() <= payload::maxLinkTextBytes
                && payload::compareWithRecord (checked.getBytesRead(), checked.getChecksum(), entry->uncompressedSize,
                                               checksum) != payload::EntryDamage::none)
                return damaged;

            if (linkText.isEmpty())
                return "Failed to create symbolic link: " + place.getFullPathName();

            if (walk.placeLinkTarget (linkText) != Refusal::none)
                return getRefusal (entryName);

            if (! createLink (place, getPlace (targetFolder, walk.linkTargetPlace)))
                return "Failed to create symbolic link: " + place.getFullPathName();
        }
        else
        {
            // An entry without a known checksum cannot be taken for sound.
            if (! checksum.has_value())
                return damaged;

            // A retry writes the entry again from its start; the bar moves on only past where it stood.
            juce::int64 reported = 0;

            for (;;)
            {
                juce::int64 writtenThisTime = 0;
                auto onBlock = [&] (juce::int64 bytes)
                {
                    writtenThisTime += bytes;

                    if (writtenThisTime > reported && onBytesWritten != nullptr)
                        onBytesWritten (writtenThisTime - reported);

                    reported = juce::jmax (reported, writtenThisTime);
                };

                auto written = writeThroughTemporaryFile (place, *stream, entry->uncompressedSize, checksum, onBlock);

                if (written == WriteResult::written)
                    break;

                if (written == WriteResult::damaged)
                    return damaged;

                // A file whose folder is missing (listed before it, or left out by an Ignore) cannot be written
                // by any retry.
                if (askAfterFailure == nullptr || ! place.getParentDirectory().isDirectory())
                    return "Could not create:\n" + place.getFullPathName();

                auto question = "Please close all running applications. Could not create the file:\n" + place.getFullPathName();
                auto answer = askAfterFailure (question);

                if (answer == Answer::cancelInstallation)
                    return question;

                if (answer == Answer::ignore)
                    break;

                stream.reset (archive.createStreamForEntry (i));

                if (stream == nullptr)
                {
                    showInternalError (553565732);
                    break;
                }
            }
        }
    }

    return {};
}
}

juce::String MainContentComponent::extractArchiveFolder (const juce::String& prefix, const juce::File& targetFolder,
                                                         const std::function<void (juce::int64)>& onBytesWritten,
                                                         const fileops::AskAfterFailure& askAfterFailure,
                                                         const fileops::UnchangedFiles* unchanged) const
{
    if (archive == nullptr)
        return {};

    return fileops::extractPackage (*archive, archiveChecksums, prefix, targetFolder, onBytesWritten, askAfterFailure,
                                    unchanged);
}
