#pragma once

#include <juce_core/juce_core.h>

namespace fileops
{
/** Writes every entry below the prefix into the package folder, never outside it. Empty on success,
    else the text for the error box; an entry that cannot be opened shows the internal error box and the
    others are still written. Entries are streamed, so no entry is ever held in memory whole. */
juce::String extractPackage (juce::ZipFile& archive, const juce::String& prefix, const juce::File& targetFolder);

/** Writes what the stream yields into a temporary file beside the target and moves it over the target.
    False when the stream yields anything but expectedSize bytes (-1: any size) or either step failed;
    the target is then unchanged. */
bool writeThroughTemporaryFile (const juce::File& target, juce::InputStream& data, juce::int64 expectedSize = -1);
} // namespace fileops
