#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/**
    Where an entry of a package folder lands, judged from names: the extraction uses this with the links
    it finds on disk, the build's payload check with the links listed in the archive. An entry that would
    land outside the package folder is refused.
*/
namespace fileops
{
    /** An entry's name below a package prefix, as the extraction reads it. */
    struct PackageEntryName
    {
        /** Empty for the entry named exactly like the prefix, which the extraction skips. */
        juce::String relative;
        bool isFolder = false;
    };

    PackageEntryName getPackageEntryName (const juce::String& entryName, const juce::String& prefix);

    /** The parts of a path, split at slashes and backslashes, without empty ones. */
    juce::StringArray splitPackagePath (const juce::String& path);

    bool hasDriveLetter (const juce::String& path);

    /** A full path on any of the systems involved: a leading slash or backslash, a drive letter, or what
        juce::File takes for absolute here (on Unix also a leading "~"). */
    bool isAbsolutePackagePath (const juce::String& path);

    /** The symbolic links that a walk below the package folder meets. */
    class PackageLinks
    {
    public:
        virtual ~PackageLinks() = default;

        /** True when the place (parts below the package folder) is a link; its text goes to linkText. */
        virtual bool findLink (const juce::StringArray& place, juce::String& linkText) const = 0;

        /** The place below the package folder that a link's full path names; false when it names none. */
        virtual bool findPlaceOfFullPath (const juce::String& linkText, juce::StringArray& place) const = 0;
    };

    enum class Refusal
    {
        none,
        absoluteName,      // a full path or a drive letter
        colonInName,       // a ":" anywhere else: on Windows a drive, or a data stream of another file
        climbsOut,         // ".." above the package folder
        linkLeadsOut,      // a link, on the way or the entry itself, names a place outside
        tooManyLinks       // more links than any real package needs: taken for a loop
    };

    /** A short description of the refusal, for the build's report. */
    juce::String describe (Refusal refusal);

    /** Follows one entry's names below the package folder the way the file system will. */
    class PackageWalk final
    {
    public:
        explicit PackageWalk (const PackageLinks& links);

        /** Places the entry (a folder's last part is followed if it is a link, a file's is not). */
        Refusal placeEntry (const PackageEntryName& name);

        /** For a link entry placed before: the place that its text names, from the link's own folder. */
        Refusal placeLinkTarget (const juce::String& linkText);

        juce::StringArray entryPlace;
        juce::StringArray linkTargetPlace;

    private:
        Refusal walkBelow (juce::StringArray& inside, const juce::StringArray& parts, bool followLastLink);
        Refusal walkLink (juce::StringArray& inside, const juce::String& linkText);

        const PackageLinks& links;
        int linksLeft;

        JUCE_DECLARE_NON_COPYABLE (PackageWalk)
    };

    /** The place below the package folder that a link's full path names; false when it names none, or
        names it with dots that a plain comparison of paths would take differently from the file system. */
    bool findPlaceOfFullPathBelow (const juce::File& packageFolder, const juce::String& linkText, juce::StringArray& place);

    /** The links that a package's own entries make, known as its entries are placed in the archive's order:
        what the extraction finds on disk, without the links someone else may have put there since. Places
        are compared as Windows compares names, without regard to letter case. */
    class PayloadLinks final : public PackageLinks
    {
    public:
        /** With the folder the package is installed in, for links whose text is a full path; without one
            (the build's check, which cannot know it) such a link leads nowhere. */
        explicit PayloadLinks (const juce::File& packageFolder = {});

        void add (const juce::StringArray& place, const juce::String& linkText);

        bool findLink (const juce::StringArray& place, juce::String& linkText) const override;
        bool findPlaceOfFullPath (const juce::String& linkText, juce::StringArray& place) const override;

    private:
        const juce::File root;
        std::map<juce::String, juce::String> links;

        JUCE_DECLARE_NON_COPYABLE (PayloadLinks)
    };

    /** One entry of a package and the place the extraction gives it. */
    struct PlacedPackageEntry
    {
        int index = -1;              // in the archive
        PackageEntryName name;
        bool isLink = false;
        juce::StringArray place;     // below the package folder; a link's own place, not its target's
    };

    /** The entries below the prefix that the extraction writes, in the archive's order, each at the place it
        gets there: through "." and "..", and through the links that the package's own entries made before it.
        An entry that the extraction refuses is left out, as is the second of two with one name. packageFolder
        as for PayloadLinks. */
    std::vector<PlacedPackageEntry> placePackageEntries (juce::ZipFile& archive, const juce::String& prefix,
                                                         const juce::File& packageFolder = {});
}
