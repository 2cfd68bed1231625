/*
 * Assembles ZIP archives in memory from a list of entries. The adding functions all end in
 * addRawName, which appends to the list; callers may then change fields of the entry they get
 * back, and no header is written until build. That makes two passes: local headers with their data
 * first, then the central directory, which needs the offsets and stored sizes collected by the
 * first pass. Sizes and checksums without an override are worked out from the content only then,
 * so later changes to it still count.
 */
#include "support/RawZip.h"

#include <zlib.h>

namespace
{
juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The size leaves out the terminating null, so name lengths and contents hold just the text's
    // own bytes.
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

juce::int64 crcOf (const RawZip::Entry& e)
{
    if (e.crc >= 0)
        return e.crc;

    // Empty content gives 0, the CRC-32 of no bytes, so folders need no special case.
    return (juce::int64) crc32 (0, static_cast<const Bytef*> (e.content.getData()), (uInt) e.content.getSize());
}

juce::int64 sizeOf (const RawZip::Entry& e)
{
    return e.uncompressedSize >= 0 ? e.uncompressedSize : (juce::int64) e.content.getSize();
}

void write16 (juce::MemoryOutputStream& out, juce::int64 value)
{
    // The cast keeps the low 16 bits, so 65536 would be written as 0. JUCE writes them
    // little-endian, as ZIP requires.
    out.writeShort ((short) (juce::uint16) value);
}
void write32 (juce::MemoryOutputStream& out, juce::int64 value)
{
    out.writeInt ((int) (juce::uint32) value);
}
void write64 (juce::MemoryOutputStream& out, juce::int64 value)
{
    out.writeInt64 (value);
}
} // namespace

RawZip RawZip::product (const juce::String& name)
{
    RawZip zip;
    zip.addFolder ("metaData/");
    zip.add ("metaData/productName.txt", name);
    zip.add ("metaData/FullName.txt", name + " Reverb");
    zip.add ("metaData/productNameAdd.txt", "Studio Edition");
    zip.add ("metaData/version.txt", "1.4.2");
    zip.add ("metaData/license.txt", "Licence of " + name);
    zip.add ("metaData/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"10\">"
                                  "<rect width=\"60\" height=\"10\" fill=\"#ffffff\"/></svg>");
    zip.addFolder ("VST 64bit/");
    zip.add ("VST 64bit/" + name + ".dll", "vst2 64 of " + name);
    zip.addFolder ("VST3 64bit/");
    zip.add ("VST3 64bit/" + name + ".vst3", "vst3 64 of " + name);
    zip.addFolder ("AAX/");
    zip.addFolder ("AAX/" + name + ".aaxplugin/");
    zip.addFolder ("AAX/" + name + ".aaxplugin/Contents/");
    zip.addFolder ("AAX/" + name + ".aaxplugin/Contents/x64/");
    zip.add ("AAX/" + name + ".aaxplugin/Contents/x64/" + name + ".aaxplugin", "aax of " + name);
    return zip;
}

RawZip::Entry& RawZip::add (const juce::String& name, const juce::String& text)
{
    return addRawName (bytesOf (name), bytesOf (text));
}

RawZip::Entry& RawZip::add (const juce::String& name, const juce::MemoryBlock& content)
{
    return addRawName (bytesOf (name), content);
}

RawZip::Entry& RawZip::addRawName (const juce::MemoryBlock& name, const juce::MemoryBlock& content)
{
    entries.push_back ({});
    entries.back().name = name;
    entries.back().content = content;
    // The reference points into the vector, and another add may move its elements: finish changing
    // one entry before adding the next.
    return entries.back();
}

RawZip::Entry& RawZip::addFolder (const juce::String& name)
{
    auto& entry = add (name, juce::MemoryBlock());
    // The flag affects just the attributes in the central directory; the slash at the end of the
    // name has to come from the caller.
    entry.isFolder = true;
    return entry;
}

RawZip::Entry& RawZip::addLink (const juce::String& name, const juce::String& target)
{
    auto& entry = add (name, target);
    entry.isLink = true;
    return entry;
}

RawZip::Entry& RawZip::addZeros (const juce::String& name, juce::int64 size)
{
    auto& entry = add (name, juce::MemoryBlock());
    juce::MemoryOutputStream packed;
    juce::MemoryBlock zeros (1 << 20, true);
    uLong crc = crc32 (0, nullptr, 0);

    {
        // The inner scope matters: destroying the compressor flushes the rest of the stream into
        // packed, which is read right after. Raw window bits leave out the zlib header and
        // trailer, which ZIP's method 8 does not have.
        juce::GZIPCompressorOutputStream compressor (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);

        for (juce::int64 done = 0; done < size; done += (juce::int64) zeros.getSize())
        {
            // The last block may be shorter: 2.5 MiB goes in as 1 MiB, 1 MiB and 512 KiB.
            auto part = (size_t) juce::jmin ((juce::int64) zeros.getSize(), size - done);
            compressor.write (zeros.getData(), part);
            crc = crc32 (crc, static_cast<const Bytef*> (zeros.getData()), (uInt) part);
        }
    }

    entry.deflate = true;
    entry.storedData = packed.getMemoryBlock();
    // The content stays empty, so without this size and checksum build would describe an entry of
    // 0 bytes.
    entry.uncompressedSize = size;
    entry.crc = (juce::int64) crc;
    return entry;
}

