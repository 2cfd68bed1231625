#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <unordered_set>

/**
    Names as Windows compares them: without regard to letter case, beyond ASCII too. The extraction and the
    build's payload check both use this, so that a payload made where case counts (a Mac, Linux) installs
    on Windows as the check says.
*/
namespace fileops
{
/** Every character of the Basic Multilingual Plane upper-cased by Unicode's simple mapping, one
    character for one, as Windows compares file names ("ä" becomes "Ä", "ß" stays; tools/upper-case-table.py
    says which mappings are left out); the others as they are. Unlike juce::String's case functions, it
    does not depend on the C library's locale, which outside ASCII leaves every letter as it is. */
juce::String toWindowsUpperCase (const juce::String& name);

/** The places that a package's entries take on Windows, where names that differ only in letter case are
    one place. Two folders merge there harmlessly; a file cannot share its place with another file or
    with a folder. Asked about each entry in archive order, it keeps the first of such a pair and leaves
    the later one out, a folder with everything below it, as the extraction does with two entries of one
    name. Places that are spelt alike are not its business: those are one place everywhere. */
class PlacesOnWindows final
{
public:
    explicit PlacesOnWindows (const juce::String& packagePrefix);

    enum class Verdict
    {
        taken,
        clashes,     // with an earlier entry: earlierEntry
        belowLeftOut // in a folder left out before
    };

    struct Answer
    {
        Verdict verdict = Verdict::taken;

        /** The entry whose place it would take, or, for a folder that an entry's place made, that
            folder's name as an entry would spell it. */
        juce::String earlierEntry;
    };

    /** The place (parts below the package folder) of the entry named so. */
    Answer take (const juce::String& entryName, const juce::StringArray& place, bool isFolder);

private:
    struct Taken
    {
        juce::String spelling;
        juce::String entryName;
        bool isFolder;
    };

    const juce::String prefix;
    std::unordered_map<juce::String, Taken> places; // by toWindowsUpperCase of the place
    std::unordered_set<juce::String> leftOutFolders;

    JUCE_DECLARE_NON_COPYABLE (PlacesOnWindows)
};
} // namespace fileops
