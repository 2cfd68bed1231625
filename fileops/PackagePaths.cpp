#include "fileops/PackagePaths.h"

#include "payload/PayloadArchive.h"

#include <unordered_set>

namespace fileops
{
    namespace
    {
        // Links followed while placing one entry; more than this is taken for a loop.
        constexpr int maxLinksFollowed = 40;

        /** A refusal met while following a link is the link's doing. */
        Refusal causedByLink (Refusal refusal)
        {
            // A ".." too many inside a link's text, for example, is reported as linkLeadsOut, not
            // climbsOut. Only the loop keeps its own reason.
            return refusal == Refusal::tooManyLinks ? refusal : Refusal::linkLeadsOut;
        }

        /** The full path a link's text names, or an empty text when it names none that can be checked. */
        juce::String getFullPath (juce::String linkText)
        {
           #if JUCE_WINDOWS
            for (auto* devicePrefix : { "\\\\?\\", "\\??\\" })
                if (linkText.startsWith (devicePrefix))
                    linkText = linkText.substring (4);

            if (hasDriveLetter (linkText) && (linkText[2] == '\\' || linkText[2] == '/'))
                return linkText;
           #else
            if (linkText.startsWithChar ('/'))
                return linkText;
           #endif

            return {};
        }

        juce::String getLinkKey (const juce::StringArray& place)
        {
            return place.joinIntoString ("/").toLowerCase();
        }
    }

    PackageEntryName getPackageEntryName (const juce::String& entryName, const juce::String& prefix)
    {
        PackageEntryName name;

        // An entry outside the prefix gives the same empty name as the prefix itself, so callers
        // skip both alike.
        if (! entryName.startsWith (prefix))
            return name;

        name.relative = entryName.substring (prefix.length());

        if (name.relative.isEmpty())
            return name;

        name.isFolder = name.relative.endsWithChar ('/') || name.relative.endsWithChar ('\\');

        if (name.isFolder)
            name.relative = name.relative.dropLastCharacters (1);

        // A prefix without a final slash leaves one here: "Pack" and "Pack/Contents/x" give
        // "/Contents/x". Only one is dropped, so a name with two is still refused as absolute.
        if (name.relative.startsWithChar ('/') || name.relative.startsWithChar ('\\'))
            name.relative = name.relative.substring (1);

        return name;
    }

    juce::StringArray splitPackagePath (const juce::String& path)
    {
        juce::StringArray parts;
        // No quote characters are given, so quotes in a name do not join parts.
        parts.addTokens (path, "/\\", {});
        // With false, a part made of spaces alone is kept as a name.
        parts.removeEmptyStrings (false);
        return parts;
    }

    bool hasDriveLetter (const juce::String& path)
    {
        return path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':';
    }

    bool isAbsolutePackagePath (const juce::String& path)
    {
        return path.startsWithChar ('/') || path.startsWithChar ('\\') || hasDriveLetter (path)
               || juce::File::isAbsolutePath (path);
    }

    juce::String describe (Refusal refusal)
    {
        switch (refusal)
        {
            case Refusal::none:          return {};
            case Refusal::absoluteName:  return "a full path or a drive letter in its name";
            case Refusal::colonInName:   return "a \":\" in its name, which Windows takes for a drive or a data stream";
            case Refusal::climbsOut:     return "\"..\" climbs out of the package folder";
            case Refusal::linkLeadsOut:  return "a link leads out of the package folder";
            case Refusal::tooManyLinks:  return "more than " + juce::String (maxLinksFollowed) + " links in a row, a loop";
        }

        return {};
    }

    //==============================================================================
    PackageWalk::PackageWalk (const PackageLinks& packageLinks)
        : links (packageLinks),
          linksLeft (maxLinksFollowed)
    {
    }

    Refusal PackageWalk::placeEntry (const PackageEntryName& name)
    {
        // A refusal by the two checks below leaves the place empty; one during the walk leaves it
        // half built, so it counts only after Refusal::none.
        entryPlace.clear();

        if (isAbsolutePackagePath (name.relative))
            return Refusal::absoluteName;

        // "Lead:Saw.vtl3" would be written into a data stream of a file "Lead", which no host reads.
        if (name.relative.containsChar (':'))
            return Refusal::colonInName;

        return walkBelow (entryPlace, splitPackagePath (name.relative), name.isFolder);
    }

    Refusal PackageWalk::placeLinkTarget (const juce::String& linkText)
    {
        linkTargetPlace = entryPlace;
        // A link's text is relative to the folder that holds the link: "../B" in a link at
        // Contents/A/link starts from Contents/A and names Contents/B.
        linkTargetPlace.remove (linkTargetPlace.size() - 1);

        auto refusal = walkLink (linkTargetPlace, linkText);
        // None must bypass causedByLink, which would turn it into linkLeadsOut.
        return refusal == Refusal::none ? refusal : causedByLink (refusal);
    }

