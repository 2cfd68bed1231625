#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Damage as a download or a medium does it: single bytes changed in a ZIP's stored data, and installers
    whose embedded payload has been changed so. Entries are found through the central directory.
*/
namespace zipdamage
{
    /** Where an entry's stored bytes lie in the ZIP; size 0 when there is no such entry. */
    struct StoredData
    {
        size_t offset = 0;
        size_t size = 0;
    };

    StoredData findStoredData (const juce::MemoryBlock& zip, const juce::String& entryName);

    /** Inverts the byte in the middle of the entry's stored bytes. For a stored entry the size stays and
        the CRC-32 changes. */
    void flipStoredByte (juce::MemoryBlock& zip, const juce::String& entryName);

    /** Inverts the first byte of a deflated entry's stored bytes after which it unpacks to another length. */
    void flipByteThatChangesLength (juce::MemoryBlock& zip, const juce::String& entryName);

    /** Lowers both entry counts of the end record (this disk's and the total) by this many. */
    void lowerEntryCounts (juce::MemoryBlock& zip, int by);

    /** Zeros every byte from the central record of this index (0 for the first) to the end record. */
    void zeroRecordsFrom (juce::MemoryBlock& zip, int firstRecord);

    /** A copy of the installer whose embedded payload, the ZIP given, has been changed by the function, as
        a damaged download of it would be; executable, in the folder given. */
    juce::File makeDamagedCopy (const juce::File& installer, const juce::MemoryBlock& embeddedZip,
                                const std::function<void (juce::MemoryBlock& zip)>& damage, const juce::File& copy);
}
