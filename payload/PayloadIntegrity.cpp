/*
 * Judges whether a ZIP held in memory is intact, first its central directory and then single
 * entries. Both directory walks start from findEndRecord: findDirectoryDamage checks the records
 * against the end record's figures, while readDirectory collects names, sizes and CRC-32s for
 * readEntryChecksums to match with the archive's entries. The checksum found for an index is then
 * passed to verifyEntry, which reads that entry through a ChecksummingInputStream and leaves the
 * verdict to compareWithRecord. The bytes given to readEntryChecksums must be the ones the archive
 * was opened on, since the two are paired by index.
 */
#include "payload/PayloadIntegrity.h"

#include <cstring>
#include <zlib.h>

namespace payload
{
    namespace
    {
        // Neither of these helpers checks bounds: the caller must already know that two or four
        // bytes are there.
        juce::uint32 read16 (const char* at) { return juce::ByteOrder::littleEndianShort (at); }
        juce::uint32 read32 (const char* at) { return juce::ByteOrder::littleEndianInt (at); }

        /** The bytes of a read at this position, as juce::BufferedInputStream gives them: fewer at the end. */
        int readAt (const char* data, juce::int64 total, juce::int64 position, char* destination, int count)
        {
            if (position < 0 || position >= total)
                return 0;

            // The minimum is taken in 64 bits, so the cast cannot overflow: with 100 bytes in all,
            // a read of 22 at position 90 gives 10.
            auto got = (int) juce::jmin ((juce::int64) count, total - position);
            std::memcpy (destination, data + position, (size_t) got);
            return got;
        }

        /** The end record as juce::ZipFile finds it: its own search, step for step, so that what is read here
            is what it reads, however odd the end of the archive. */
        struct EndRecord
        {
            bool found = false;
            juce::int64 position = 0;
            int entriesOnThisDisk = 0, entries = 0;
            // The offset as stored: findDirectoryDamage walks from it, whereas readDirectory walks
            // from directoryStart, which may lie 4 bytes earlier.
            juce::int64 directorySize = 0, directoryOffset = 0;

            /** Where juce::ZipFile starts to read records. */
            juce::int64 directoryStart = 0;
        };

        EndRecord findEndRecord (const char* data, juce::int64 total)
        {
            EndRecord end;
            auto position = total;
            // Bounds the backward search to roughly the last 1048576 bytes. An archive of 100
            // bytes is read at 78, 56, 34, 12 and then 0.
            auto lowest = juce::jmax ((juce::int64) 0, position - 1048576);
            char buffer[32] = {};

            while (position > lowest)
            {
                position = juce::jmax ((juce::int64) 0, position - 22);
                // The start of the block read before, which lies just after this one in the
                // archive, is kept behind the new 22 bytes. A signature split across two blocks is
                // thus still found, and read32 at i = 21 stays inside the buffer. This must happen
                // before readAt overwrites the block.
                std::memcpy (buffer + 22, buffer, 4);

                if (readAt (data, total, position, buffer, 22) != 22)
                    return end;

                // Blocks are taken from the end backwards but scanned forwards, so within one
                // block the earliest signature wins. An end record without a comment is met at
                // once, at i = 0 of the first block.
                for (int i = 0; i < 22; ++i)
                {
                    if (read32 (buffer + i) != 0x06054b50)
                        continue;

                    // A short read keeps what the buffer held, as it does there.
                    readAt (data, total, position + i, buffer, 22);
                    end.found = true;
                    end.position = position + i;
                    end.entriesOnThisDisk = (int) read16 (buffer + 8);
                    end.entries = (int) read16 (buffer + 10);
                    end.directorySize = (juce::int64) read32 (buffer + 12);
                    end.directoryOffset = (juce::int64) read32 (buffer + 16);
                    end.directoryStart = end.directoryOffset;

                    // Keeps the look 4 bytes back from going below the start of the archive.
                    if (end.directoryStart >= 4)
                    {
                        char signature[4];
                        auto isRecord = [&] (juce::int64 at)
                        { return readAt (data, total, at, signature, 4) == 4 && read32 (signature) == 0x02014b50; };

                        // Some tools store the offset just past the first record's signature.
                        if (! isRecord (end.directoryStart) && isRecord (end.directoryStart - 4))
                            end.directoryStart -= 4;
                    }

                    return end;
                }
            }

            return end;
        }

        // What readEntryChecksums needs of a record: the checksum, and the name and size that
        // prove it belongs to the entry.
        struct DirectoryRecord
        {
            juce::String name;
            juce::uint32 checksum;
            juce::int64 uncompressedSize;
        };

