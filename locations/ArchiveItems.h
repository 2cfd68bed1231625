#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    What each format variant takes from the payload, known from the product name alone: the variants'
    rows return these values, and the build's payload check uses them without creating any row.
*/
namespace locations
{
    /** The file names that the content library's removal takes even when the payload does not hold them,
        as removal wildcards are written: patterns separated by ";". */
    inline const char* const libraryRemovalWildcard = "*.vtl3;*.vtl3_relocated;*.txt";

    /** More files than this in a target folder that the payload does not hold, and the removal refuses. */
    constexpr int maxForeignFilesToRemove = 150;

    enum class Variant
    {
        contentLibrary,
        vst32,
        vst64,
        vst3_32,
        vst3_64,
        clap64,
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

        /** A VST3 plug-in also comes as a bundle folder of the same name: its prefix in the archive, and the
            binary inside it that hosts load (for the row's bitness). Both empty for the other items. */
        juce::String bundlePath;
        juce::String bundleBinary;

        bool hasBundleForm() const { return bundlePath.isNotEmpty(); }

        /** The same item taken as its bundle folder: a package installed under the same target name. */
        ArchiveItem asBundle() const;
    };

    ArchiveItem getArchiveItem (Variant variant, const juce::String& productName);

    /** Every variant, in the order the main component creates their installers. */
    std::vector<ArchiveItem> getArchiveItems (const juce::String& productName);

    /** Which forms of an item a payload holds: the single file under its exact name, and for a VST3
        plug-in entries below its bundle folder. */
    struct ItemForms
    {
        bool singleFile = false;
        bool bundle = false;
    };

    ItemForms findItemForms (const ArchiveItem& item, const juce::ZipFile& archive);

    /** The item as the installer takes it from this payload: its bundle when the payload holds the bundle
        and not the single file; else the item as it stands (a payload with both installs the file, as it
        always has). */
    ArchiveItem getInstalledForm (const ArchiveItem& item, const juce::ZipFile* archive);

    /** The folder that a typical 64-bit Windows proposes for the item when nothing was installed before
        ("C:\Program Files\Common Files\VST3\Vantrel"); the installer finds its folders at run time, the
        build's check measures path lengths with these. */
    juce::String getTypicalDefaultFolder (const ArchiveItem& item, const juce::String& productName);
}
