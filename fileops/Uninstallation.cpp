#include "app/PlugstallApplication.h"
#include "fileops/FileOpsCommon.h"
#include "fileops/PackagePaths.h"
#include "fileops/UnchangedFiles.h"
#include "locations/ArchiveItems.h"
#include "locations/PluginLocationInstaller.h"
#include "locations/SearchFileThread.h"
#include "platform/Platform.h"

#include <algorithm>
#include <unordered_set>

namespace
{
    // More files that are not the payload's than this in a target folder means the folder is not ours
    // alone: nothing is deleted.
    constexpr int maxFilesToRemove = locations::maxForeignFilesToRemove;

    /** The temporary files that writes of this single-file target left beside it when they were cut off. */
    juce::Array<juce::File> findLeftoversBeside (const juce::File& target)
    {
        juce::Array<juce::File> leftovers;

        for (auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                      "." + target.getFileNameWithoutExtension() + "*",
                                                                      juce::File::FollowSymlinks::no))
            if (fileops::isLeftoverOf (file.getFileName(), target.getFileName()))
                leftovers.add (file);

        return leftovers;
    }

    /** A path below a folder as the payload names it: its parts joined by slashes, in lower case, since
        Windows takes names without regard to case. Empty for a path that is not below the folder. */
    juce::String getPayloadKey (const juce::File& file, const juce::File& folder)
    {
        if (! file.isAChildOf (folder))
            return {};

        return fileops::splitPackagePath (file.getRelativePathFrom (folder)).joinIntoString ("/").toLowerCase();
    }

    /** What the payload puts into a package folder: the product's own files, folders and links, where the
        extraction puts them. */
    class PayloadContent final
    {
    public:
        PayloadContent() = default;

        PayloadContent (juce::ZipFile* archive, const juce::String& prefix, const juce::File& packageFolder)
        {
            if (archive == nullptr)
                return;

            // Placed through the payload's own links, not through the folder as it is now: a link that the user
            // put in since leads to what is not the product's.
            for (auto& entry : fileops::placePackageEntries (*archive, prefix, packageFolder))
            {
                if (entry.place.isEmpty())
                    continue;

                auto key = entry.place.joinIntoString ("/").toLowerCase();

                if (entry.name.isFolder)
                    folders.insert (key);
                else
                    files.insert (key);

                if (entry.isLink)
                    links.add (entry.place.joinIntoString ("/"));
            }
        }

        bool holdsFile (const juce::File& file, const juce::File& folder) const
        {
            return files.count (getPayloadKey (file, folder)) > 0;
        }

        bool holdsFolder (const juce::File& file, const juce::File& folder) const
        {
            return folders.count (getPayloadKey (file, folder)) > 0;
        }

        /** The package's own links that lead to folders: a walk for files passes them by. One behind
            another link is not reached, so that nothing outside the folder is ever touched. */
        template <typename Deleter>
        void removeLinksToFolders (const juce::File& folder, Deleter& deleter) const
        {
            for (auto& relative : links)
            {
                auto link = folder.getChildFile (relative);

                if (platform::isLink (link) && ! liesBehindLink (link, folder))
                    deleter.deleteFile (link);
            }
        }

    private:
        static bool liesBehindLink (const juce::File& file, const juce::File& folder)
        {
            for (auto parent = file.getParentDirectory(); parent != folder && parent.isAChildOf (folder);
                 parent = parent.getParentDirectory())
                if (platform::isLink (parent))
                    return true;

            return false;
        }

        std::unordered_set<juce::String> files, folders;
        juce::StringArray links;
    };

    /** Deletes files below a folder and, afterwards, the folders that this left empty, and the product's
        own empty ones; a folder of the user's that was empty before stays. */
    class EmptiedFolders final
    {
    public:
        EmptiedFolders (const juce::File& rootToUse, std::function<void()> beforeDeletingToUse)
            : root (rootToUse), beforeDeleting (std::move (beforeDeletingToUse)) {}

        bool deleteFile (const juce::File& file)
        {
            platform::keepAnswering();
            beforeDeleting();

            if (! file.deleteFile())
                return false;

            for (auto parent = file.getParentDirectory(); parent.isAChildOf (root); parent = parent.getParentDirectory())
                if (! touched.insert (parent.getFullPathName()).second)
                    break;

            return true;
        }

        /** An update that keeps files leaves the product's own empty folders too: it would only make them again. */
        void removeEmptyFolders (const PayloadContent& own, bool alsoOwnEmptyFolders)
        {
            juce::Array<juce::File> folders;

            for (auto& path : touched)
                folders.add (juce::File (path));

            // The product's own folders that held nothing to delete, such as an empty "User Kits".
            if (alsoOwnEmptyFolders)
                for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findDirectories,
                                                                        juce::File::FollowSymlinks::no))
                    if (own.holdsFolder (entry.getFile(), root) && ! touched.count (entry.getFile().getFullPathName()))
                        folders.add (entry.getFile());

            // The deepest first, so that a parent is empty once its children have gone.
            std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
                       { return a.getFullPathName().length() > b.getFullPathName().length(); });

            for (auto& folder : folders)
                if (folder.isDirectory() && ! platform::isLink (folder)
                    && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                    folder.deleteFile();
        }

    private:
        const juce::File root;
        std::function<void()> beforeDeleting;
        std::unordered_set<juce::String> touched;

        JUCE_DECLARE_NON_COPYABLE (EmptiedFolders)
    };

    /** Clears the read-only attribute below the folder, but not on the files that stay: they keep their
        attributes as they keep their bytes. */
    void clearReadOnly (const juce::File& folder, const fileops::UnchangedFiles& unchanged)
    {
        if (unchanged.isEmpty() || ! unchanged.holdsKeptFile (folder))
        {
            platform::setReadOnly (folder, false, true);
            return;
        }

        platform::setReadOnly (folder, false, false);

        for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (! unchanged.isKept (child))
                clearReadOnly (child, unchanged);
    }

    /** Empties a package folder of everything but the files that stay, links as links; the product's own
        folders that are left empty stay for the extraction. False when something would not go. */
    bool removeAllButUnchanged (const juce::File& folder, const juce::File& root, const fileops::UnchangedFiles& unchanged,
                                const PayloadContent& own, const std::function<void()>& beforeDeleting)
    {
        auto worked = true;

        for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            platform::keepAnswering();

            if (! platform::isLink (child) && child.isDirectory())
            {
                worked = removeAllButUnchanged (child, root, unchanged, own, beforeDeleting) && worked;

                if (own.holdsFolder (child, root) || child.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
                    continue;
            }
            else if (unchanged.isKept (child))
            {
                continue;
            }

            beforeDeleting();
            worked = child.deleteFile() && worked;
        }

        return worked;
    }
}