RawZip::Entry* RawZip::find (const juce::String& name)
{
    for (auto i = entries.rbegin(); i != entries.rend(); ++i)
        if (i->name == bytesOf (name))
            return &*i;

    return nullptr;
}

RawZip& RawZip::removeStartingWith (const juce::String& prefix)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&] (const Entry& e)
                                   { return e.name.toString().startsWith (prefix); }),
                   entries.end());
    return *this;
}

juce::MemoryBlock RawZip::deflated (const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream packed;

    {
        juce::GZIPCompressorOutputStream compressor (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        // An empty block has no data pointer, which the compressor refuses.
        if (! data.isEmpty())
            compressor.write (data.getData(), data.getSize());
    }

    return packed.getMemoryBlock();
}

juce::MemoryBlock RawZip::build() const
{
    juce::MemoryOutputStream out;
    std::vector<juce::int64> offsets;
    std::vector<juce::MemoryBlock> stored;

    for (auto& e : entries)
    {
        // Given stored bytes win over the content and are written as they are, even when deflate
        // is set; the flag then still selects method 8.
        auto data = !e.storedData.isEmpty() ? e.storedData : (e.deflate ? deflated (e.content) : e.content);
        auto method = e.method >= 0 ? e.method : (e.deflate ? 8 : 0);

        offsets.push_back ((juce::int64) out.getPosition());
        write32 (out, 0x04034b50);
        write16 (out, 20);
        write16 (out, e.flags >= 0 ? e.flags : 0);
        write16 (out, method);
        // The low half is the time, the high half the date: 0x5021 is (40 << 9) | (1 << 5) | 1,
        // with 40 years counted from 1980.
        write32 (out, 0x50210000); // 2020-01-01 00:00
        write32 (out, crcOf (e));
        write32 (out, (juce::int64) data.getSize());
        write32 (out, sizeOf (e));
        write16 (out, (juce::int64) e.name.getSize());
        write16 (out, 0);
        out << e.name << data;
        stored.push_back (data);
    }

    auto directoryStart = (juce::int64) out.getPosition();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];
        auto method = e.method >= 0 ? e.method : (e.deflate ? 8 : 0);
        // The high half is the Unix mode: 0120777 for a link, 040755 for a folder, 0100644 for a
        // file. The folder's 0x10 is the DOS directory bit. A link wins when both flags are set.
        auto attributes = e.isLink ? 0xA1FF0000u : (e.isFolder ? 0x41ED0010u : 0x81A40000u);

        write32 (out, 0x02014b50);
        write16 (out, 0x031e); // made on Unix, so the attributes' file type counts
        write16 (out, 20);
        write16 (out, e.flags >= 0 ? e.flags : 0);
        write16 (out, method);
        write32 (out, 0x50210000);
        write32 (out, crcOf (e));
        // The central overrides apply here alone, so the local header keeps its own values and the
        // two can disagree.
        write32 (out, e.centralCompressedSize >= 0 ? e.centralCompressedSize : (juce::int64) stored[i].getSize());
        write32 (out, e.centralUncompressedSize >= 0 ? e.centralUncompressedSize : sizeOf (e));
        write16 (out, (juce::int64) e.name.getSize());
        write16 (out, (juce::int64) e.centralExtra.getSize());
        write16 (out, 0);
        write16 (out, 0);
        write16 (out, 0);
        write32 (out, (juce::int64) attributes);
        write32 (out, e.centralOffset >= 0 ? e.centralOffset : offsets[i]);
        out << e.name << e.centralExtra;
    }

    // Measured before the Zip64 records are written, so they are not counted as part of the
    // directory.
    auto directorySize = (juce::int64) out.getPosition() - directoryStart;
    auto count = endRecordEntries >= 0 ? endRecordEntries : (int) entries.size();

    if (zip64EndRecords)
    {
        auto zip64End = (juce::int64) out.getPosition();
        write32 (out, 0x06064b50);
        // 2 + 2 + 4 + 4 bytes and four 8-byte fields make 44.
        write64 (out, 44); // the record's size after this field
        write16 (out, 0x032d);
        write16 (out, 45);
        write32 (out, 0);
        write32 (out, 0);
        write64 (out, count);
        write64 (out, count);
        write64 (out, directorySize);
        write64 (out, endRecordDirectoryOffset >= 0 ? endRecordDirectoryOffset : directoryStart);

        write32 (out, 0x07064b50);
        write32 (out, 0);
        write64 (out, zip64EndRecordOffset.has_value() ? (juce::int64) *zip64EndRecordOffset : zip64End);
        write32 (out, 1);

        // Without the cap, 70000 entries would wrap to 4464 in the 16-bit fields below; the Zip64
        // record above already has the full count.
        count = juce::jmin (count, 0xffff);
    }

    write32 (out, 0x06054b50);
    write16 (out, 0);
    write16 (out, 0);
    write16 (out, count);
    write16 (out, count);
    write32 (out, directorySize);
    write32 (out, endRecordDirectoryOffset >= 0 ? endRecordDirectoryOffset : directoryStart);
    write16 (out, 0);
    return out.getMemoryBlock();
}
