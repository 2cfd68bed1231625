#include "fileops/UnchangedFiles.h"

#include "fileops/FileOpsCommon.h"
#include "fileops/PackagePaths.h"
#include "platform/Platform.h"

namespace fileops
{
namespace
{
    // Large enough that the reads, not the steps between them, take the time; small enough that the window is
    // served every few milliseconds even from a slow disk.
    constexpr int blockSize = 1 << 20;

    int readFully (juce::InputStream& stream, char* buffer, int wanted)
    {
        int got = 0;

        while (got < wanted)
        {
            auto n = stream.read (buffer + got, wanted - got);

            if (n <= 0)
                break;

            got += n;
        }

        return got;
    }
}

namespace
{
    juce::int64 bytesWrittenSoFar = 0;
    bool keepingUnchangedFiles = true;
}

juce::int64 getBytesWrittenSoFar()
{
    return bytesWrittenSoFar;
}

void countBytesWritten (juce::int64 bytes)
{
    bytesWrittenSoFar += bytes;
}

void setKeepingUnchangedFilesForBenchmarks (bool shouldKeep)
{
    keepingUnchangedFiles = shouldKeep;
}

bool fileEqualsEntry (const juce::File& file, juce::ZipFile& archive, int entryIndex, const BytesCompared& onBytesCompared)
{
    auto* entry = archive.getEntry (entryIndex);

    if (entry == nullptr || entry->isSymbolicLink || ! platform::isPlainFile (file) || file.getSize() != entry->uncompressedSize)
        return false;

    std::unique_ptr<juce::InputStream> data (archive.createStreamForEntry (entryIndex));
    juce::FileInputStream onDisk (file);

    if (data == nullptr || ! onDisk.openedOk())
        return false;

    // A preset of a few kilobytes gets buffers of its size: thousands of them would otherwise cost a mapping each.
    auto size = entry->uncompressedSize;
    auto bufferSize = (size_t) juce::jlimit ((juce::int64) 1, (juce::int64) blockSize, size);
    juce::HeapBlock<char> expected (bufferSize), found (bufferSize);

    for (juce::int64 compared = 0; compared < size;)
    {
        auto wanted = (int) juce::jmin ((juce::int64) bufferSize, size - compared);

        if (readFully (*data, expected, wanted) != wanted || readFully (onDisk, found, wanted) != wanted
            || std::memcmp (expected, found, (size_t) wanted) != 0)
            return false;

        compared += wanted;

        if (onBytesCompared != nullptr)
            onBytesCompared (wanted);

        platform::keepAnswering();
    }

    // A file that grew since its size was read, or an entry that yields more, is not the same.
    char extra;
    return data->read (&extra, 1) <= 0 && onDisk.read (&extra, 1) <= 0 && ! onDisk.getStatus().failed();
}

//==============================================================================
juce::String UnchangedFiles::keyOf (const juce::File& file)
{
    // Windows takes names without regard to case: the entry's name finds the file however the disk spells it.
    auto path = file.getFullPathName();
    return juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase();
}

void UnchangedFiles::add (int entryIndex, const juce::File& file, juce::int64 size)
{
    auto key = keyOf (file);

    if (! entries.emplace (entryIndex, key).second || ! files.insert (key).second)
        return;

    bytes += size;

    for (auto parent = file.getParentDirectory(); parent != parent.getParentDirectory(); parent = parent.getParentDirectory())
        if (! foldersWithKeptFiles.insert (keyOf (parent)).second)
            break;
}

bool UnchangedFiles::isKept (const juce::File& file) const
{
    return files.count (keyOf (file)) > 0;
}

bool UnchangedFiles::holdsKeptFile (const juce::File& folder) const
{
    return foldersWithKeptFiles.count (keyOf (folder)) > 0;
}

juce::String UnchangedFiles::describe (const juce::File& target) const
{
    return "Unchanged Files Kept: " + juce::String (getNumFiles()) + (getNumFiles() == 1 ? " file, " : " files, ")
           + juce::String (bytes) + " bytes not written again: " + target.getFullPathName();
}

//==============================================================================
std::optional<juce::File> findPlainPlaceOfEntry (const juce::ZipFile::ZipEntry& entry, const juce::String& prefix,
                                                 const juce::File& packageFolder)
{
    if (entry.isSymbolicLink)
        return std::nullopt;

    auto name = getPackageEntryName (entry.filename, prefix);
    auto parts = splitPackagePath (name.relative);

    if (name.isFolder || parts.isEmpty() || parts.contains (".") || parts.contains ("..")
        || isAbsolutePackagePath (name.relative) || name.relative.containsChar (':'))
        return std::nullopt;

    // With a link on the way the extraction's place depends on links that the removal takes away and the
    // extraction makes anew: such a file is simply written again.
    auto place = packageFolder;

    for (int i = 0; i < parts.size() - 1; ++i)
    {
        place = place.getChildFile (parts[i]);

        if (platform::isLink (place) || ! place.isDirectory())
            return std::nullopt;
    }

    return place.getChildFile (parts[parts.size() - 1]);
}

namespace
{
    /** Each entry below the prefix that counts (the first of a name) with its plain place, if any. */
    template <typename Visit>
    void forEachPlacedEntry (juce::ZipFile& archive, const juce::String& prefix, const juce::File& packageFolder, Visit&& visit)
    {
        if (! keepingUnchangedFiles || platform::isLink (packageFolder) || ! packageFolder.isDirectory())
            return;

        std::unordered_set<juce::String> namesDone;

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            auto* entry = archive.getEntry (i);

            if (! entry->filename.startsWith (prefix) || ! namesDone.insert (entry->filename).second)
                continue;

            if (auto place = findPlainPlaceOfEntry (*entry, prefix, packageFolder))
                if (platform::isPlainFile (*place) && place->getSize() == entry->uncompressedSize)
                    visit (i, *entry, *place);
        }
    }
}