bool MainContentComponent::PluginLocationInstaller::uninstall()
{
    if (! isSwitchedOn())
        return true;

    auto name = getTargetName();

    if (name.length() < 3)
    {
        fileops::showInternalError (28654, name);
        return false;
    }

    if (! removeExisting())
        return false;

    resultText = "finished";
    repaint();
    return true;
}

bool MainContentComponent::PluginLocationInstaller::removeExisting()
{
    return removeExisting (getTargetFile());
}

bool MainContentComponent::PluginLocationInstaller::removeExisting (const juce::File& target)
{
    return removeExisting (target, fileops::UnchangedFiles());
}

bool MainContentComponent::PluginLocationInstaller::removeExisting (const juce::File& target, const fileops::UnchangedFiles& unchanged)
{
    auto path = target.getFullPathName();

    // Where files stay, the lines wait for what is really removed: a target whose files all stay gets none.
    auto linesWait = ! unchanged.isEmpty();
    juce::StringArray waitingLines;

    auto announce = [&] (const juce::String& line)
    {
        if (linesWait)
            waitingLines.add (line);
        else
            owner->showStatus (line);
    };

    auto beforeDeleting = [&]
    {
        if (! linesWait)
            return;

        linesWait = false;

        for (auto& line : waitingLines)
            owner->showStatus (line);
    };

    announce ("Remove File: " + path);

    if (! isPackage())
        for (auto& leftover : findLeftoversBeside (target))
        {
            beforeDeleting();
            removeLeftover (leftover);
        }

    if (! isPackage() && unchanged.isKept (target))
        return true;

    // A link (or a junction) is removed as a link; what it points at is not ours to touch.
    if (platform::isLink (target))
    {
        auto leadsToFolder = target.isDirectory();
        owner->showStatus ((leadsToFolder ? "Remove Folder: " : "Remove Single File: ") + path);
        owner->showStatus ("Remove Link Only: " + path + " (" + target.getNativeLinkedTarget() + " stays)");

        return fileops::retryAfterFailure ([&]
        {
            return target.deleteFile() ? juce::String()
                                       : "Please close all running applications. Could not remove/replace the "
                                             + juce::String (leadsToFolder ? "directory" : "file") + ":\n" + path;
        });
    }

    if (target.existsAsFile())
    {
        owner->showStatus ("Remove Single File: " + path);

        return fileops::retryAfterFailure ([&]
        {
            return target.deleteFile() ? juce::String()
                                       : "Please close all running applications. Could not remove/replace the file:\n" + path;
        });
    }

    if (! target.isDirectory())
        return true;

    announce ("Remove Folder: " + path);

    auto wildcard = getRemovalWildcard();

    // What the payload puts here is the product's own, however many files and whatever their names; the
    // limits guard only what it does not hold, which may be the user's.
    auto own = isPackage() ? PayloadContent (owner->archive.get(), getArchivePath(), target) : PayloadContent();
    EmptiedFolders emptied (target, beforeDeleting);

    // A count that the user cancelled is too short to be held against the limits, and an emptied-looking
    // folder may not be empty: such a removal deletes nothing more and stops the run. A quit does not cut
    // the counts short: the row finishes, so that the program never ends with a folder half removed.
    if (wildcard.isNotEmpty())
    {
        announce ("Delete/Replace Files");

        juce::Array<juce::File> matches;

        if (! searchWholeTree (matches, juce::File::findFiles, target, true, wildcard, false,
                              SearchFileThread::OnQuit::finishWithoutWindow))
            return false;

        auto foreignMatches = std::count_if (matches.begin(), matches.end(),
                                             [&] (const juce::File& file) { return ! own.holdsFile (file, target); });

        if (foreignMatches > maxFilesToRemove)
        {
            fileops::showInternalError (57846, path);
            return false;
        }

        matches.removeIf ([&] (const juce::File& file) { return unchanged.isKept (file); });

        if (! matches.isEmpty())
            clearReadOnly (target, unchanged);

        // Files that will not go are left to the folder check below; they get no dialog here.
        for (auto& file : matches)
            emptied.deleteFile (file);
    }

    juce::Array<juce::File> remaining;

    if (! searchWholeTree (remaining, juce::File::findFiles, target, true, "*", false,
                          SearchFileThread::OnQuit::finishWithoutWindow))
        return false;

    // What cut-off writes of the package's own entries left: junk that no removal wildcard names.
    if (isPackage())
        remaining.removeIf ([&] (const juce::File& file)
        {
            if (! isLeftoverInPackage (file, target))
                return false;

            beforeDeleting();
            return removeLeftover (file);
        });

    if (wildcard.isNotEmpty())
    {
        // The library's own files of other kinds go too; the user's stay.
        auto goes = [&] (const juce::File& file) { return own.holdsFile (file, target) && ! unchanged.isKept (file); };

        if (std::any_of (remaining.begin(), remaining.end(), goes))
            clearReadOnly (target, unchanged);

        remaining.removeIf ([&] (const juce::File& file) { return goes (file) && emptied.deleteFile (file); });
        own.removeLinksToFolders (target, emptied);

        if (remaining.isEmpty())
        {
            beforeDeleting();
            owner->showStatus ("Delete Empty Folder " + path);
            platform::deleteRecursively (target);
        }
        else
        {
            emptied.removeEmptyFolders (own, unchanged.isEmpty());
        }
    }
    else
    {
        auto foreign = std::count_if (remaining.begin(), remaining.end(),
                                      [&] (const juce::File& file) { return ! own.holdsFile (file, target); });

        if (foreign > maxFilesToRemove)
        {
            fileops::showInternalError (82468, path);
            return false;
        }
    }

    // Installed packages are read-only; the folder could not be deleted otherwise.
    if (wildcard.isEmpty() || ! linesWait)
        clearReadOnly (target, unchanged);

    // A library folder that still holds files of other kinds stays.
    if (wildcard.isNotEmpty())
        return true;

    // Of a package that keeps files the folder stays, with those files and the folders the product holds.
    return fileops::retryAfterFailure ([&]
    {
        auto removed = unchanged.isEmpty() ? platform::deleteRecursively (target)
                                           : removeAllButUnchanged (target, target, unchanged, own, beforeDeleting);
        return removed ? juce::String()
                       : "Please close all running applications. Could not remove/replace the directory:\n" + path;
    });
}

bool MainContentComponent::PluginLocationInstaller::isLeftoverInPackage (const juce::File& file, const juce::File& packageFolder)
{
    auto entryName = fileops::getTargetOfTemporaryName (file.getFileName());

    if (entryName.isEmpty() || owner->archive == nullptr)
        return false;

    return PayloadContent (owner->archive.get(), getArchivePath(), packageFolder).holdsFile (file.getSiblingFile (entryName), packageFolder);
}

bool MainContentComponent::PluginLocationInstaller::removeLeftover (const juce::File& leftover)
{
    // Ours and of no use; one that will not go is left without a dialog.
    owner->showStatus ("Remove Leftover: " + leftover.getFullPathName());
    return leftover.deleteFile();
}
