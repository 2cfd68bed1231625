#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    What each format variant takes from the payload, known from the product name alone: the variants'
    rows return these values, and the build's payload check uses them without creating any row.
*/
namespace locations
{
    enum class Variant
    {
        contentLibrary,
        vst32,
        vst64,
        vst3_32,
        vst3_64,
        aax64
    };

    struct ArchiveItem
    {
        Variant variant;
        juce::String formatName;
        bool is64Bit = false;
        juce::String targetName;
        juce::String archivePath;
        bool isPackage = false;

        /** The installer exists only when some entry name starts with this; empty when it always exists. */
        juce::String presencePrefix;
    };

    ArchiveItem getArchiveItem (Variant variant, const juce::String& productName);

    /** Every variant, in the order the main component creates their installers. */
    std::vector<ArchiveItem> getArchiveItems (const juce::String& productName);
}
