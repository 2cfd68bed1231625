/*
 * Decides which files at a target already hold the bytes of their archive entries and can stay
 * where they are. Candidates are first sifted by place, kind and size, then compared with the
 * unpacked entry block by block, and the equal ones are gathered in an UnchangedFiles. The last
 * two functions take that result, so it has to be built first, and tell whether an extraction or a
 * removal still has anything to do. Comparisons made earlier can be handed in and are each used
 * once. The byte counts and the switch that turns keeping off are shared by all calls.
 */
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

    // One read may return fewer bytes than asked for although more follow, hence the loop. A
    // result below wanted means that the stream ended or failed; the callers here take either as a
    // difference.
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
    // Nothing here sets the totals back, so the cost of one run is the difference between the
    // values before and after it.
    juce::int64 bytesWrittenSoFar = 0;
    BytesRead bytesReadSoFar;
    // Looked at by checkEntryAndCompare and forEachPlacedEntry; fileEqualsEntry compares whatever
    // it says.
    bool keepingUnchangedFiles = true;
}

BytesRead getBytesReadSoFar()
{
    return bytesReadSoFar;
}

void countBytesUnpacked (juce::int64 bytes)
{
    bytesReadSoFar.unpacked += bytes;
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

    // The null test must come first, since the later ones read the entry. A different size settles
    // the matter before anything is opened or unpacked.
    if (entry == nullptr || entry->isSymbolicLink || ! platform::isPlainFile (file) || file.getSize() != entry->uncompressedSize)
        return false;

    std::unique_ptr<juce::InputStream> data (archive.createStreamForEntry (entryIndex));
    juce::FileInputStream onDisk (file);

    if (data == nullptr || ! onDisk.openedOk())
        return false;

    // A preset of a few kilobytes gets buffers of its size: thousands of them would otherwise cost a mapping each.
    auto size = entry->uncompressedSize;
    // The lower bound of 1 gives an empty entry a valid buffer too. An entry of 3,000 bytes gets
    // 3,000, one of 5 MiB gets 1 MiB and takes five rounds.
    auto bufferSize = (size_t) juce::jlimit ((juce::int64) 1, (juce::int64) blockSize, size);
    juce::HeapBlock<char> expected (bufferSize), found (bufferSize);

    for (juce::int64 compared = 0; compared < size;)
    {
        // The last round takes what is left: of 2,500,000 bytes the third asks for 402,848.
        auto wanted = (int) juce::jmin ((juce::int64) bufferSize, size - compared);

        auto unpacked = readFully (*data, expected, wanted);
        bytesReadSoFar.unpacked += unpacked;

        // Tested only after the count, so that bytes of a short read are in the totals as well.
        if (unpacked != wanted)
            return false;

        auto readBack = readFully (onDisk, found, wanted);
        bytesReadSoFar.readBack += readBack;

        if (readBack != wanted || std::memcmp (expected, found, (size_t) wanted) != 0)
            return false;

        compared += wanted;

        // Told of equal blocks only; findUnchangedFiles adds the rest for a file that differs.
        if (onBytesCompared != nullptr)
            onBytesCompared (wanted);

        platform::keepAnswering();
    }

    // A file that grew since its size was read, or an entry that yields more, is not the same.
    char extra;
    // A failed read yields no bytes either, so the status has to tell it from a true end of the
    // file. For an empty entry the loop never runs and this line is the whole comparison.
    return data->read (&extra, 1) <= 0 && onDisk.read (&extra, 1) <= 0 && ! onDisk.getStatus().failed();
}

