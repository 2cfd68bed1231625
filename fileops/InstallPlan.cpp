#include "app/QuitRequests.h"
#include "locations/PluginLocationInstaller.h"
#include "locations/SearchFileThread.h"
#include "payload/PayloadArchive.h"
#include "platform/Platform.h"

#include <unordered_set>

namespace
{
    juce::String getVolumeKey (const juce::File& target)
    {
        return platform::getDriveRoot (target) + " " + platform::getVolumeLabel (target);
    }

    juce::int64 measureAvailableBytes (const juce::File& target)
    {
        return juce::jmax ((juce::int64) 0, platform::getBytesFreeOnVolume (target) - volumeSpaceReserve);
    }

    /** What the stream yields when read to its end, counted a block at a time while the window answers. A
        quit stops the count: the plan it was for is never shown. */
    juce::int64 countBytesAnswering (juce::InputStream& stream)
    {
        constexpr int blockSize = 65536;
        juce::HeapBlock<char> block (blockSize);
        juce::int64 total = 0;

        for (;;)
        {
            auto got = stream.read (block, blockSize);

            if (got <= 0)
                return total;

            total += got;
            platform::keepAnswering();

            if (isQuitRequested())
                return total;
        }
    }

    /** What removing the target frees. The removal deletes a link (or a junction) as a link, never what it
        points at, so links count nothing: not the target itself, not one inside it, not what lies behind one.
        Every other reparse point counts as the file or folder it is. */
    juce::int64 getBytesFreedByRemoving (const juce::File& target)
    {
        if (platform::isLink (target))
            return 0;

        if (! target.isDirectory())
            return target.getSize();

        // A search cut short (cancelled, or by a quit) counts what it found until then.
        juce::Array<juce::File> files;
        searchWholeTree (files, juce::File::findFiles, target, true, "*", false);

        juce::int64 total = 0;

        for (auto& file : files)
        {
            // A plan that a quit cut short is never shown: nothing more is measured for it.
            if (isQuitRequested())
                break;

            if (! platform::isLink (file))
                total += file.getSize();

            platform::keepAnswering();
        }

        return total;
    }
}

void MainContentComponent::PluginLocationInstaller::addToPlan (juce::StringArray& directoriesToCreate,
                                                               juce::StringArray& filesToCreate,
                                                               juce::StringArray& filesToReplace,
                                                               bool computeSizes, VolumeTable& volumes)
{
    if (! isSwitchedOn())
        return;

    auto folder = getChosenFolder();

    if (! folder.isDirectory())
        directoriesToCreate.add (folder.getFullPathName());

    auto target = getTargetFile();
    auto& space = volumes[getVolumeKey (target)];

    // One measurement per volume and plan: the first target on it pays for it.
    if (computeSizes && space.bytesAvailable == -1)
        space.bytesAvailable = measureAvailableBytes (target);

    if (target.existsAsFile() || target.isDirectory())
    {
        filesToReplace.add (target.getFullPathName());

        if (computeSizes)
        {
            space.bytesNeeded += getInstallSize();
            space.bytesNeeded -= getBytesFreedByRemoving (target);
        }
    }
    else
    {
        filesToCreate.add (target.getFullPathName());

        if (computeSizes)
            space.bytesNeeded += getInstallSize();
    }
}

juce::int64 MainContentComponent::PluginLocationInstaller::getInstallSize()
{
    if (! isSwitchedOn())
        return 0;

    if (isPackage())
        return owner->getArchiveFolderSize (getArchivePath());

    auto stream = owner->openArchiveEntry (getArchivePath());

    if (stream == nullptr)
        return 0;

    // What the entry really yields, not what the archive's directory claims.
    return countBytesAnswering (*stream);
}

juce::int64 MainContentComponent::getArchiveFolderSize (const juce::String& prefix) const
{
    if (archive == nullptr)
        return 0;

    juce::int64 total = 0;
    std::unordered_set<juce::String> namesCounted;

    for (int i = 0; i < archive->getNumEntries() && ! isQuitRequested(); ++i)
    {
        auto* entry = archive->getEntry (i);

        // Of two entries with one name only the first is extracted, so only it is counted.
        if (! entry->filename.startsWith (prefix) || ! namesCounted.insert (entry->filename).second
            || entry->isSymbolicLink)
            continue;

        if (auto stream = std::unique_ptr<juce::InputStream> (archive->createStreamForEntry (i)))
            total += countBytesAnswering (*stream);
    }

    return total;
}
