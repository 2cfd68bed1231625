#pragma once

#include <juce_core/juce_core.h>

/**
    Reading the payload archive, shared by the installer and by the build's payload check, so that what
    the build accepts is exactly what the installer will find. Nothing here needs a display.
*/
namespace payload
{
    /** A stream for the first entry whose name equals the argument exactly (case-sensitive), or nullptr.
        The archive may be null. */
    std::unique_ptr<juce::InputStream> openEntry (juce::ZipFile* archive, const juce::String& entryName);

    /** The entry decoded as text (UTF-8, byte-order marks honoured); empty when it does not exist. */
    juce::String readText (juce::ZipFile* archive, const juce::String& entryName);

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
