#pragma once

#include "payload/EmbeddedPayload.h"

/** Builds a payload ZIP in memory, entry by entry, in the order given. */
class ZipFixture final
{
public:
    ZipFixture() = default;

    /** A complete product with only the required entries (metaData, 64-bit VST and VST3, AAX bundle). */
    static ZipFixture product (const juce::String& name = "Brivance");

    /** A VST3 bundle folder beside (or, after remove, in place of) the single file, as JUCE's CMake builds
        it: the binary under Contents/x86_64-win/ or Contents/x86-win/, moduleinfo.json, desktop.ini and
        the icon, every folder with its entry. */
    ZipFixture& addVst3Bundle (bool is64Bit, const juce::String& name = "Brivance");

    ZipFixture& addFile (const juce::String& name, const juce::MemoryBlock& content, int compressionLevel = 9);
    ZipFixture& addText (const juce::String& name, const juce::String& text, int compressionLevel = 9);
    ZipFixture& addFolder (const juce::String& nameEndingInSlash);

    /** A symbolic-link entry whose content is the link's target. */
    ZipFixture& addSymlink (const juce::String& name, const juce::String& target);

    /** Drops every entry with this exact name. */
    ZipFixture& remove (const juce::String& name);

    juce::MemoryBlock build() const;

    /** The ZIP split into chunks of 1,000,000 bytes, as the build embeds it. The block must outlive them. */
    static juce::Array<PayloadChunk> toChunks (const juce::MemoryBlock& zip);

private:
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock content;
        int compressionLevel = 9;
        bool isSymlink = false;
    };

    std::vector<Entry> entries;
};

/** Bytes that do not compress, the same for the same seed. */
juce::MemoryBlock incompressibleBytes (size_t size, int seed);

/** A product with more than 150 files in its library, of several kinds (presets that the library's removal
    wildcard names, samples and descriptions that it does not, an empty folder, names with spaces), and a
    64-bit VST3 bundle with more than 150 files of its own. */
ZipFixture makeManyFilesProduct();

/** A product whose library holds this many samples of this size (zeros, which pack small) in the folder
    "Multi Samples": "Piano 0.wav", "Piano 1.wav" and so on. */
ZipFixture makeSampleLibraryProduct (int samples, size_t sampleSize);

/** A product as two versions of it: a library (presets, samples, a text), the 64-bit VST3 plug-in as a bundle
    and a VST 2 plug-in of 70,000 bytes. Version 2 changes one preset, drops a preset, a sample and the
    bundle's moduleinfo.json; every other file is the same in both. */
ZipFixture makeUpdateProduct (int version);