        std::vector<DirectoryRecord> readDirectory (const char* data, juce::int64 total)
        {
            auto end = findEndRecord (data, total);
            auto start = end.directoryStart;
            auto numEntries = end.entries;
            std::vector<DirectoryRecord> records;

            if (start < 0 || start >= total)
                return records;

            auto* directory = data + start;
            auto size = (size_t) (total - start);
            size_t position = 0;

            for (int i = 0; i < numEntries; ++i)
            {
                // 46 bytes is the fixed part of a record, before its name. A directory that breaks
                // off yields the records read so far, and entries beyond them get no checksum.
                if (position + 46 > size)
                    break;

                auto* record = directory + position;
                auto nameLength = (size_t) read16 (record + 28);

                if (position + 46 + nameLength > size)
                    break;

                records.push_back ({ juce::String::fromUTF8 (record + 46, (int) nameLength), read32 (record + 16),
                                     (juce::int64) read32 (record + 24) });

                // The name is followed by an extra field and a comment, both of variable length: a
                // 10-byte name with 4 extra bytes and no comment puts the next record 60 bytes on.
                // A step past the end is caught by the check at the top of the loop.
                position += 46 + nameLength + read16 (record + 30) + read16 (record + 32);
            }

            return records;
        }
    }

    namespace
    {
        juce::String getDamagedPayloadLead()
        {
            return "This installer file is damaged; its download may be incomplete. Nothing has been installed or "
                   "removed.\n\nPlease download the installer again.";
        }
    }

    juce::String getDamagedPayloadMessage (const juce::String& entryName)
    {
        return getDamagedPayloadLead() + "\n\nFirst damaged file in it: " + entryName;
    }

    juce::String getDamagedDirectoryMessage()
    {
        return getDamagedPayloadLead() + "\n\nThe list of the files in it is damaged.";
    }

    juce::String findDirectoryDamage (const void* zipData, size_t zipSize)
    {
        auto* data = static_cast<const char*> (zipData);
        auto total = (juce::int64) zipSize;
        auto end = findEndRecord (data, total);

        // No end record: no list at all, and the archive opens empty.
        if (! end.found)
            return {};

        if (end.entriesOnThisDisk != end.entries)
            return "its end record counts " + juce::String (end.entriesOnThisDisk) + " entries on this disk but "
                 + juce::String (end.entries) + " in all";

        // Both terms are 32-bit values held in 64 bits, so the sum cannot wrap round.
        auto directoryEnd = end.directoryOffset + end.directorySize;

        // The walk below relies on this: what it reads before directoryEnd then also lies before
        // the end record, inside the data.
        if (directoryEnd > end.position)
            return "it lies outside the archive";

        // Walked as juce::ZipFile walks it, but to the stored size rather than to the count, so that a count
        // that is too low, or records that are not records, show.
        int records = 0;

        // With offset 1000 and size 120, two records of 60 bytes end exactly at 1120. Each pass
        // moves on by at least 46 bytes, so the walk ends even on nonsense lengths.
        for (auto at = end.directoryOffset; at < directoryEnd;)
        {
            auto number = juce::String (++records);

            // The length is tested before the signature is read. The inner test tells a genuine
            // record that is cut off from bytes that are no record, and needs only 4 bytes to do
            // so.
            if (at + 46 > directoryEnd || read32 (data + at) != 0x02014b50)
                return at + 4 <= directoryEnd && read32 (data + at) == 0x02014b50
                         ? "record " + number + " runs past the directory's stored size"
                         : "record " + number + " does not begin with the signature of a record";

            auto nameLength = (juce::int64) read16 (data + at + 28);
            auto next = at + 46 + nameLength + read16 (data + at + 30) + read16 (data + at + 32);

            if (next > directoryEnd)
                return "record " + number + " runs past the directory's stored size";

            if (juce::String::fromUTF8 (data + at + 46, (int) nameLength).isEmpty())
                return "record " + number + " has an empty name";

            at = next;
        }

        // Reached only when the records fill the stored size exactly; an empty directory with a
        // count of 0 passes.
        if (records != end.entries)
            return "it holds " + juce::String (records) + " records, but its end record counts " + juce::String (end.entries);

        return {};
    }

