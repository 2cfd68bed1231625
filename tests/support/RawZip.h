#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/**
    Writes ZIP bytes field by field, so a test can make archives that no well-behaved tool makes: names
    with any bytes, sizes and offsets that lie, unknown methods, flags and extra fields. Every field left
    alone gets the value a correct archive has.
*/
class RawZip final
{
public:
    struct Entry
    {
        juce::MemoryBlock name;    // raw bytes, not re-encoded
        juce::MemoryBlock content; // the data as it unpacks
        bool deflate = false;
        bool isLink = false; // Unix link: the content is the link's text
        bool isFolder = false;

        // Overrides of what a correct archive says; -1 keeps the true value.
        int method = -1;
        int flags = -1;
        juce::int64 centralUncompressedSize = -1;
        juce::int64 centralCompressedSize = -1;
        juce::int64 centralOffset = -1;
        juce::MemoryBlock centralExtra;    // extra field in the central directory
        juce::MemoryBlock storedData;      // when not empty: the bytes stored instead of the (deflated) content
        juce::int64 uncompressedSize = -1; // with storedData: the size and checksum of what it unpacks to
        juce::int64 crc = -1;
    };

    /** The product's required entries, as the test fixtures hold them. */
    static RawZip product (const juce::String& name = "Brivance");

    Entry& add (const juce::String& name, const juce::String& text);
    Entry& add (const juce::String& name, const juce::MemoryBlock& content);
    Entry& addRawName (const juce::MemoryBlock& name, const juce::MemoryBlock& content);
    Entry& addFolder (const juce::String& name);
    Entry& addLink (const juce::String& name, const juce::String& target);

    /** The entry added last with this name, or nullptr. */
    Entry* find (const juce::String& name);

    /** Drops every entry whose name starts with this. */
    RawZip& removeStartingWith (const juce::String& prefix);

    juce::MemoryBlock build() const;

    /** Overrides of the end record's entry count; -1 keeps the true value. */
    int endRecordEntries = -1;
    juce::int64 endRecordDirectoryOffset = -1;

    /** Writes the Zip64 end record and its locator before the end record, as ZIP tools do for more than
        65,535 entries; the end record then counts at most 0xFFFF of them. */
    bool zip64EndRecords = false;

    /** With zip64EndRecords: an override of the offset of the Zip64 end record that its locator gives;
        none keeps the true value. */
    std::optional<juce::uint64> zip64EndRecordOffset;

    static juce::MemoryBlock deflated (const juce::MemoryBlock& data);

    /** An entry of this many zero bytes, deflated without ever holding them: a compression bomb. */
    Entry& addZeros (const juce::String& name, juce::int64 size);

private:
    std::vector<Entry> entries;
};