juce::int64 getBytesToCompare (juce::ZipFile& archive, const juce::String& prefix, const juce::File& packageFolder)
{
    juce::int64 total = 0;
    forEachPlacedEntry (archive, prefix, packageFolder, [&] (int, const juce::ZipFile::ZipEntry& entry, const juce::File&)
                        { total += entry.uncompressedSize; });
    return total;
}

UnchangedFiles findUnchangedFiles (juce::ZipFile& archive, const juce::String& prefix, const juce::File& packageFolder,
                                   const BytesCompared& onBytesCompared, const FoundDifferent& onDifferent)
{
    UnchangedFiles unchanged;

    forEachPlacedEntry (archive, prefix, packageFolder, [&] (int index, const juce::ZipFile::ZipEntry& entry, const juce::File& place)
    {
        // A file found different still counts as compared, however early it differed.
        juce::int64 compared = 0;
        auto counting = [&] (juce::int64 bytes)
        {
            compared += bytes;

            if (onBytesCompared != nullptr)
                onBytesCompared (bytes);
        };

        if (fileEqualsEntry (place, archive, index, counting))
        {
            unchanged.add (index, place, entry.uncompressedSize);
            return;
        }

        if (onDifferent != nullptr)
            onDifferent (entry.uncompressedSize);

        if (onBytesCompared != nullptr && entry.uncompressedSize > compared)
            onBytesCompared (entry.uncompressedSize - compared);
    });

    return unchanged;
}

UnchangedFiles findUnchangedFile (juce::ZipFile& archive, int entryIndex, const juce::File& target,
                                  const BytesCompared& onBytesCompared, const FoundDifferent& onDifferent)
{
    UnchangedFiles unchanged;
    auto* entry = archive.getEntry (entryIndex);

    if (entry == nullptr || ! keepingUnchangedFiles)
        return unchanged;

    // Only a file of the entry's size is read back at all.
    auto candidate = platform::isPlainFile (target) && target.getSize() == entry->uncompressedSize;
    juce::int64 compared = 0;
    auto counting = [&] (juce::int64 bytes)
    {
        compared += bytes;

        if (onBytesCompared != nullptr)
            onBytesCompared (bytes);
    };

    if (fileEqualsEntry (target, archive, entryIndex, counting))
    {
        unchanged.add (entryIndex, target, entry->uncompressedSize);
        return unchanged;
    }

    if (candidate && onDifferent != nullptr)
        onDifferent (entry->uncompressedSize);

    if (candidate && onBytesCompared != nullptr && entry->uncompressedSize > compared)
        onBytesCompared (entry->uncompressedSize - compared);

    return unchanged;
}

//==============================================================================
bool extractionWritesSomething (juce::ZipFile* archive, const juce::String& prefix, const juce::File& packageFolder,
                               const UnchangedFiles& unchanged)
{
    if (archive == nullptr)
        return false;

    if (! packageFolder.isDirectory())
        return true;

    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        auto* entry = archive->getEntry (i);
        auto name = getPackageEntryName (entry->filename, prefix);

        if (! entry->filename.startsWith (prefix) || name.relative.isEmpty())
            continue;

        if (name.isFolder ? ! packageFolder.getChildFile (name.relative).isDirectory() : ! unchanged.isKeptEntry (i))
            return true;
    }

    return false;
}

bool removalHasWork (juce::ZipFile* archive, const juce::String& prefix, const juce::File& packageFolder,
                     const juce::String& wildcard, const UnchangedFiles& unchanged)
{
    if (unchanged.isEmpty() || archive == nullptr || platform::isLink (packageFolder))
        return true;

    std::unordered_set<juce::String> ownFiles, ownFolders;

    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        auto name = getPackageEntryName (archive->getEntry (i)->filename, prefix);

        if (archive->getEntry (i)->filename.startsWith (prefix) && name.relative.isNotEmpty())
            (name.isFolder ? ownFolders : ownFiles).insert (splitPackagePath (name.relative).joinIntoString ("/").toLowerCase());
    }

    auto patterns = juce::StringArray::fromTokens (wildcard, ";", {});
    patterns.trim();
    patterns.removeEmptyStrings();

    for (const auto& entry : juce::RangedDirectoryIterator (packageFolder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        platform::keepAnswering();
        auto file = entry.getFile();
        auto key = splitPackagePath (file.getRelativePathFrom (packageFolder)).joinIntoString ("/").toLowerCase();

        if (platform::isLink (file))
            return true;

        if (entry.isDirectory())
        {
            if (patterns.isEmpty() && ownFolders.count (key) == 0)
                return true;

            continue;
        }

        if (unchanged.isKept (file))
            continue;

        if (patterns.isEmpty() || ownFiles.count (key) > 0 || getTargetOfTemporaryName (file.getFileName()).isNotEmpty())
            return true;

        for (auto& pattern : patterns)
            if (file.getFileName().matchesWildcard (pattern, true))
                return true;
    }

    return false;
}
}
