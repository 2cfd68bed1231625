#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/**
    The build's check of a payload ZIP: everything that would make the installer fail on the user's
    machine, found with the installer's own archive reading, item names and extraction rules.
*/
namespace payload
{
    struct Finding
    {
        enum class Severity
        {
            error,
            warning,
            note   // what the maker may want to know; nothing is wrong
        };

        Severity severity = Severity::error;

        /** The entry, or the entry name the installer looks for. */
        juce::String entry;

        /** What is wrong, and what it causes on the user's machine. */
        juce::String text;

        bool isError() const { return severity == Severity::error; }

        bool isWarning() const { return severity == Severity::warning; }

        /** One line: "error: <entry>: <text>" ("warning: ", "note: "), with line breaks and tabs in names shown
            as \n, \r, \t. */
        juce::String toString() const;
    };

    /** The largest payload the installer carries, in bytes. The 32-bit program holds its payload in its own
        image, and Windows loads no image above about 2 GB; a payload just below this started and installed
        under Wine as fast as a small one (tests/bench/big-products.sh). */
    constexpr juce::int64 maxPayloadSize = 1600000000;

    /** The one line that refuses a payload larger than maxPayloadSize; empty for one that fits. */
    juce::String describeOversizedPayload (juce::int64 payloadSize);

    /** The most entries the installer reads from its payload: JUCE's ZIP reader takes the count from the end
        record's 16 bits and knows no Zip64 records, which ZIP tools write for more entries than that. */
    constexpr int maxPayloadEntries = 65535;

    /** How many entries the ZIP's directory says it holds (its Zip64 end record's count where it has one);
        -1 when it has no end record. */
    juce::int64 countDeclaredEntries (const juce::MemoryBlock& zip);

    /** The one line for a ZIP whose Zip64 end record locator names no Zip64 end record inside the file;
        empty for one whose locator does, or that has none. */
    juce::String describeBrokenZip64Locator (const juce::MemoryBlock& zip);

    /** The one line for a ZIP with more entries than the installer reads; empty for one that has no more. */
    juce::String describeTooManyEntries (const juce::MemoryBlock& zip);

    /** The one line for a ZIP whose central directory is damaged (payload::findDirectoryDamage's words). */
    juce::String describeDamagedDirectory (const juce::String& damage);

    /** The length from which a Windows path is refused when long paths are not enabled on the system
        (MAX_PATH with its terminating zero). The installer is long-path aware; the user's Windows may not be. */
    constexpr int windowsPathLimit = 260;

    /** The length from which Windows refuses to create a folder there: a folder's path must leave room for
        an 8.3 name (12 characters) below windowsPathLimit. */
    constexpr int windowsFolderPathLimit = windowsPathLimit - 12;

    /** What the installer makes at an installed path. */
    enum class InstalledKind
    {
        file,   // written as a temporary file beside it, then moved there
        folder,
        link
    };

    /** True when a Windows without long paths enabled refuses to make the installed path of this length:
        a folder from windowsFolderPathLimit, a file once the temporary file it is first written as reaches
        windowsPathLimit, a link from windowsPathLimit. */
    bool isRefusedWithoutLongPaths (int pathLength, InstalledKind kind);

    /** That rule as the check's warning states it. */
    juce::String describeLongPathRule();

    /** All findings at once, in archive order within each kind of problem. */
    std::vector<Finding> checkPayload (juce::ZipFile& archive);

    /** Opens the ZIP the way the installer opens its embedded payload, then checks it. */
    std::vector<Finding> checkPayload (const juce::MemoryBlock& zip);

    /** The farthest into a file that its PE header is looked for; Windows' own binaries keep it within the
        first few hundred bytes. */
    constexpr juce::int64 maxPeHeaderOffset = 65536;

    /** The machine field of a Windows binary's PE header (0x014C x86, 0x8664 x64 and ARM64EC, 0xAA64 ARM64
        and ARM64X); nothing for a stream that is no PE file. Reads only the headers. */
    std::optional<juce::uint16> readPeMachine (juce::InputStream& in);

    /** Names with their control characters made visible, for one-line reports. */
    juce::String showControlCharacters (const juce::String& text);
}
