#pragma once

#include "payload/PayloadIntegrity.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

/**
    Which files at a target already are the payload's, so that an update leaves them where they are: not
    removed, not written again, with their time stamps and attributes. A file counts only when its bytes,
    read back from the disk, are the entry's bytes: the library's folders take new files from standard users,
    and a CRC-32 is easy to forge, so the elevated installer never keeps a file on the strength of its checksum.
*/
namespace fileops
{
    /** Told how many more bytes have been compared, after every block. */
    using BytesCompared = std::function<void (juce::int64 bytes)>;

    /** Told of a file that was compared and differs: its entry's bytes will be written after all. */
    using FoundDifferent = std::function<void (juce::int64 entryBytes)>;

    /** True when the file is a plain file (no link, no folder, nothing else) of the entry's size whose bytes
        read back from the disk are the bytes the entry unpacks to. A file that cannot be read, an entry that
        cannot be opened or a link entry is never equal. The window keeps answering meanwhile. */
    bool fileEqualsEntry (const juce::File& file, juce::ZipFile& archive, int entryIndex,
                          const BytesCompared& onBytesCompared = nullptr);

    /** What one pass over an entry and the file at its place found. */
    struct EntryComparison
    {
        /** The file is a plain file whose bytes are the entry's. */
        bool equal = false;

        /** The entry against its stored size and CRC-32, when that was checked. */
        std::optional<payload::EntryDamage> damage;
    };

    /** The check of a single plug-in file's entry and its comparison with the file at the target in one pass,
        so that the entry is unpacked once for both, and the file read back only while it is still equal (and
        only when it is a plain file of the entry's size). The bar is told of the bytes compared. keepGoing,
        asked after every block, stops the pass when it returns false: the entry then counts as sound, the
        file as different, and the caller looks for the reason (a quit). */
    EntryComparison checkEntryAndCompare (const juce::File& file, juce::ZipFile& archive, int entryIndex,
                                          std::optional<juce::uint32> storedChecksum, const BytesCompared& onBytesCompared,
                                          const std::function<bool()>& keepGoing);

    /** Comparisons made before a run's rows (for the question about programs that hold plug-ins), handed to
        the rows, so that no file is read back and no entry unpacked twice in one run. A comparison holds only
        while the file keeps the size and the times it had then: a file replaced in between is compared anew. */
    class EarlierComparisons final
    {
    public:
        EarlierComparisons() = default;

        void clear() { found.clear(); }
        void remember (const juce::File& file, int entryIndex, const EntryComparison& comparison);

        /** The comparison of the file with the entry, once, if it still holds. */
        std::optional<EntryComparison> take (const juce::File& file, int entryIndex);

    private:
        struct Found
        {
            int entryIndex;
            juce::int64 size;
            juce::Time modified, created;
            EntryComparison comparison;
        };

        std::unordered_map<juce::String, Found> found;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EarlierComparisons)
    };

    /** The files to keep at one target, by the entries they stand for. */
    class UnchangedFiles final
    {
    public:
        UnchangedFiles() = default;

        void add (int entryIndex, const juce::File& file, juce::int64 size);

        bool isKept (const juce::File& file) const;
        bool isKeptEntry (int entryIndex) const { return entries.count (entryIndex) > 0; }

        /** True when a folder holds a kept file somewhere below it. */
        bool holdsKeptFile (const juce::File& folder) const;

        bool isEmpty() const { return entries.empty(); }
        int getNumFiles() const { return (int) entries.size(); }
        juce::int64 getNumBytes() const { return bytes; }

        /** The Setup Log's line for the row: how many files stayed and the bytes that were not written again. */
        juce::String describe (const juce::File& target) const;

        /** The key by which a file is known, as Windows matches names. */
        static juce::String keyOf (const juce::File& file);

    private:

        std::unordered_map<int, juce::String> entries;
        std::unordered_set<juce::String> files, foldersWithKeptFiles;
        juce::int64 bytes = 0;
    };

    /** The place of a package entry's file below the folder when nothing on the way there is a link or
        anything but a folder, so that the place is the one the extraction writes; else nothing. Folder,
        link and refused entries (full paths, "..", ":") have none. */
    std::optional<juce::File> findPlainPlaceOfEntry (const juce::ZipFile::ZipEntry& entry, const juce::String& prefix,
                                                     const juce::File& packageFolder);

    /** The bytes that findUnchangedFiles would read back: those of every entry whose place holds a plain
        file of its size. For the progress bar; nothing is read. */
    juce::int64 getBytesToCompare (juce::ZipFile& archive, const juce::String& prefix, const juce::File& packageFolder);

    /** The files below the package folder that equal the payload's entries under the prefix. Of two entries
        with one name only the first counts, as in the extraction. */
    UnchangedFiles findUnchangedFiles (juce::ZipFile& archive, const juce::String& prefix, const juce::File& packageFolder,
                                       const BytesCompared& onBytesCompared = nullptr, const FoundDifferent& onDifferent = nullptr,
                                       EarlierComparisons* earlier = nullptr);

    /** Whether the extraction has anything left to write once the unchanged files stay: a file or a link, or
        a folder that is not there yet. */
    bool extractionWritesSomething (juce::ZipFile* archive, const juce::String& prefix, const juce::File& packageFolder,
                                    const UnchangedFiles& unchanged);

    /** Whether the removal would take anything away from a package folder beside its unchanged files: a link, a
        leftover of a cut-off write, a file of the payload's that differs, a file that the removal wildcard names,
        and in a package without one anything else, folders the payload does not hold too. When it would not, an
        update over the same version leaves the folder alone without searching it again. */
    bool removalHasWork (juce::ZipFile* archive, const juce::String& prefix, const juce::File& packageFolder,
                         const juce::String& wildcard, const UnchangedFiles& unchanged);

    //==============================================================================
    // For the benchmark that sets an update beside a full rewrite (tests/bench/UpdateBenchmark.cpp).

    /** Every byte of the payload that the installation has handed to the file system so far. */
    juce::int64 getBytesWrittenSoFar();
    void countBytesWritten (juce::int64 bytes);

    /** The bytes that comparisons and checks of entries have read back from the disk and unpacked so far. */
    struct BytesRead
    {
        juce::int64 readBack = 0, unpacked = 0;
    };

    BytesRead getBytesReadSoFar();
    void countBytesUnpacked (juce::int64 bytes);

    /** Off: nothing is compared or kept, every file is removed and written as before. */
    void setKeepingUnchangedFilesForBenchmarks (bool shouldKeep);

}
