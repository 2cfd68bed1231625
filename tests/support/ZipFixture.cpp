/*
 * Keeps a ZIP as a list of entries in memory and turns it into real archive bytes on request. The
 * add and remove methods edit that list and return the fixture, so calls chain. build() then walks
 * the list in order and leaves it unchanged. toChunks() cuts the finished bytes into pieces that
 * point into them. The make functions start from product() and adjust it; they spell out
 * "Brivance" in their paths, so they depend on that default name.
 */
#include "support/ZipFixture.h"

#include <unistd.h>

ZipFixture ZipFixture::product (const juce::String& name)
{
    ZipFixture zip;
    zip.addFolder ("metaData/")
       .addText ("metaData/productName.txt", name)
       .addText ("metaData/FullName.txt", name + " Reverb")
       .addText ("metaData/productNameAdd.txt", "Studio Edition")
       .addText ("metaData/version.txt", "1.4.2")
       .addText ("metaData/license.txt", "Licence of " + name)
       .addText ("metaData/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"10\">"
                                      "<rect width=\"60\" height=\"10\" fill=\"#ffffff\"/></svg>")
       .addFolder ("VST 64bit/")
       .addText ("VST 64bit/" + name + ".dll", "vst2 64 of " + name)
       .addFolder ("VST3 64bit/")
       .addText ("VST3 64bit/" + name + ".vst3", "vst3 64 of " + name)
       .addFolder ("AAX/")
       .addFolder ("AAX/" + name + ".aaxplugin/")
       .addFolder ("AAX/" + name + ".aaxplugin/Contents/")
       .addFolder ("AAX/" + name + ".aaxplugin/Contents/x64/")
       .addText ("AAX/" + name + ".aaxplugin/Contents/x64/" + name + ".aaxplugin", "aax of " + name);
    return zip;
}

// The bundle's folder entry ends in a slash ("VST3 64bit/Brivance.vst3/"), so its name differs
// from the single file's and both can be present. No entry is added for the parent: with is64Bit
// false the paths start with "VST3 32bit/", a folder product() does not list.
ZipFixture& ZipFixture::addVst3Bundle (bool is64Bit, const juce::String& name)
{
    auto bits = juce::String (is64Bit ? "64" : "32");
    auto bundle = "VST3 " + bits + "bit/" + name + ".vst3/";
    auto binaryFolder = bundle + "Contents/" + (is64Bit ? "x86_64-win/" : "x86-win/");

    return addFolder (bundle)
          .addFolder (bundle + "Contents/")
          .addFolder (binaryFolder)
          .addText (binaryFolder + name + ".vst3", "vst3 bundle " + bits + " of " + name)
          .addFolder (bundle + "Contents/Resources/")
          .addText (bundle + "Contents/Resources/moduleinfo.json", "{ \"Name\": \"" + name + "\" }")
          .addText (bundle + "desktop.ini", "[.ShellClassInfo]\r\nIconResource=PlugIn.ico,0\r\n")
          .addText (bundle + "PlugIn.ico", "icon of " + name, 0);
}

ZipFixture& ZipFixture::addFile (const juce::String& name, const juce::MemoryBlock& content, int compressionLevel)
{
    // Names are not compared with those already present: adding one twice gives two entries. To
    // replace a file, remove it first; its new entry then goes to the end.
    entries.push_back ({ name, content, compressionLevel, false });
    return *this;
}

ZipFixture& ZipFixture::addText (const juce::String& name, const juce::String& text, int compressionLevel)
{
    return addFile (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), compressionLevel);
}

ZipFixture& ZipFixture::addFolder (const juce::String& name)
{
    // A folder is an entry without content, marked only by the slash at the end of its name. The
    // caller has to supply that slash.
    return addFile (name, {}, 0);
}

ZipFixture& ZipFixture::addSymlink (const juce::String& name, const juce::String& target)
{
    entries.push_back ({ name, juce::MemoryBlock (target.toRawUTF8(), target.getNumBytesAsUTF8()), 0, true });
    return *this;
}

ZipFixture& ZipFixture::remove (const juce::String& name)
{
    // The comparison is exact, so removing "AAX/" drops that folder's entry alone and keeps
    // everything below it. The remaining entries keep their order.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.name == name; }),
                   entries.end());
    return *this;
}

juce::MemoryBlock ZipFixture::build() const
{
    // juce::ZipFile::Builder marks an entry as a link only when it is added from a real link on disk.
    juce::TemporaryFile linkFolder;
    // TemporaryFile only picks an unused path; the folder has to be created there before links can
    // be placed in it.
    linkFolder.getFile().createDirectory();

    juce::ZipFile::Builder builder;
    // Months count from 0, so this is 1 January 2020. Entries added from memory carry this time
    // instead of the clock's.
    const juce::Time fixedTime (2020, 0, 1, 0, 0, 0, 0, true);
    int linkCount = 0;

    for (auto& entry : entries)
    {
        if (entry.isSymlink)
        {
            // The target is stored as written, relative or not, so the link is made without resolving it.
            auto link = linkFolder.getFile().getChildFile ("link" + juce::String (linkCount++));
            ::symlink (entry.content.toString().toRawUTF8(), link.getFullPathName().toRawUTF8());
            // The name on disk ("link0", "link1") only has to be unique; the archive gets the
            // entry's own name.
            builder.addFile (link, 0, entry.name);
        }
        else
        {
            // The builder takes ownership of the stream, which holds its own copy of the content.
            builder.addEntry (new juce::MemoryInputStream (entry.content, true), entry.compressionLevel,
                              entry.name, fixedTime);
        }
    }

    juce::MemoryOutputStream out;
    // The builder reads its sources here, not when they are added, so the links must stay on disk
    // until this returns.
    builder.writeToStream (out, nullptr);
    linkFolder.getFile().deleteRecursively();
    return out.getMemoryBlock();
}

