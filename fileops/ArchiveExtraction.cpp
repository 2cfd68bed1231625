#include "fileops/FileOpsCommon.h"
#include "wizard/MainContentComponent.h"

namespace
{
    // The installer runs with administrator rights, so no archive entry may reach outside its package
    // folder: not by its name, and not by a symbolic link, neither one it makes nor one it passes through.

    // Links followed while placing one entry; more than this is taken for a loop.
    constexpr int maxLinksFollowed = 40;

    juce::StringArray splitPath (const juce::String& path)
    {
        juce::StringArray parts;
        parts.addTokens (path, "/\\", {});
        parts.removeEmptyStrings (false);
        return parts;
    }

    bool hasDriveLetter (const juce::String& path)
    {
        return path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':';
    }

    bool isAbsolute (const juce::String& path)
    {
        return path.startsWithChar ('/') || path.startsWithChar ('\\') || hasDriveLetter (path)
               || juce::File::isAbsolutePath (path);
    }

    juce::File getPlace (const juce::File& root, const juce::StringArray& inside)
    {
        return inside.isEmpty() ? root : root.getChildFile (inside.joinIntoString ("/"));
    }

    /** Walks the parts below the root the way the file system will, following the links already on disk;
        `inside` holds the path below the root reached so far. False as soon as the walk leaves the root. */
    bool walkBelow (const juce::File& root, juce::StringArray& inside, const juce::StringArray& parts,
                    bool followLastLink, int& linksLeft);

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

    /** Continues a walk at the place a link's text names, from the folder holding the link. */
    bool walkLink (const juce::File& root, juce::StringArray& inside, const juce::String& linkText, int& linksLeft)
    {
        if (--linksLeft < 0)
            return false;

        if (! isAbsolute (linkText))
            return walkBelow (root, inside, splitPath (linkText), true, linksLeft);

        // A full path must name the root or something below it, without dots that a plain comparison
        // of paths would take differently from the file system.
        auto fullPath = getFullPath (linkText);
        auto parts = splitPath (fullPath);

        if (fullPath.isEmpty() || parts.contains (".") || parts.contains (".."))
            return false;

        juce::File linkTarget (fullPath);

        if (linkTarget != root && ! linkTarget.isAChildOf (root))
            return false;

        inside.clear();
        return walkBelow (root, inside, splitPath (linkTarget.getRelativePathFrom (root)), true, linksLeft);
    }

    bool walkBelow (const juce::File& root, juce::StringArray& inside, const juce::StringArray& parts,
                    bool followLastLink, int& linksLeft)
    {
        for (int i = 0; i < parts.size(); ++i)
        {
            auto& part = parts.getReference (i);

            if (part == ".")
                continue;

            if (part == "..")
            {
                if (inside.isEmpty())
                    return false;

                inside.remove (inside.size() - 1);
                continue;
            }

            // On Unix JUCE would read a leading "~" as the home folder.
            if (isAbsolute (part))
                return false;

            inside.add (part);

            if (i == parts.size() - 1 && ! followLastLink)
                break;

            auto place = getPlace (root, inside);

            if (place.isSymbolicLink())
            {
                inside.remove (inside.size() - 1);

                if (! walkLink (root, inside, place.getNativeLinkedTarget(), linksLeft))
                    return false;
            }
        }

        return true;
    }

    juce::String getRefusal (const juce::String& entryName)
    {
        return "Refused to write outside the package folder: " + entryName;
    }

    bool writeFile (const juce::File& file, const juce::MemoryBlock& data)
    {
        // An empty block would delete the target, but an empty file of the package is still a file.
        if (data.isEmpty())
        {
            if (! file.deleteFile())
                return false;

            juce::FileOutputStream out (file);
            return out.openedOk();
        }

        return fileops::replaceThroughTemporaryFile (file, data);
    }

    bool createLink (const juce::File& link, const juce::File& linkTarget)
    {
        if (link.isSymbolicLink())
        {
            if (! link.deleteFile())
                return false;
        }
        else if (link.exists())
        {
            return false;
        }

        return juce::File::createSymbolicLink (link, linkTarget.getFullPathName(), false);
    }
}

juce::String MainContentComponent::extractArchiveFolder (const juce::String& prefix, const juce::File& targetFolder) const
{
    if (archive == nullptr)
        return {};

    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        auto* entry = archive->getEntry (i);
        auto entryName = entry->filename;

        if (! entryName.startsWith (prefix))
            continue;

        auto relative = entryName.substring (prefix.length());

        if (relative.isEmpty())
            continue;

        auto isFolder = relative.endsWithChar ('/') || relative.endsWithChar ('\\');

        if (isFolder)
            relative = relative.dropLastCharacters (1);

        if (relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
            relative = relative.substring (1);

        juce::StringArray inside;
        int linksLeft = maxLinksFollowed;

        if (isAbsolute (relative) || ! walkBelow (targetFolder, inside, splitPath (relative), isFolder, linksLeft))
            return getRefusal (entryName);

        auto place = getPlace (targetFolder, inside);

        if (isFolder)
        {
            auto result = place.createDirectory();

            if (result.failed())
                return place.getFullPathName() + "\n" + result.getErrorMessage();

            continue;
        }

        std::unique_ptr<juce::InputStream> stream;

        if (! fileops::entryOpenFailsForTests (entryName))
            stream = openArchiveEntry (entryName);

        if (stream == nullptr)
        {
            fileops::showInternalError (553565732);
            continue;
        }

        if (entry->isSymbolicLink)
        {
            auto linkText = stream->readEntireStreamAsString();
            auto linkFolder = inside;
            linkFolder.remove (linkFolder.size() - 1);

            if (! walkLink (targetFolder, linkFolder, linkText, linksLeft))
                return getRefusal (entryName);

            if (! createLink (place, getPlace (targetFolder, linkFolder)))
                return "Failed to create symbolic link: " + place.getFullPathName();
        }
        else
        {
            // One entry at a time in memory, however large the package.
            juce::MemoryBlock data;
            stream->readIntoMemoryBlock (data);

            if (! writeFile (place, data))
                return "Could not create:\n" + place.getFullPathName();
        }
    }

    return {};
}