// The entry is unpacked for its checksum while the comparison runs alongside. onDisk serves as the
// flag for that: once it is null the file counts as different, but the check of the entry goes on.
EntryComparison checkEntryAndCompare (const juce::File& file, juce::ZipFile& archive, int entryIndex,
                                      std::optional<juce::uint32> storedChecksum, const BytesCompared& onBytesCompared,
                                      const std::function<bool()>& keepGoing)
{
    EntryComparison result;
    auto* entry = archive.getEntry (entryIndex);

    // Without a stored checksum the entry cannot be checked, and equal stays false, so the file is
    // not kept on an unchecked entry.
    if (entry == nullptr || ! storedChecksum.has_value())
    {
        result.damage = payload::EntryDamage::noRecord;
        return result;
    }

    std::unique_ptr<juce::InputStream> data (archive.createStreamForEntry (entryIndex));

    if (data == nullptr)
    {
        result.damage = payload::EntryDamage::shorter;
        return result;
    }

    auto size = entry->uncompressedSize;
    std::unique_ptr<juce::FileInputStream> onDisk;

    // A link entry, a file of another size or one that will not open only ends the comparison; the
    // entry's damage is still looked for.
    if (keepingUnchangedFiles && ! entry->isSymbolicLink && platform::isPlainFile (file) && file.getSize() == size)
        if (onDisk = std::make_unique<juce::FileInputStream> (file); ! onDisk->openedOk())
            onDisk = nullptr;

    // One byte past the stored size tells that the entry is longer: a damaged one may unpack without end.
    payload::ChecksummingInputStream checked (*data);
    // For a stored size of 1,000 the limit is 1,001: a sound entry ends by itself at 1,000, an
    // endless one is cut off one byte later.
    auto limit = size + 1;
    auto bufferSize = (size_t) juce::jlimit ((juce::int64) 1, (juce::int64) blockSize, limit);
    // The second buffer stays empty when there is nothing to compare; it is used only while onDisk
    // is set.
    juce::HeapBlock<char> expected (bufferSize), found (onDisk != nullptr ? bufferSize : 0);
    juce::int64 compared = 0;

    while (checked.getBytesRead() < limit)
    {
        // A short read is fine here: the file is then read for just as many bytes as arrived.
        auto unpacked = checked.read (expected, (int) juce::jmin ((juce::int64) bufferSize, limit - checked.getBytesRead()));

        if (unpacked <= 0)
            break;

        bytesReadSoFar.unpacked += unpacked;

        // Past the first difference the entry is only checked; the file is read no further.
        if (onDisk != nullptr)
        {
            // If 1,001 bytes arrive for a stored size of 1,000, wanted is 1,000. That it falls
            // short of unpacked shows an entry that is too long, and the comparison ends.
            auto wanted = (int) juce::jmin ((juce::int64) unpacked, size - compared);
            auto readBack = wanted > 0 ? readFully (*onDisk, found, wanted) : 0;
            bytesReadSoFar.readBack += readBack;

            // The lengths are tested before memcmp, so that parts of the buffer that no read has
            // filled are not compared.
            if (wanted < unpacked || readBack != wanted || std::memcmp (expected, found, (size_t) wanted) != 0)
                onDisk = nullptr;
            else if (onBytesCompared != nullptr)
                onBytesCompared (wanted);

            compared += wanted;
        }

        platform::keepAnswering();

        // On a stop equal keeps its default of false, so an unfinished pass never keeps a file.
        if (keepGoing != nullptr && ! keepGoing())
        {
            result.damage = payload::EntryDamage::none;
            return result;
        }
    }

    result.damage = payload::compareWithRecord (checked.getBytesRead(), checked.getChecksum(), size, storedChecksum);

    // A file that grew since its size was read is not the same.
    char extra;
    // A file can match a damaged entry byte for byte, so the verdict on the entry has to be none
    // as well. The test of compared rules out an entry that ended early.
    result.equal = onDisk != nullptr && compared == size && *result.damage == payload::EntryDamage::none
                   && onDisk->read (&extra, 1) <= 0 && ! onDisk->getStatus().failed();
    return result;
}

//==============================================================================
void EarlierComparisons::remember (const juce::File& file, int entryIndex, const EntryComparison& comparison)
{
    // Size and times are stored as the state that take tests against. A second call for the same
    // file replaces the first.
    found[UnchangedFiles::keyOf (file)] = { entryIndex, file.getSize(), file.getLastModificationTime(),
                                            file.getCreationTime(), comparison };
}