juce::Array<PayloadChunk> ZipFixture::toChunks (const juce::MemoryBlock& zip)
{
    juce::Array<PayloadChunk> chunks;

    // With chunks of 1,000,000 bytes, a ZIP of 2,500,000 gives two full ones and one of 500,000.
    // An exact multiple ends without an empty chunk, and an empty block gives none.
    for (size_t offset = 0; offset < zip.getSize(); offset += payloadChunkSize)
        chunks.add ({ static_cast<const char*> (zip.getData()) + offset, juce::jmin (payloadChunkSize, zip.getSize() - offset) });

    return chunks;
}

juce::MemoryBlock incompressibleBytes (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    // A new generator for each call makes the bytes independent of earlier calls.
    juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

ZipFixture makeManyFilesProduct()
{
    // The single file has to go first, since the bundle's folder takes the same path.
    auto zip = ZipFixture::product().remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true);
    const juce::String presets ("VST3 64bit/Brivance.vst3/Contents/Resources/Presets/");
    zip.addFolder (presets);

    for (int i = 0; i < 160; ++i)
        zip.addText (presets + "Preset " + juce::String (i) + ".vstpreset", "preset " + juce::String (i));

    zip.addFolder ("ContentLibrary/")
       .addFolder ("ContentLibrary/Factory Presets/")
       .addFolder ("ContentLibrary/Factory Presets/Halls and Rooms/")
       .addFolder ("ContentLibrary/Samples/")
       .addFolder ("ContentLibrary/Samples/Drum Kits/")
       .addFolder ("ContentLibrary/User Kits/")
       .addText ("ContentLibrary/Readme.txt", "How to load the presets.");

    // The text is 12 bytes long, so sizes run from 120 bytes (Hall 0) to 2028 (Hall 159).
    for (int i = 0; i < 160; ++i)
        zip.addText ("ContentLibrary/Factory Presets/Halls and Rooms/Hall " + juce::String (i) + ".vtl3",
                     juce::String::repeatedString ("preset data ", 10 + i));

    for (int i = 0; i < 80; ++i)
    {
        auto name = "ContentLibrary/Samples/Drum Kits/Kit " + juce::String (i);
        // Seeds 100 to 179 for the .wav files and 300 to 379 for the .flac files never meet, so no
        // two files share a seed.
        zip.addFile (name + ".wav", incompressibleBytes (3000 + (size_t) i, 100 + i), 0)
           .addFile (name + ".flac", incompressibleBytes (2000 + (size_t) i, 300 + i))
           .addText (name + ".xml", "<kit number=\"" + juce::String (i) + "\"/>");
    }

    return zip;
}

ZipFixture makeSampleLibraryProduct (int samples, size_t sampleSize)
{
    auto zip = ZipFixture::product().addFolder ("ContentLibrary/").addFolder ("ContentLibrary/Multi Samples/");
    // Zero-filled once, then copied into each entry: 100 samples of 1,000,000 bytes take about 100
    // MB before build() copies them again.
    juce::MemoryBlock sample (sampleSize, true);

    for (int i = 0; i < samples; ++i)
        zip.addFile ("ContentLibrary/Multi Samples/Piano " + juce::String (i) + ".wav", sample, 1);

    return zip;
}

// The fixed seeds 7 to 11 keep unchanged files identical between versions, while version.txt reads
// "1.1" or "1.2".
ZipFixture makeUpdateProduct (int version)
{
    // Version 2 drops a preset, a sample and a file of the bundle, and changes one preset; nothing else.
    auto zip = ZipFixture::product().remove ("metaData/version.txt").addText ("metaData/version.txt", "1." + juce::String (version))
                                    .remove ("VST 64bit/Brivance.dll").addFile ("VST 64bit/Brivance.dll", incompressibleBytes (70000, 7), 0)
                                    .remove ("VST3 64bit/Brivance.vst3").addVst3Bundle (true);

    if (version > 1)
        zip.remove ("VST3 64bit/Brivance.vst3/Contents/Resources/moduleinfo.json");

    zip.addFolder ("ContentLibrary/")
       .addFolder ("ContentLibrary/Presets/")
       .addText ("ContentLibrary/Presets/Plate.vtl3", juce::String::repeatedString ("plate ", 500))
       .addText ("ContentLibrary/Presets/Changed.vtl3", version > 1 ? "changed in version 2" : "as in version 1")
       .addFolder ("ContentLibrary/Halls/")
       .addFile ("ContentLibrary/Halls/Large Hall.vtl3", incompressibleBytes (40000, 8))
       .addFolder ("ContentLibrary/Samples/")
       .addFile ("ContentLibrary/Samples/Kick.wav", incompressibleBytes (90000, 9), 0)
       .addFile ("ContentLibrary/Samples/Snare.wav", incompressibleBytes (80000, 10), 0)
       .addText ("ContentLibrary/Readme.txt", "How to load the presets.");

    // Only version 1 gets these two files, whereas the check above treats everything over 1 alike:
    // version 3 would differ from 2 only in version.txt.
    if (version == 1)
        zip.addText ("ContentLibrary/Presets/Dropped.vtl3", "a preset that version 2 drops")
           .addFile ("ContentLibrary/Samples/Dropped.wav", incompressibleBytes (5000, 11), 0);

    return zip;
}
