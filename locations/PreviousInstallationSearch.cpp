// Where an earlier installation of the product lies: the saved folder first, then the format's standard
// folders, else the format's default folder.
#include "locations/FormatVariants.h"
#include "locations/SearchFileThread.h"

namespace
{
    /** A folder inside a bundle of the plug-in's own name, or that bundle itself, is no place to install the
        plug-in: that would put a bundle inside the bundle, where no host loads it. Such a folder stands for
        the one that holds the outermost bundle; any other folder for itself. */
    juce::File getFolderOutsideBundle (const juce::File& folder, const juce::String& targetName)
    {
        auto outside = folder;

        for (auto f = folder; f.getParentDirectory() != f; f = f.getParentDirectory())
            if (f.getFileName().equalsIgnoreCase (targetName))
                outside = f.getParentDirectory();

        return outside;
    }

    /** The saved folder if it still exists, moved out of any bundle of the plug-in's own name (an earlier
        version proposed the folder of a bundle's binary). A value that is not an absolute path (a hand-edited
        settings file) would otherwise be taken relative to the working directory, so it counts as missing. */
    juce::File getExistingSavedFolder (const juce::String& savedLocation, const juce::String& targetName)
    {
        if (savedLocation.isEmpty() || ! juce::File::isAbsolutePath (savedLocation))
            return {};

        auto folder = getFolderOutsideBundle (juce::File (savedLocation), targetName);
        return folder.isDirectory() ? folder : juce::File();
    }

    /** The folder of an earlier installation that a search found. */
    juce::File getFolderOfFound (const juce::File& found, const juce::String& targetName)
    {
        return getFolderOutsideBundle (found.getParentDirectory(), targetName);
    }

