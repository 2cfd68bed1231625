#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

/**
    Whether the payload's entries are the bytes the maker packed: each one read to its end and compared with
    the size and the CRC-32 that the archive stores for it. juce::ZipFile reads past the CRC-32, and raw
    deflate carries no checksum, so without this a download that arrived damaged installs damaged plug-ins.
    Shared by the installer and by the build's payload check. Nothing here needs a display.
*/
namespace payload
{
    /** An installer that finds itself damaged shows one box with this title and the message below, and
        ends with this exit code, before it has changed anything. */
    constexpr const char* damagedPayloadTitle = "Damaged installer";
    constexpr int damagedPayloadExitCode = 4000;

    /** The box's message, naming the first damaged entry. */
    juce::String getDamagedPayloadMessage (const juce::String& entryName);

    /** The box's message for a payload whose central directory is damaged. */
    juce::String getDamagedDirectoryMessage();

    /** What is wrong with the ZIP's central directory, in words; empty when it is whole, and when there is no
        end record at all (the archive then opens empty). juce::ZipFile reads as many records as the end record
        counts, and takes whatever bytes it finds for them: a count that is too low, or records that are zeros,
        would drop entries without a word. Whole means: both counts of the end record agree, the records fill
        exactly the directory's stored size from its stored offset, each begins with its signature, there are
        as many as the end record counts, and none has an empty name. */
    juce::String findDirectoryDamage (const void* zipData, size_t zipSize);

    /** The CRC-32 of every entry as the archive's central directory stores it, by entry index; none where
        that directory cannot be matched with the entries juce::ZipFile lists. */
    using EntryChecksums = std::vector<std::optional<juce::uint32>>;

    /** Reads the stored CRC-32s of the archive opened over exactly these bytes. */
    EntryChecksums readEntryChecksums (const void* zipData, size_t zipSize, const juce::ZipFile& archive);

    /** A stream passed through unchanged, keeping the CRC-32 and the count of the bytes it has yielded. */
    class ChecksummingInputStream final : public juce::InputStream
    {
    public:
        explicit ChecksummingInputStream (juce::InputStream& source);

        juce::uint32 getChecksum() const noexcept { return checksum; }
        juce::int64 getBytesRead() const noexcept { return bytesRead; }

        int read (void* destBuffer, int maxBytesToRead) override;
        bool isExhausted() override;
        juce::int64 getTotalLength() override;
        juce::int64 getPosition() override;

        /** Only to where it stands: anything else would break the checksum. */
        bool setPosition (juce::int64 newPosition) override;

    private:
        juce::InputStream& source;
        juce::uint32 checksum;
        juce::int64 bytesRead = 0;

        JUCE_DECLARE_NON_COPYABLE (ChecksummingInputStream)
    };

    /** How an entry differs from what the archive stores for it. */
    enum class EntryDamage
    {
        none,
        noRecord,  // no stored CRC-32 could be read for it
        shorter,   // its data ends before its stored size (cut short, or it cannot be decoded)
        longer,    // its data goes on past its stored size
        checksum   // the stored size, but not the stored CRC-32
    };

    /** What an entry yielded: stored size and CRC-32 alike, or not. */
    EntryDamage compareWithRecord (juce::int64 bytesRead, juce::uint32 checksum, juce::int64 storedSize,
                                   std::optional<juce::uint32> storedChecksum);

    /** The damage in words, for the build's report and the installer's log. */
    juce::String describe (EntryDamage damage);

    /** Reads the entry to its end (no further than one byte past its stored size) and compares it. Called
        with the number of bytes read after every block; returning false stops the read, and the result is
        then none. */
    EntryDamage verifyEntry (juce::ZipFile& archive, int index, std::optional<juce::uint32> storedChecksum,
                             const std::function<bool (juce::int64 bytesRead)>& keepGoing = nullptr);
}
