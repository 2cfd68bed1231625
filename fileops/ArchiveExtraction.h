#pragma once

#include "fileops/FileOpsCommon.h"
#include "payload/PayloadIntegrity.h"

#include <functional>

namespace fileops
{
/** Told how many more bytes have been written, after every block. A file whose write fails takes back
    what it told (a negative count), so that a file written again counts once. */
using BytesWritten = std::function<void (juce::int64 bytes)>;

/** Asked with the question's message when a folder or a file of the package could not be written. */
using AskAfterFailure = std::function<Answer (const juce::String& message)>;

class UnchangedFiles;

/** Writes every entry below the prefix into the package folder, never outside it. Empty on success,
    else the text for the error box; an entry that cannot be opened shows the internal error box and the
    others are still written. Entries are streamed, so no entry is ever held in memory whole, and each is
    compared with its stored size and CRC-32 (checksums, by entry index) as it is written: a damaged one
    stops the extraction, naming it, and leaves no file.

    A write that fails (a full volume, a refused write) is put to askAfterFailure, when given: Retry writes
    that entry again, Ignore leaves it out and goes on, "Cancel Installation" stops the extraction, which
    then returns the question's message. Without it, such a failure stops the extraction too. What no
    retry can mend is never asked about: an entry refused or damaged, a file where a folder must go, a
    file whose folder is missing. The entries whose files unchanged keeps (fileops/UnchangedFiles.h) are not
    written again. */
juce::String extractPackage (juce::ZipFile& archive, const payload::EntryChecksums& checksums, const juce::String& prefix,
                             const juce::File& targetFolder, const BytesWritten& onBytesWritten = nullptr,
                             const AskAfterFailure& askAfterFailure = nullptr, const UnchangedFiles* unchanged = nullptr);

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