    EntryChecksums readEntryChecksums (const void* zipData, size_t zipSize, const juce::ZipFile& archive)
    {
        auto records = readDirectory (static_cast<const char*> (zipData), (juce::int64) zipSize);
        // All start without a value, and those left so are reported by verifyEntry as noRecord.
        EntryChecksums checksums ((size_t) archive.getNumEntries());

        // The archive read the same bytes, so the records match its entries one for one; checked all the same,
        // since an entry whose checksum is not known for certain cannot be taken for sound.
        for (int i = 0; i < archive.getNumEntries() && (size_t) i < records.size(); ++i)
        {
            auto& record = records[(size_t) i];
            auto* entry = archive.getEntry (i);

            // Relies on the archive still listing its entries in directory order: after sorting
            // them, names would no longer agree and checksums would be missing.
            if (record.name == entry->filename && record.uncompressedSize == entry->uncompressedSize)
                checksums[(size_t) i] = record.checksum;
        }

        return checksums;
    }

    //==============================================================================
    ChecksummingInputStream::ChecksummingInputStream (juce::InputStream& sourceToRead)
        : source (sourceToRead),
          checksum ((juce::uint32) crc32 (0, nullptr, 0))
    {
    }

    int ChecksummingInputStream::read (void* destBuffer, int maxBytesToRead)
    {
        auto got = source.read (destBuffer, maxBytesToRead);

        if (got > 0)
        {
            // The running value is carried from read to read, so the size of the blocks does not
            // affect the result.
            checksum = (juce::uint32) crc32 (checksum, static_cast<const Bytef*> (destBuffer), (uInt) got);
            bytesRead += got;
        }

        return got;
    }

    bool ChecksummingInputStream::isExhausted()
    {
        return source.isExhausted();
    }

    juce::int64 ChecksummingInputStream::getTotalLength()
    {
        return source.getTotalLength();
    }

    juce::int64 ChecksummingInputStream::getPosition()
    {
        // Counted from where the source stood when it was wrapped, not asked of the source.
        return bytesRead;
    }

    bool ChecksummingInputStream::setPosition (juce::int64 newPosition)
    {
        return newPosition == bytesRead;
    }

    //==============================================================================
    EntryDamage compareWithRecord (juce::int64 bytesRead, juce::uint32 checksum, juce::int64 storedSize,
                                   std::optional<juce::uint32> storedChecksum)
    {
        if (! storedChecksum.has_value())
            return EntryDamage::noRecord;

        // Size is judged before checksum, so the report names the more telling fault: with 100
        // bytes stored, 60 read is shorter and 101 is longer, whatever their CRC-32; only exactly
        // 100 gets as far as the checksum.
        if (bytesRead < storedSize)
            return EntryDamage::shorter;

        if (bytesRead > storedSize)
            return EntryDamage::longer;

        return checksum == *storedChecksum ? EntryDamage::none : EntryDamage::checksum;
    }

    juce::String describe (EntryDamage damage)
    {
        // There is no default case: a new enumerator without words here would give the empty text
        // below.
        switch (damage)
        {
            case EntryDamage::none:     return "sound";
            case EntryDamage::noRecord: return "its record in the archive's directory cannot be read";
            case EntryDamage::shorter:  return "its data ends before its stored size (cut short, or it cannot be decoded)";
            case EntryDamage::longer:   return "its data goes on past its stored size";
            case EntryDamage::checksum: return "its data does not match its stored CRC-32";
        }

        return {};
    }

    EntryDamage verifyEntry (juce::ZipFile& archive, int index, std::optional<juce::uint32> storedChecksum,
                             const std::function<bool (juce::int64)>& keepGoing)
    {
        auto* entry = archive.getEntry (index);

        // Nothing is unpacked when there is no checksum to compare with; getEntry gives null for
        // an index out of range.
        if (entry == nullptr || ! storedChecksum.has_value())
            return EntryDamage::noRecord;

        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));

        if (stream == nullptr)
            return EntryDamage::shorter;

        // One byte past the stored size tells that it is longer: a damaged entry may unpack without end.
        ChecksummingInputStream checked (*stream);
        // For a stored size of 65536 the limit is 65537: the first block takes 65536 bytes and the
        // second asks for just one. If it comes, the entry is longer; if not, the size is right.
        auto limit = entry->uncompressedSize + 1;
        constexpr int blockSize = 65536;
        juce::HeapBlock<char> buffer (blockSize);

        while (checked.getBytesRead() < limit)
        {
            if (checked.read (buffer, (int) juce::jmin ((juce::int64) blockSize, limit - checked.getBytesRead())) <= 0)
                break;

            // A stopped read also returns none, so the caller must remember that it stopped: the
            // entry has not been found sound. An entry that yields no bytes ends the loop before
            // this is called.
            if (keepGoing != nullptr && ! keepGoing (checked.getBytesRead()))
                return EntryDamage::none;
        }

        return compareWithRecord (checked.getBytesRead(), checked.getChecksum(), entry->uncompressedSize, storedChecksum);
    }
}
