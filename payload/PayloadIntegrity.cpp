#include "payload/PayloadIntegrity.h"

#include <cstring>
#include <zlib.h>

namespace payload
{
    namespace
    {
        juce::uint32 read16 (const char* at) { return juce::ByteOrder::littleEndianShort (at); }
        juce::uint32 read32 (const char* at) { return juce::ByteOrder::littleEndianInt (at); }

        /** The bytes of a read at this position, as juce::BufferedInputStream gives them: fewer at the end. */
        int readAt (const char* data, juce::int64 total, juce::int64 position, char* destination, int count)
        {
            if (position < 0 || position >= total)
                return 0;

            auto got = (int) juce::jmin ((juce::int64) count, total - position);
            std::memcpy (destination, data + position, (size_t) got);
            return got;
        }

        /** Where juce::ZipFile takes the central directory to start, and how many entries it reads there: its
            own search, step for step, so that the records read here are the ones it lists, in its order,
            however odd the end of the archive. */
        juce::int64 findDirectory (const char* data, juce::int64 total, int& numEntries)
        {
            auto position = total;
            auto lowest = juce::jmax ((juce::int64) 0, position - 1048576);
            char buffer[32] = {};

            while (position > lowest)
            {
                position = juce::jmax ((juce::int64) 0, position - 22);
                std::memcpy (buffer + 22, buffer, 4);

                if (readAt (data, total, position, buffer, 22) != 22)
                    return 0;

                for (int i = 0; i < 22; ++i)
                {
                    if (read32 (buffer + i) != 0x06054b50)
                        continue;

                    // A short read keeps what the buffer held, as it does there.
                    readAt (data, total, position + i, buffer, 22);
                    numEntries = (int) read16 (buffer + 10);
                    auto offset = (juce::int64) read32 (buffer + 16);

                    if (offset >= 4)
                    {
                        char signature[4];
                        auto isRecord = [&] (juce::int64 at)
                        { return readAt (data, total, at, signature, 4) == 4 && read32 (signature) == 0x02014b50; };

                        // Some tools store the offset just past the first record's signature.
                        if (! isRecord (offset) && isRecord (offset - 4))
                            offset -= 4;
                    }

                    return offset;
                }
            }

            return 0;
        }

        struct DirectoryRecord
        {
            juce::String name;
            juce::uint32 checksum;
            juce::int64 uncompressedSize;
        };

        std::vector<DirectoryRecord> readDirectory (const char* data, juce::int64 total)
        {
            int numEntries = 0;
            auto start = findDirectory (data, total, numEntries);
            std::vector<DirectoryRecord> records;

            if (start < 0 || start >= total)
                return records;

            auto* directory = data + start;
            auto size = (size_t) (total - start);
            size_t position = 0;

            for (int i = 0; i < numEntries; ++i)
            {
                if (position + 46 > size)
                    break;

                auto* record = directory + position;
                auto nameLength = (size_t) read16 (record + 28);

                if (position + 46 + nameLength > size)
                    break;

                records.push_back ({ juce::String::fromUTF8 (record + 46, (int) nameLength), read32 (record + 16),
                                     (juce::int64) read32 (record + 24) });

                position += 46 + nameLength + read16 (record + 30) + read16 (record + 32);
            }

            return records;
        }
    }

    juce::String getDamagedPayloadMessage (const juce::String& entryName)
    {
        return "This installer file is damaged; its download may be incomplete. Nothing has been installed or "
               "removed.\n\nPlease download the installer again.\n\nFirst damaged file in it: " + entryName;
    }

    EntryChecksums readEntryChecksums (const void* zipData, size_t zipSize, const juce::ZipFile& archive)
    {
        auto records = readDirectory (static_cast<const char*> (zipData), (juce::int64) zipSize);
        EntryChecksums checksums ((size_t) archive.getNumEntries());

        // The archive read the same bytes, so the records match its entries one for one; checked all the same,
        // since an entry whose checksum is not known for certain cannot be taken for sound.
        for (int i = 0; i < archive.getNumEntries() && (size_t) i < records.size(); ++i)
        {
            auto& record = records[(size_t) i];
            auto* entry = archive.getEntry (i);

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

        if (bytesRead < storedSize)
            return EntryDamage::shorter;

        if (bytesRead > storedSize)
            return EntryDamage::longer;

        return checksum == *storedChecksum ? EntryDamage::none : EntryDamage::checksum;
    }

    juce::String describe (EntryDamage damage)
    {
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

        if (entry == nullptr || ! storedChecksum.has_value())
            return EntryDamage::noRecord;

        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));

        if (stream == nullptr)
            return EntryDamage::shorter;

        // One byte past the stored size tells that it is longer: a damaged entry may unpack without end.
        ChecksummingInputStream checked (*stream);
        auto limit = entry->uncompressedSize + 1;
        constexpr int blockSize = 65536;
        juce::HeapBlock<char> buffer (blockSize);

        while (checked.getBytesRead() < limit)
        {
            if (checked.read (buffer, (int) juce::jmin ((juce::int64) blockSize, limit - checked.getBytesRead())) <= 0)
                break;

            if (keepGoing != nullptr && ! keepGoing (checked.getBytesRead()))
                return EntryDamage::none;
        }

        return compareWithRecord (checked.getBytesRead(), checked.getChecksum(), entry->uncompressedSize, storedChecksum);
    }
}