    Refusal PackageWalk::walkLink (juce::StringArray& inside, const juce::String& linkText)
    {
        // The 40th link is still followed and the 41st refused. This also ends the recursion when
        // links point at each other.
        if (--linksLeft < 0)
            return Refusal::tooManyLinks;

        if (! isAbsolutePackagePath (linkText))
            return walkBelow (inside, splitPackagePath (linkText), true);

        juce::StringArray place;

        if (! links.findPlaceOfFullPath (linkText, place))
            return Refusal::linkLeadsOut;

        // A full path starts again from the package folder, whatever was reached so far. Its place
        // is walked too, since its parts may be links themselves.
        inside.clear();
        return walkBelow (inside, place, true);
    }

    Refusal PackageWalk::walkBelow (juce::StringArray& inside, const juce::StringArray& parts, bool followLastLink)
    {
        for (int i = 0; i < parts.size(); ++i)
        {
            auto& part = parts.getReference (i);

            if (part == ".")
                continue;

            if (part == "..")
            {
                // Links are already replaced by their targets here, so ".." climbs from where a
                // link led, not from where it stood.
                if (inside.isEmpty())
                    return Refusal::climbsOut;

                inside.remove (inside.size() - 1);
                continue;
            }

            // On Unix JUCE would read a leading "~" as the home folder.
            if (isAbsolutePackagePath (part))
                return Refusal::absoluteName;

            inside.add (part);

            // A file entry's place is its own name, even where a link stands there now.
            if (i == parts.size() - 1 && ! followLastLink)
                break;

            juce::String linkText;

            if (links.findLink (inside, linkText))
            {
                // The link's name makes way for its target: with Current pointing to "A",
                // Contents/Current becomes Contents, then Contents/A, and the remaining parts go
                // on from there.
                inside.remove (inside.size() - 1);
                auto refusal = walkLink (inside, linkText);

                if (refusal != Refusal::none)
                    return causedByLink (refusal);
            }
        }

        return Refusal::none;
    }

    //==============================================================================
    bool findPlaceOfFullPathBelow (const juce::File& packageFolder, const juce::String& linkText, juce::StringArray& place)
    {
        auto fullPath = getFullPath (linkText);
        auto parts = splitPackagePath (fullPath);

        if (fullPath.isEmpty() || packageFolder == juce::File() || parts.contains (".") || parts.contains (".."))
            return false;

        juce::File linkTarget (fullPath);

        if (linkTarget != packageFolder && ! linkTarget.isAChildOf (packageFolder))
            return false;

        place = splitPackagePath (linkTarget.getRelativePathFrom (packageFolder));
        return true;
    }

    PayloadLinks::PayloadLinks (const juce::File& packageFolder) : root (packageFolder) {}

    void PayloadLinks::add (const juce::StringArray& place, const juce::String& linkText)
    {
        links[getLinkKey (place)] = linkText;
    }

    bool PayloadLinks::findLink (const juce::StringArray& place, juce::String& linkText) const
    {
        auto found = links.find (getLinkKey (place));

        if (found == links.end())
            return false;

        linkText = found->second;
        return true;
    }

    bool PayloadLinks::findPlaceOfFullPath (const juce::String& linkText, juce::StringArray& place) const
    {
        return findPlaceOfFullPathBelow (root, linkText, place);
    }

    std::vector<PlacedPackageEntry> placePackageEntries (juce::ZipFile& archive, const juce::String& prefix,
                                                         const juce::File& packageFolder)
    {
        std::vector<PlacedPackageEntry> placed;
        PayloadLinks links (packageFolder);
        std::unordered_set<juce::String> namesDone;

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            auto* entry = archive.getEntry (i);

            if (! entry->filename.startsWith (prefix) || ! namesDone.insert (entry->filename).second)
                continue;

            auto name = getPackageEntryName (entry->filename, prefix);

            if (name.relative.isEmpty())
                continue;

            PackageWalk walk (links);

            if (walk.placeEntry (name) != Refusal::none)
                continue;

            // A link is made only when its text leads to a place inside the package.
            if (entry->isSymbolicLink && ! name.isFolder)
            {
                std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));
                auto linkText = stream != nullptr ? payload::readLinkText (*stream) : juce::String();

                if (linkText.isEmpty() || walk.placeLinkTarget (linkText) != Refusal::none)
                    continue;

                links.add (walk.entryPlace, linkText);
            }

            placed.push_back ({ i, name, entry->isSymbolicLink && ! name.isFolder, walk.entryPlace });
        }

        return placed;
    }
}
