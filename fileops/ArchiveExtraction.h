#pragma once

#include "payload/PayloadIntegrity.h"

#include <functional>

namespace fileops
{
/** Writes every entry below the prefix into the package folder, never outside it. Empty on success,
    else the text for the error box; an entry that cannot be opened shows the internal error box and the
    others are still written. Entries are streamed, so no entry is ever held in memory whole, and each is
    compared with its stored size and CRC-32 (checksums, by entry index) as it is written: a damaged one
    stops the extraction, naming it, and leaves no file. */
/** Told how many more bytes have been written, after every block. */
using BytesWritten = std::function<void (juce::int64 bytes)>;

class UnchangedFiles;

/** The entries whose files unchanged keeps (fileops/UnchangedFiles.h) are not written again. */
juce::String extractPackage (juce::ZipFile& archive, const payload::EntryChecksums& checksums, const juce::String& prefix,
                             const juce::File& targetFolder, const BytesWritten& onBytesWritten = nullptr,
                             const UnchangedFiles* unchanged = nullptr);

enum class WriteResult
{
    written,
    damaged, // the stream did not yield the expected size or CRC-32
    failed   // the file could not be written or moved
};

/** Writes what the stream yields into a temporary file beside the target and moves it over the target,
    unless the stream yields anything but expectedSize bytes (-1: any size) with the expected CRC-32 (none:
    any), or either step failed; the target is then unchanged and the temporary file gone. The data is
    copied a block at a time, and the window keeps answering meanwhile. */
WriteResult writeThroughTemporaryFile (const juce::File& target, juce::InputStream& data, juce::int64 expectedSize = -1,
                                       std::optional<juce::uint32> expectedChecksum = {},
                                       const BytesWritten& onBytesWritten = nullptr);
} // namespace fileops
