// Writes the check target's kept seeds: what the fixture payloads never hold, so that a run starts inside
// the Zip64 records, the sizes and offsets near their limits, the PE headers of the plug-in binaries and
// names that Windows takes for one, and the inputs that once crashed or stopped the check. Deterministic,
// so rewriting them changes no file.
//
//   fuzz_make_check_seeds <output folder>
#include "platform/Platform.h"
#include "support/PeFile.h"
#include "support/RawZip.h"

#include <iostream>

namespace
{
const juce::String dll ("VST 64bit/Brivance.dll");
const juce::String vst3 ("VST3 64bit/Brivance.vst3");
const juce::String vst3Bundle ("VST3 64bit/Brivance.vst3/");
const juce::String aaxBinary ("AAX/Brivance.aaxplugin/Contents/x64/Brivance.aaxplugin");

/** The product with real binaries where the stand-ins stand, so the check reads their PE headers. */
RawZip withBinaries()
{
    auto zip = RawZip::product();

    for (auto* name : {dll.toRawUTF8(), vst3.toRawUTF8(), aaxBinary.toRawUTF8()})
        zip.find (name)->content = makePeFile (platform::machine::x64);

    return zip;
}

void setLittleEndian (juce::MemoryBlock& block, size_t at, juce::uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        block[at + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

/** A PE file whose DOS header points at the PE header from this offset. */
juce::MemoryBlock withPeOffset (juce::uint32 offset)
{
    auto pe = makePeFile (platform::machine::x64);
    setLittleEndian (pe, 0x3c, offset, 4);
    return pe;
}

/** The smallest accepted layout: the PE header right after the 64 bytes of the DOS header. */
juce::MemoryBlock withPeHeaderAt64()
{
    juce::MemoryOutputStream out;
    out.write ("MZ", 2);
    out.writeRepeatedByte (0, 0x3c - 2);
    out.writeInt (64);
    out.write ("PE\0\0", 4);
    out.writeShort ((short) platform::machine::arm64);
    return out.getMemoryBlock();
}

juce::MemoryBlock firstBytesOf (const juce::MemoryBlock& block, size_t size)
{
    return {block.getData(), juce::jmin (size, block.getSize())};
}

/** The Zip64 end record of a ZIP built with zip64EndRecords: the offset its locator gives. */
size_t zip64EndOf (const juce::MemoryBlock& zip)
{
    return (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (zip.getData()) + zip.getSize() - 22 - 20 + 8);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_make_check_seeds <output folder>" << std::endl;
        return 2;
    }

    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    auto write = [&] (const juce::String& name, const juce::MemoryBlock& data)
    {
        if (!folder.getChildFile (name + ".zip").replaceWithData (data.getData(), data.getSize()))
        {
            std::cerr << "cannot write " << name << std::endl;
            std::exit (1);
        }
    };

    // Zip64 end records and their locator: sound, and with offsets that lie.
    auto zip64 = withBinaries();
    zip64.zip64EndRecords = true;
    write ("zip64-records", zip64.build());

    const std::pair<const char*, juce::uint64> locatorOffsets[] = {
        {"zip64-locator-offset-wraps-when-56-is-added", 0x7fffffffffffffd0}, // read far outside the file, once
        {"zip64-locator-offset-largest", 0xffffffffffffffff},
        {"zip64-locator-offset-minus-56", 0xffffffffffffffc8},
        {"zip64-locator-offset-zero", 0},
    };

    for (auto& [name, offset] : locatorOffsets)
    {
        auto zip = zip64;
        zip.zip64EndRecordOffset = offset;
        write (name, zip.build());
    }

    // The Zip64 record's own fields: entry counts around the installer's limit and at the top of the range,
    // the directory's size and offset past the file.
    auto zip64Bytes = zip64.build();
    const std::tuple<const char*, size_t, juce::uint64> zip64Fields[] = {
        {"zip64-count-65535", 32, 65535},
        {"zip64-count-65536", 32, 65536},
        {"zip64-count-largest-signed", 32, 0x7fffffffffffffff},
        {"zip64-count-largest", 32, 0xffffffffffffffff},
        {"zip64-directory-size-largest", 40, 0xffffffffffffffff},
        {"zip64-directory-offset-largest", 48, 0xffffffffffffffff},
    };

    for (auto& [name, field, value] : zip64Fields)
    {
        auto bytes = zip64Bytes;
        setLittleEndian (bytes, zip64EndOf (bytes) + field, value, 8);
        write (name, bytes);
    }

    // 32-bit sizes and offsets at and around their limits, in the directory and the end record.
    const std::pair<const char*, std::function<void (RawZip&)>> limits[] = {
        {"size-0xffffffff", [] (RawZip& z)
         { z.find (dll)->centralUncompressedSize = 0xffffffff; }},
        {"size-0x80000000", [] (RawZip& z)
         { z.find (dll)->centralUncompressedSize = 0x80000000; }},
        {"compressed-size-0xffffffff", [] (RawZip& z)
         { z.find (dll)->centralCompressedSize = 0xffffffff; }},
        {"entry-offset-0xffffffff", [] (RawZip& z)
         { z.find (aaxBinary)->centralOffset = 0xffffffff; }},
        {"entry-offset-0x7fffffff", [] (RawZip& z)
         { z.find (aaxBinary)->centralOffset = 0x7fffffff; }},
        {"directory-offset-0xffffffff", [] (RawZip& z)
         { z.endRecordDirectoryOffset = 0xffffffff; }},
        {"end-record-count-65535", [] (RawZip& z)
         { z.endRecordEntries = 65535; }},
    };

    for (auto& [name, change] : limits)
    {
        auto zip = withBinaries();
        change (zip);
        write (name, zip.build());
    }

    // PE headers: every machine where each is loaded or refused, and headers that end or point wrongly.
    write ("pe-x64", withBinaries().build());

    auto x86 = withBinaries();
    x86.find (dll)->content = makePeFile (platform::machine::x86);
    write ("pe-x86-where-x64-belongs", x86.build());

    auto bundles = withBinaries().removeStartingWith (vst3);
    bundles.addFolder (vst3Bundle);
    bundles.addFolder (vst3Bundle + "Contents/");
    const std::pair<const char*, juce::uint16> bundleBinaries[] = {
        {"x86_64-win", platform::machine::x64},
        {"arm64ec-win", platform::machine::x64},
        {"arm64x-win", platform::machine::arm64},
        {"arm64-win", platform::machine::x86},
    };

    for (auto& [folderName, machine] : bundleBinaries)
    {
        bundles.addFolder (vst3Bundle + "Contents/" + folderName + "/");
        bundles.add (vst3Bundle + "Contents/" + folderName + "/Brivance.vst3", makePeFile (machine));
    }

    write ("pe-vst3-bundle-with-arm-binaries", bundles.build());

    auto whole = makePeFile (platform::machine::x64);
    const std::pair<const char*, juce::MemoryBlock> headers[] = {
        {"pe-header-at-64", withPeHeaderAt64()},
        {"pe-header-at-63", withPeOffset (63)},
        {"pe-header-at-65536", withPeOffset (65536)},
        {"pe-header-at-65537", withPeOffset (65537)},
        {"pe-header-at-0xffffffff", withPeOffset (0xffffffff)},
        {"pe-dos-header-only", firstBytesOf (whole, 64)},
        {"pe-mz-only", firstBytesOf (whole, 2)},
        {"pe-ends-inside-machine", firstBytesOf (whole, 0x80 + 5)},
        {"pe-wrong-signature", [&]
         { auto pe = whole; pe[0x81] = 'X'; return pe; }()},
    };

    for (auto& [name, content] : headers)
    {
        auto zip = withBinaries();
        zip.find (dll)->content = content;
        write (name, zip.build());
    }

    // A DOS header pointing 32 KB on, in the last entry before the directory, stored as running past the end
    // of the file: the reader once skipped towards the PE header for ever.
    auto pastTheEnd = withBinaries();
    auto dosHeader = firstBytesOf (withPeOffset (0x8000), 64);
    pastTheEnd.find (aaxBinary)->content = dosHeader;
    pastTheEnd.find (aaxBinary)->centralCompressedSize = 0x7fffffff;
    write ("pe-header-past-the-end-of-the-file", pastTheEnd.build());

    // Names that Windows takes for one: two files, a folder where a file stands (with what it holds), and
    // folders that merge.
    auto clashes = withBinaries();
    clashes.addFolder ("ContentLibrary/");
    clashes.addFolder ("ContentLibrary/Kits/");
    clashes.addFolder ("ContentLibrary/kits/");
    clashes.add ("ContentLibrary/Kits/Snare.wav", "first");
    clashes.add ("ContentLibrary/kits/SNARE.wav", "second");
    clashes.add (juce::CharPointer_UTF8 ("ContentLibrary/Kits/\xc3\x84h.wav"), "first");
    clashes.add (juce::CharPointer_UTF8 ("ContentLibrary/Kits/\xc3\xa4h.wav"), "second");
    clashes.add ("ContentLibrary/Kits/hat", "file");
    clashes.addFolder ("ContentLibrary/Kits/Hat/");
    clashes.add ("ContentLibrary/Kits/Hat/Open.wav", "below");
    write ("letter-case-clashes", clashes.build());

    return 0;
}
