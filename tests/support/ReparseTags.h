#pragma once

#include "platform/Platform.h"

#include <map>

/**
    Reparse tags as Windows would report them for entries of a test, for as long as it lives. Linux has no
    reparse points: a symbolic link stands in for an entry that Windows makes one (JUCE takes both for a
    link), and the tag given here says what kind it is. What the link leads to stands for the entry's own
    content.
*/
class ReparseTags final
{
public:
    // From winnt.h.
    static constexpr juce::uint32 symbolicLink = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK
    static constexpr juce::uint32 junction = 0xA0000003;      // IO_REPARSE_TAG_MOUNT_POINT
    static constexpr juce::uint32 cloudFiles = 0x9000601A;    // IO_REPARSE_TAG_CLOUD_6, OneDrive's placeholders
    static constexpr juce::uint32 deduplicated = 0x80000013;  // IO_REPARSE_TAG_DEDUP

    ReparseTags()
    {
        platform::setReparseTagOverrideForTests ([this] (const juce::File& file)
        {
            auto found = tags.find (file.getFullPathName());
            return found != tags.end() ? found->second : (juce::uint32) 0;
        });
    }

    ~ReparseTags() { platform::setReparseTagOverrideForTests (nullptr); }

    /** The entry, a symbolic link made by the test, reports this tag. */
    void set (const juce::File& entry, juce::uint32 tag) { tags[entry.getFullPathName()] = tag; }

private:
    std::map<juce::String, juce::uint32> tags;

    JUCE_DECLARE_NON_COPYABLE (ReparseTags)
};