std::optional<EntryComparison> EarlierComparisons::take (const juce::File& file, int entryIndex)
{
    auto it = found.find (UnchangedFiles::keyOf (file));

    if (it == found.end())
        return std::nullopt;

    // Copied out because erase destroys the element. Erasing before the tests drops a comparison
    // that no longer holds too, and a second call finds nothing.
    auto earlier = it->second;
    found.erase (it);

    if (earlier.entryIndex != entryIndex || ! platform::isPlainFile (file) || file.getSize() != earlier.size
        || file.getLastModificationTime() != earlier.modified || file.getCreationTime() != earlier.created)
        return std::nullopt;

    return earlier.comparison;
}

//==============================================================================
juce::String UnchangedFiles::keyOf (const juce::File& file)
{
    // Windows takes names without regard to case: the entry's name finds the file however the disk spells it.
    auto path = file.getFullPathName();
    // Lookups by file here and in EarlierComparisons all use this key; a path stored in any other
    // form could be missed where case does not matter.
    return juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase();
}

void UnchangedFiles::add (int entryIndex, const juce::File& file, juce::int64 size)
{
    auto key = keyOf (file);

    // An index or a file that is already known adds nothing to the bytes, so a file's size is
    // counted once.
    if (! entries.emplace (entryIndex, key).second || ! files.insert (key).second)
        return;

    bytes += size;

    // Ends at the root, which is its own parent. A folder already in the set means that an earlier
    // call also entered everything above it, so the walk can stop there.
    for (auto parent = file.getParentDirectory(); parent != parent.getParentDirectory(); parent = parent.getParentDirectory())
        if (! foldersWithKeptFiles.insert (keyOf (parent)).second)
            break;
}

bool UnchangedFiles::isKept (const juce::File& file) const
{
    return files.count (keyOf (file)) > 0;
}

// One lookup is enough, since add enters every folder above a kept file. The removal uses this to
// treat a folder without kept files as a whole.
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

    // The last line relies on there being at least one part. A colon could name a drive or, on
    // Windows, a stream within a file.
    if (name.isFolder || parts.isEmpty() || parts.contains (".") || parts.contains ("..")
        || isAbsolutePackagePath (name.relative) || name.relative.containsChar (':'))
        return std::nullopt;

    // With a link on the way the extraction's place depends on links that the removal takes away and the
    // extraction makes anew: such a file is simply written again.
    auto place = packageFolder;

    // Only the folders on the way are tested: for a/b/c.wav these are a and a/b. What lies at the
    // last part is left to the caller.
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
        // With the switch off no entry is visited: there are 0 bytes to compare and no file is
        // kept.
        if (! keepingUnchangedFiles || platform::isLink (packageFolder) || ! packageFolder.isDirectory())
            return;

        std::unordered_set<juce::String> namesDone;

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            auto* entry = archive.getEntry (i);

            // The prefix is tested first, so that only names below it are noted. A name is noted
            // even if its entry turns out to have no plain place, and a later entry of that name
            // does not step in.
            if (! entry->filename.startsWith (prefix) || ! namesDone.insert (entry->filename).second)
                continue;

            if (auto place = findPlainPlaceOfEntry (*entry, prefix, packageFolder))
                if (platform::isPlainFile (*place) && place->getSize() == entry->uncompressedSize)
                    visit (i, *entry, *place);
        }
    }
}

// Walks the entries just as findUnchangedFiles does, which reports the full size of each one it
// visits; the bar's total and its steps therefore agree while the files stay as they are.
juce::int64 getBytesToCompare (juce::ZipFile& archive, const juce::String& prefix, const juce::File& packageFolder)
{
    juce::int64 total = 0;
    forEachPlacedEntry (archive, prefix, packageFolder, [&] (int, const juce::ZipFile::ZipEntry& entry, const juce::File&)
                        { total += entry.uncompressedSize; });
    return total;
}