    /** The first match of a recursive search, or an empty file. */
    juce::File findFirst (int whatToLookFor, const juce::File& folder, const juce::String& name)
    {
        juce::Array<juce::File> found;
        findFilesWithProgress (found, whatToLookFor, folder, true, name);
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

    /** A match below a folder of its own name is part of a bundle (the binary inside P.vst3 is named
        P.vst3 too), not an installation of its own: proposing its folder would install into the bundle. */
    bool liesInsideItsNamesake (const juce::File& match, const juce::File& searchRoot)
    {
        for (auto folder = match.getParentDirectory(); folder.isAChildOf (searchRoot); folder = folder.getParentDirectory())
            if (folder.getFileName().equalsIgnoreCase (match.getFileName()))
                return true;

        return false;
    }

    /** The first earlier installation below the folder: a VST3 bundle when bundles are asked for, else a
        file of that name that is no bundle's part; an empty file when there is none. */
    juce::File findFirstInstallation (int whatToLookFor, const juce::File& folder, const juce::String& name)
    {
        juce::Array<juce::File> found;
        findFilesWithProgress (found, whatToLookFor, folder, true, name);

        for (auto& match : found)
        {
            auto isInstallation = whatToLookFor != juce::File::findDirectories || isVst3Bundle (match);

            if (isInstallation && ! liesInsideItsNamesake (match, folder))
                return match;
        }

        return {};
    }

    /** Where the row's plug-in was installed before: in the saved folder or below it, then below the
        format's standard folder, which hosts search; else the saved folder, else the preferred one. The
        VST3 rows also take a bundle, the CLAP row only its file. */
    juce::File findPlugInLocation (MainContentComponent::PluginLocationInstaller& row, const juce::File& standard,
                                   bool bundlesToo)
    {
        auto name = row.getTargetName();
        auto saved = getExistingSavedFolder (row.savedLocation, name);
        auto* owner = row.owner;

        // A bundle first, then a file, anywhere below the folder: the folder that holds it, reported.
        auto findBelow = [&] (const juce::File& folder, const char* bundleFound, const char* fileFound)
        {
            if (auto bundle = bundlesToo ? findFirstInstallation (juce::File::findDirectories, folder, name) : juce::File();
                bundle != juce::File())
            {
                owner->showStatus (bundleFound);
                return getFolderOfFound (bundle, name);
            }

            if (auto file = findFirstInstallation (juce::File::findFiles, folder, name); file != juce::File())
            {
                owner->showStatus (fileFound);
                return getFolderOfFound (file, name);
            }

            return juce::File();
        };

        if (saved != juce::File())
        {
            if (bundlesToo && isVst3Bundle (saved.getChildFile (name)))
            {
                owner->showStatus ("Package found in old location");
                return saved;
            }

            if (saved.getChildFile (name).existsAsFile())
            {
                owner->showStatus ("File found in old location");
                return saved;
            }

            if (auto found = findBelow (saved, "Package found after search in old location",
                                        "File found after search in old location");
                found != juce::File())
                return found;
        }

        if (standard.isDirectory())
        {
            if (auto found = findBelow (standard, "Package found after search in preferred location",
                                        "Binary found after search in preferred location");
                found != juce::File())
                return found;
        }

        if (saved != juce::File())
            return saved;

        return standard.getChildFile ("Vantrel");
    }
}

//==============================================================================
juce::File MainContentComponent::PluginLocationInstaller::findVst3Location (const juce::File& programFiles)
{
    return findPlugInLocation (*this, programFiles.getChildFile ("Common Files").getChildFile ("VST3"), true);
}

juce::File MainContentComponent::PlugLocationInstallerCLAP_64::getDefaultLocation()
{
    return findPlugInLocation (*this, owner->programFilesDirectory64.getChildFile ("Common Files").getChildFile ("CLAP"), false);
}

juce::File MainContentComponent::PluginLocationInstaller::findVst2Location (const juce::File& programFiles)
{
    auto name = owner->productName + ".dll";
    auto saved = getExistingSavedFolder (savedLocation, name);

    const juce::File standardFolders[] = { programFiles.getChildFile ("Steinberg").getChildFile ("VSTPlugins"),
                                           programFiles.getChildFile ("VSTPlugins"),
                                           programFiles.getChildFile ("Common Files").getChildFile ("Steinberg").getChildFile ("VST2") };

    if (saved != juce::File())
    {
        if (saved.getChildFile (name).existsAsFile())
        {
            owner->showStatus ("File found in old location");
            return saved;
        }

        auto file = findFirst (juce::File::findFiles, saved, name);

        if (file != juce::File())
            return getFolderOfFound (file, name);
    }

    for (auto& standard : standardFolders)
    {
        if (standard.isDirectory())
        {
            auto file = findFirst (juce::File::findFiles, standard, name);

            if (file != juce::File())
                return getFolderOfFound (file, name);
        }
    }

    if (saved != juce::File())
        return saved;

    // Our maker folder where one already exists, else inside the first standard folder there is.
    for (auto& standard : standardFolders)
        if (standard.getChildFile ("Vantrel").isDirectory())
            return standard.getChildFile ("Vantrel");

    for (auto& standard : standardFolders)
        if (standard.isDirectory())
            return standard.getChildFile ("Vantrel");

    return standardFolders[1].getChildFile ("Vantrel");
}

//==============================================================================
juce::File MainContentComponent::PlugLocationInstallerAAX_64::getDefaultLocation()
{
    auto name = owner->productName + ".aaxplugin";
    auto saved = getExistingSavedFolder (savedLocation, name);
    auto standard = owner->programFilesDirectory64.getChildFile ("Common Files").getChildFile ("Avid")
                                                  .getChildFile ("Audio").getChildFile ("Plug-Ins");
    auto preferred = standard.getChildFile ("Vantrel");

    if (saved != juce::File())
    {
        if (saved.getChildFile (name).isDirectory())
        {
            owner->showStatus ("File found in old location");
            return saved;
        }

        auto package = findFirst (juce::File::findDirectories, saved, name);

        if (package != juce::File())
            return getFolderOfFound (package, name);
    }

    if (standard.isDirectory())
    {
        auto package = findFirst (juce::File::findDirectories, standard, name);

        if (package != juce::File())
            return getFolderOfFound (package, name);
    }

    if (saved != juce::File())
        return saved;

    if (preferred.isDirectory() || standard.isDirectory())
        return preferred;

    // No Avid host seems to be installed: offer the format, but switched off.
    enableToggle.setToggleState (false, juce::dontSendNotification);
    return preferred;
}
