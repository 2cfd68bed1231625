#pragma once

#include <juce_core/juce_core.h>

/** Bytes to whole megabytes of 1,000,000 bytes, rounded up for positive counts. */
juce::int64 toWholeMegabytes (juce::int64 bytes);

/** "1.50 GB" from 1000 megabytes up, else "999 MB" (negative values keep their sign). */
juce::String formatMegabytes (juce::int64 megabytes);

/** Every item followed by "\n". */
juce::String joinLines (const juce::StringArray& lines);