UnchangedFiles findUnchangedFiles (juce::ZipFile& archive, const juce::String& prefix, const juce::File& packageFolder,
                                   const BytesCompared& onBytesCompared, const FoundDifferent& onDifferent,
                                   EarlierComparisons* earlier)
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

        // A file compared before the rows moves the bar by its size at once.
        auto before = earlier != nullptr ? earlier->take (place, index) : std::nullopt;
        // A remembered result is taken whether it was equal or not; only without one are the file
        // and the entry read.
        auto equal = before.has_value() ? before->equal : fileEqualsEntry (place, archive, index, counting);

        if (equal && before.has_value())
            counting (entry.uncompressedSize);

        if (equal)
        {
            unchanged.add (index, place, entry.uncompressedSize);
            return;
        }

        if (onDifferent != nullptr)
            onDifferent (entry.uncompressedSize);

        // If an entry of 5,000,000 bytes differs in its third block, 2,097,152 have been reported
        // and the other 2,902,848 follow here. Otherwise the bar would stop short of its total.
        if (onBytesCompared != nullptr && entry.uncompressedSize > compared)
            onBytesCompared (entry.uncompressedSize - compared);
    });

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

        // The relative name is empty for the entry of the package folder itself, which exists at
        // this point.
        if (! entry->filename.startsWith (prefix) || name.relative.isEmpty())
            continue;

        // Links get no place from findPlainPlaceOfEntry and so are not kept by findUnchangedFiles:
        // a package with a link entry has something to write each time.
        if (name.isFolder ? ! packageFolder.getChildFile (name.relative).isDirectory() : ! unchanged.isKeptEntry (i))
            return true;
    }

    return false;
}

bool removalHasWork (juce::ZipFile* archive, const juce::String& prefix, const juce::File& packageFolder,
                     const juce::String& wildcard, const UnchangedFiles& unchanged)
{
    // True is the careful answer, as the removal then runs and searches for itself. With nothing
    // kept, there is no search to save.
    if (unchanged.isEmpty() || archive == nullptr || platform::isLink (packageFolder))
        return true;

    std::unordered_set<juce::String> ownFiles, ownFolders;

    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        auto name = getPackageEntryName (archive->getEntry (i)->filename, prefix);

        // Names from the archive and paths from the disk are brought to one form, so that
        // Presets/Kick.WAV and presets/kick.wav meet as the same key.
        if (archive->getEntry (i)->filename.startsWith (prefix) && name.relative.isNotEmpty())
            (name.isFolder ? ownFolders : ownFiles).insert (splitPackagePath (name.relative).joinIntoString ("/").toLowerCase());
    }

    // "*.wav; *.mid;" becomes the two patterns *.wav and *.mid. An empty list stands for a package
    // that is removed whole.
    auto patterns = juce::StringArray::fromTokens (wildcard, ";", {});
    patterns.trim();
    patterns.removeEmptyStrings();

    for (const auto& entry : juce::RangedDirectoryIterator (packageFolder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        platform::keepAnswering();
        auto file = entry.getFile();
        auto key = splitPackagePath (file.getRelativePathFrom (packageFolder)).joinIntoString ("/").toLowerCase();

        // Comes before the folder test, since a link that leads to a folder could otherwise pass
        // as one of the payload's own folders.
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

        // Kept files are already out, so a file of the payload's that gets here is one that
        // differs or was not compared.
        if (patterns.isEmpty() || ownFiles.count (key) > 0 || getTargetOfTemporaryName (file.getFileName()).isNotEmpty())
            return true;

        for (auto& pattern : patterns)
            if (file.getFileName().matchesWildcard (pattern, true))
                return true;
    }

    // Reached when the search met nothing but kept files, folders that may stay and, with a
    // wildcard, files that neither it nor the payload names.
    return false;
}
}
