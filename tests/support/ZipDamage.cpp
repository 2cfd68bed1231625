/*
 * Changes chosen bytes of a ZIP in place, so the archive keeps its size and its other offsets stay
 * true. Each edit starts at the end record, follows its directory offset to the central records
 * and, for an entry's data, goes on to the local header. makeDamagedCopy applies such an edit to a
 * copy of the payload and writes it back over the same place in a copy of the installer. Lookups
 * that find nothing are reported as test failures.
 */
#include "support/ZipDamage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace zipdamage
{
namespace
{
    // ZIP fields are unsigned and little-endian; the 64-bit result keeps large values positive.
    // Nothing checks the range here, so callers must pass an offset inside the block.
    juce::int64 read16 (const juce::MemoryBlock& zip, size_t at)
    {
        return juce::ByteOrder::littleEndianShort (static_cast<const char*> (zip.getData()) + at);
    }

    juce::int64 read32 (const juce::MemoryBlock& zip, size_t at)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (zip.getData()) + at);
    }

    /** How many bytes the deflated data unpacks to. */
    juce::int64 unpackedLength (const void* data, size_t size)
    {
        // ZIP entries hold raw deflate data without a zlib header, hence the format. The inflater
        // owns the memory stream, which reads the caller's bytes without copying them.
        juce::GZIPDecompressorInputStream inflated (new juce::MemoryInputStream (data, size, false), true,
                                                    juce::GZIPDecompressorInputStream::deflateFormat);
        juce::HeapBlock<char> buffer (65536);
        juce::int64 total = 0;

        // Damaged data ends the loop too, so the total is then what came out before the error.
        for (int got; (got = inflated.read (buffer, 65536)) > 0;)
            total += got;

        return total;
    }

    /** Where the end record starts; the ZIPs damaged here carry no comment after it. */
    size_t findEndRecord (const juce::MemoryBlock& zip)
    {
        // The end record takes 22 bytes, so in a ZIP of 1000 bytes the first place tried is 978.
        auto end = zip.getSize() >= 22 ? zip.getSize() - 22 : 0;

        while (end > 0 && read32 (zip, end) != 0x06054b50)
            --end;

        return end;
    }

    void write16 (juce::MemoryBlock& zip, size_t at, juce::int64 value)
    {
        zip[at] = (char) (value & 0xff);
        zip[at + 1] = (char) ((value >> 8) & 0xff);
    }
}

StoredData findStoredData (const juce::MemoryBlock& zip, const juce::String& entryName)
{
    auto size = zip.getSize();
    size_t end = size >= 22 ? size - 22 : 0;

    while (end > 0 && read32 (zip, end) != 0x06054b50)
        --end;

    auto at = (size_t) read32 (zip, end + 16);

    // 46 bytes is the fixed part of a central record; the second condition stops the walk before
    // it reads a record cut off by the end of the block.
    for (auto remaining = read16 (zip, end + 10); remaining > 0 && at + 46 <= size; --remaining)
    {
        auto nameLength = (size_t) read16 (zip, at + 28);
        auto name = juce::String::fromUTF8 (static_cast<const char*> (zip.getData()) + at + 46, (int) nameLength);

        if (name == entryName)
        {
            auto local = (size_t) read32 (zip, at + 42);
            // The local header carries its own name and extra lengths, which may differ from the
            // central ones, so they are read from there. With the header at 0, a name of 8 bytes
            // and no extra field, the data starts at 38.
            auto dataStart = local + 30 + (size_t) read16 (zip, local + 26) + (size_t) read16 (zip, local + 28);
            return { dataStart, (size_t) read32 (zip, at + 20) };
        }

        at += 46 + nameLength + (size_t) read16 (zip, at + 30) + (size_t) read16 (zip, at + 32);
    }

    ADD_FAILURE() << "no entry " << entryName << " in the ZIP";
    return {};
}

void lowerEntryCounts (juce::MemoryBlock& zip, int by)
{
    auto end = findEndRecord (zip);
    // The directory's offset and size stay as they were, so the records no longer counted are
    // still in the ZIP.
    write16 (zip, end + 8, read16 (zip, end + 8) - by);
    write16 (zip, end + 10, read16 (zip, end + 10) - by);
}

void zeroRecordsFrom (juce::MemoryBlock& zip, int firstRecord)
{
    auto end = findEndRecord (zip);
    auto at = (size_t) read32 (zip, end + 16);

    // Records vary in length, so the ones before have to be walked. In a ZIP of three records,
    // index 3 lands on the end record and fails the assertion below.
    for (int i = 0; i < firstRecord && at + 46 <= end; ++i)
        at += 46 + (size_t) read16 (zip, at + 28) + (size_t) read16 (zip, at + 30) + (size_t) read16 (zip, at + 32);

    ASSERT_LT (at, end) << "the ZIP has no record " << firstRecord;
    std::fill (static_cast<char*> (zip.getData()) + at, static_cast<char*> (zip.getData()) + end, (char) 0);
}

void flipStoredByte (juce::MemoryBlock& zip, const juce::String& entryName)
{
    auto stored = findStoredData (zip, entryName);

    if (stored.size > 0)
        zip[stored.offset + stored.size / 2] ^= (char) 0xff;
}

void flipByteThatChangesLength (juce::MemoryBlock& zip, const juce::String& entryName)
{
    auto stored = findStoredData (zip, entryName);
    auto* data = static_cast<char*> (zip.getData()) + stored.offset;
    // The length before any change, against which each try is compared.
    auto length = unpackedLength (data, stored.size);

    for (size_t i = 0; i < stored.size; ++i)
    {
        data[i] ^= (char) 0xff;

        if (unpackedLength (data, stored.size) != length)
            return;

        // Put back before the next byte is tried, so that on success exactly one byte differs from
        // the original.
        data[i] ^= (char) 0xff;
    }

    ADD_FAILURE() << "no single byte of " << entryName << " changes its length";
}

juce::File makeDamagedCopy (const juce::File& installer, const juce::MemoryBlock& embeddedZip,
                            const std::function<void (juce::MemoryBlock&)>& damage, const juce::File& copy)
{
    juce::MemoryBlock program;

    if (! installer.loadFileAsData (program))
    {
        ADD_FAILURE() << "cannot read " << installer.getFullPathName();
        return {};
    }

    // The build embeds the ZIP's bytes one after the other, as they are.
    auto* begin = static_cast<const char*> (program.getData());
    auto* end = begin + program.getSize();
    auto* zipBegin = static_cast<const char*> (embeddedZip.getData());
    auto found = std::search (begin, end, zipBegin, zipBegin + embeddedZip.getSize());

    if (found == end)
    {
        ADD_FAILURE() << installer.getFullPathName() << " does not carry the ZIP given";
        return {};
    }

    // The edit works on a copy, leaving the caller's ZIP whole. It must not change the size, since
    // the result is laid over the old bytes and the program around them does not move.
    auto zip = embeddedZip;
    damage (zip);
    program.copyFrom (zip.getData(), (int) (found - begin), zip.getSize());

    if (! copy.replaceWithData (program.getData(), program.getSize())
        || chmod (copy.getFullPathName().toRawUTF8(), 0755) != 0)
        ADD_FAILURE() << "cannot write " << copy.getFullPathName();

    return copy;
}
}
