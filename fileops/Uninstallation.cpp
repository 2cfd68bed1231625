#include "app/PlugstallApplication.h"
#include "fileops/FileOpsCommon.h"
#include "locations/PluginLocationInstaller.h"
#include "locations/SearchFileThread.h"
#include "platform/Platform.h"

namespace
{
    // More files than this in a target folder means the folder is not ours alone: nothing is deleted.
    constexpr int maxFilesToRemove = 150;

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
    auto path = target.getFullPathName();

    owner->showStatus ("Remove File: " + path);

    if (! isPackage())
        for (auto& leftover : findLeftoversBeside (target))
            removeLeftover (leftover);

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

    owner->showStatus ("Remove Folder: " + path);

    auto wildcard = getRemovalWildcard();

    // A count that was cancelled or cut short by a quit is too short to be held against the limits, and
    // an emptied-looking folder may not be empty: such a removal deletes nothing more and stops the run.
    if (wildcard.isNotEmpty())
    {
        owner->showStatus ("Delete/Replace Files");

        juce::Array<juce::File> matches;

        if (! searchWholeTree (matches, juce::File::findFiles, target, true, wildcard, false))
            return false;

        if (matches.size() > maxFilesToRemove)
        {
            fileops::showInternalError (57846, path);
            return false;
        }

        if (! matches.isEmpty())
            platform::setReadOnly (target, false, true);

        // Files that will not go are left to the folder check below; they get no dialog here.
        for (auto& file : matches)
            file.deleteFile();
    }

    juce::Array<juce::File> remaining;

    if (! searchWholeTree (remaining, juce::File::findFiles, target, true, "*", false))
        return false;

    // What cut-off writes of the package's own entries left: junk that no removal wildcard names.
    if (isPackage())
        remaining.removeIf ([&] (const juce::File& file) { return isLeftoverInPackage (file, target) && removeLeftover (file); });

    if (wildcard.isNotEmpty())
    {
        if (remaining.isEmpty())
        {
            owner->showStatus ("Delete Empty Folder " + path);
            platform::deleteRecursively (target);
        }
    }
    else if (remaining.size() > maxFilesToRemove)
    {
        fileops::showInternalError (82468, path);
        return false;
    }

    // Installed packages are read-only; the folder could not be deleted otherwise.
    platform::setReadOnly (target, false, true);

    // A library folder that still holds files of other kinds stays.
    if (wildcard.isNotEmpty())
        return true;

    return fileops::retryAfterFailure ([&]
    {
        return platform::deleteRecursively (target) ? juce::String()
                                                    : "Please close all running applications. Could not remove/replace the directory:\n" + path;
    });
}

bool MainContentComponent::PluginLocationInstaller::isLeftoverInPackage (const juce::File& file, const juce::File& packageFolder)
{
    auto entryName = fileops::getTargetOfTemporaryName (file.getFileName());

    if (entryName.isEmpty() || owner->archive == nullptr)
        return false;

    auto relative = file.getSiblingFile (entryName).getRelativePathFrom (packageFolder).replaceCharacter ('\\', '/');
    return owner->archive->getEntry (getArchivePath() + relative) != nullptr;
}

bool MainContentComponent::PluginLocationInstaller::removeLeftover (const juce::File& leftover)
{
    // Ours and of no use; one that will not go is left without a dialog.
    owner->showStatus ("Remove Leftover: " + leftover.getFullPathName());
    return leftover.deleteFile();
}
