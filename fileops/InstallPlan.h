#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Disk space on one volume: what an installation needs there and what is free. */
struct VolumeSpace
{
    juce::int64 bytesNeeded = 0;
    juce::int64 bytesAvailable = -1; // -1 until measured
};

/** Volume key ("C:\ " plus the label) to its space; iterates in key order. */
using VolumeTable = std::map<juce::String, VolumeSpace>;

/** What an installation would create and replace, or an uninstallation remove. */
struct InstallPlan
{
    juce::StringArray directoriesToCreate;
    juce::StringArray filesToCreate;
    juce::StringArray filesToReplace;
    VolumeTable volumes;
};

/** Free bytes are reduced by this much before they count as available. */
constexpr juce::int64 volumeSpaceReserve = 10485760;
