#pragma once

#include <juce_core/juce_core.h>

/**
    Reading the payload archive, shared by the installer and by the build's payload check, so that what
    the build accepts is exactly what the installer will find. Nothing here needs a display.
*/
namespace payload
{
    /** True when every entry name is valid UTF-8. JUCE keeps a name as the archive spells it, and its text
        functions step over a broken multi-byte sequence at the end of one and read past its end. */
    bool hasValidNames (const juce::ZipFile& archive);

    /** The ZIP bytes opened as the installer opens its payload (the bytes must outlive the archive); null
        when some entry name is not valid UTF-8, so that no such name ever reaches the rest of the code. */
    std::unique_ptr<juce::ZipFile> openArchive (const void* data, size_t size);

    /** A stream for the first entry whose name equals the argument exactly (case-sensitive), or nullptr.
        The archive may be null. */
    std::unique_ptr<juce::InputStream> openEntry (juce::ZipFile* archive, const juce::String& entryName);

    /** The entry decoded as text (UTF-8, byte-order marks honoured); empty when it does not exist. */
    juce::String readText (juce::ZipFile* archive, const juce::String& entryName);

    /** Everything the stream yields. Unlike JUCE's own readers it never trusts the length a stream
        claims, which for an archive entry is whatever the archive's directory says: reserving that much
        memory up front would let a few bytes of payload ask for gigabytes. */
    juce::MemoryBlock readAll (juce::InputStream& stream);

    /** The bytes the stream yields to its end, counted a block at a time: an entry's real size, however
        large it unpacks, without holding it in memory. */
    juce::int64 countBytes (juce::InputStream& stream);

    /** A link entry's target text. No system takes a path longer than maxLinkTextBytes, so a longer entry
        is read no further than that: whatever it claims to hold, a link costs little memory. Empty when the
        text is not valid UTF-8: no such link can be made, and none is followed. */
    juce::String readLinkText (juce::InputStream& stream);

    constexpr int maxLinkTextBytes = 32768;

    /** True when some entry name starts with the prefix (case-sensitive); false for a null archive. */
    bool hasFolder (const juce::ZipFile* archive, const juce::String& prefix);

    /** The metadata entries without which the installer stops at start-up, with its box and exit code. */
    struct RequiredEntry
    {
        const char* name;
        const char* message;
        int exitCode;
        bool needsContent;   // false: the entry only has to exist (the logo)
    };

    constexpr RequiredEntry productNameEntry    { "metaData/productName.txt",    "missing productName",    2000, true };
    constexpr RequiredEntry productNameAddEntry { "metaData/productNameAdd.txt", "missing productNameAdd", 2001, true };
    constexpr RequiredEntry versionEntry        { "metaData/version.txt",        "missing version",        2002, true };
    constexpr RequiredEntry licenceEntry        { "metaData/license.txt",        "missing licenseTxt",     2003, true };
    constexpr RequiredEntry logoEntry           { "metaData/logo.svg",           "missing logo",           2004, false };

    /** In the order the installer reads them. */
    constexpr RequiredEntry requiredMetadata[] { productNameEntry, productNameAddEntry, versionEntry, licenceEntry, logoEntry };

    /** Optional: the display name, standing in for the product name when empty. */
    constexpr const char* fullNameEntryName = "metaData/FullName.txt";
}
