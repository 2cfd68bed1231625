/*
 * Answers, for each installer row, what it is called, where its payload lies in the archive,
 * whether it is a package and where it goes by default. The getters hold no values of their own:
 * nearly all build the row's item anew from the table in ArchiveItems, using the owner's product
 * name. The VST3 rows also consult the owner's archive, because their path and package flag depend
 * on the form the payload holds. Default locations come from searches below the Program Files
 * folder of matching bitness, or from the settings folder for the library.
 */
#include "locations/FormatVariants.h"

#include "locations/ArchiveItems.h"
#include "locations/PlugstallProperties.h"
#include "platform/Platform.h"

namespace
{
    // The values that the payload check also needs come from one table, so that the build checks the
    // names the rows will look for.
    locations::ArchiveItem itemOf (locations::Variant variant, const MainContentComponent* owner)
    {
        // Without an owner the format name and bitness are still right, as they do not depend on
        // the product; a target name then shrinks to its fixed part, such as ".dll".
        return locations::getArchiveItem (variant, owner != nullptr ? owner->productName : juce::String());
    }

    /** The item in the form that the payload holds: a VST3 row's file or bundle. */
    locations::ArchiveItem installedItemOf (locations::Variant variant, const MainContentComponent* owner)
    {
        // Before an archive is set this gives the single-file form, so the answer can change once
        // one is opened. Each call with an archive walks all its entries, which matters if it is
        // used in a loop.
        return locations::getInstalledForm (itemOf (variant, owner), owner != nullptr ? owner->archive.get() : nullptr);
    }

    // Each row must use the same constant in all its getters; a mixed-up one compiles and makes
    // the row look for another variant's files.
    constexpr auto library = locations::Variant::contentLibrary;
    constexpr auto vst32 = locations::Variant::vst32;
    constexpr auto vst64 = locations::Variant::vst64;
    constexpr auto vst3_32 = locations::Variant::vst3_32;
    constexpr auto vst3_64 = locations::Variant::vst3_64;
    constexpr auto clap64 = locations::Variant::clap64;
    constexpr auto aax64 = locations::Variant::aax64;
}

//==============================================================================
bool MainContentComponent::LibraryInstaller::hasFolderWarning()               { return true; }
// Needs an owner, since the product name is read from it directly.
juce::String MainContentComponent::LibraryInstaller::getDisplayName()         { return owner->productName + " Content Library"; }
juce::String MainContentComponent::LibraryInstaller::getFormatName()          { return itemOf (library, owner).formatName; }
bool MainContentComponent::LibraryInstaller::is64Bit() const                  { return itemOf (library, owner).is64Bit; }
// A literal of its own: it equals the table's format name today, but a change there does not reach
// this key.
juce::String MainContentComponent::LibraryInstaller::getLocationKeySuffix()   { return "ContentLibrary"; }
// "ContentLibrary/" with its closing slash is the prefix below which the removal collects the
// entries that count as the product's own.
juce::String MainContentComponent::LibraryInstaller::getArchivePath()         { return itemOf (library, owner).archivePath; }
// Being a package makes the removal compare the target folder with the payload, so the library's
// own files do not count towards the limit on foreign ones.
bool MainContentComponent::LibraryInstaller::isPackage()                      { return itemOf (library, owner).isPackage; }
// A wildcard that is not empty changes how removeExisting ends: matching files and the payload's
// own go, and the folder stays if others remain. With an empty one the whole folder would be
// deleted, including files the user put there.
juce::String MainContentComponent::LibraryInstaller::getRemovalWildcard()     { return locations::libraryRemovalWildcard; }
juce::String MainContentComponent::LibraryInstaller::getTargetName()          { return itemOf (library, owner).targetName; }

juce::File MainContentComponent::LibraryInstaller::getDefaultLocation()
{
    // The all-users folder of the maker's settings, with the product as sub-folder; nothing is created.
    auto options = PlugstallProperties::getStorageOptions();
    // The options are a local copy, so these changes affect only this lookup. The slash makes the
    // product a folder below the maker's.
    options.folderName = "Vantrel/" + owner->productName;
    options.commonToAllUsers = true;
    // The settings call names a file, while the installer needs the folder that would hold it.
    return platform::getSettingsFile (options).getParentDirectory();
}

//==============================================================================
juce::String MainContentComponent::PlugLocationInstallerVST_32::getFormatName()  { return itemOf (vst32, owner).formatName; }
bool MainContentComponent::PlugLocationInstallerVST_32::is64Bit() const          { return itemOf (vst32, owner).is64Bit; }
// Both VST rows give the same name, such as "Foo.dll", so only their folders keep the 32-bit and
// 64-bit files apart.
juce::String MainContentComponent::PlugLocationInstallerVST_32::getTargetName()  { return itemOf (vst32, owner).targetName; }

juce::File MainContentComponent::PlugLocationInstallerVST_32::getDefaultLocation()
{
    // The Program Files folder passed here must fit is64Bit() above: this one for 32-bit,
    // programFilesDirectory64 for the 64-bit rows.
    return findVst2Location (owner->programFilesDirectory);
}

juce::String MainContentComponent::PlugLocationInstallerVST_64::getFormatName()  { return itemOf (vst64, owner).formatName; }
bool MainContentComponent::PlugLocationInstallerVST_64::is64Bit() const          { return itemOf (vst64, owner).is64Bit; }
juce::String MainContentComponent::PlugLocationInstallerVST_64::getTargetName()  { return itemOf (vst64, owner).targetName; }

juce::File MainContentComponent::PlugLocationInstallerVST_64::getDefaultLocation()
{
    return findVst2Location (owner->programFilesDirectory64);
}

//==============================================================================
juce::String MainContentComponent::PlugLocationInstallerVST3_32::getFormatName() { return itemOf (vst3_32, owner).formatName; }
bool MainContentComponent::PlugLocationInstallerVST3_32::is64Bit() const         { return itemOf (vst3_32, owner).is64Bit; }
// Gives "VST3 32bit/Foo.vst3" for the file and the same with a closing slash for the bundle.
juce::String MainContentComponent::PlugLocationInstallerVST3_32::getArchivePath() { return installedItemOf (vst3_32, owner).archivePath; }
// Has to come from the same form as getArchivePath. Taken from the plain item it would always be
// false, and the removal would then count every file of a bundle as foreign.
bool MainContentComponent::PlugLocationInstallerVST3_32::isPackage()              { return installedItemOf (vst3_32, owner).isPackage; }
// The plain item is enough, because file and bundle install under the same name; this also spares
// a walk through the archive.
juce::String MainContentComponent::PlugLocationInstallerVST3_32::getTargetName()  { return itemOf (vst3_32, owner).targetName; }

juce::File MainContentComponent::PlugLocationInstallerVST3_32::getDefaultLocation()
{
    return findVst3Location (owner->programFilesDirectory);
}

juce::String MainContentComponent::PlugLocationInstallerVST3_64::getFormatName() { return itemOf (vst3_64, owner).formatName; }
bool MainContentComponent::PlugLocationInstallerVST3_64::is64Bit() const         { return itemOf (vst3_64, owner).is64Bit; }
// As in the 32-bit row, path and package flag both follow the payload: with only bundle entries
// present, the path is "VST3 64bit/Foo.vst3/" and isPackage() is true.
juce::String MainContentComponent::PlugLocationInstallerVST3_64::getArchivePath() { return installedItemOf (vst3_64, owner).archivePath; }
bool MainContentComponent::PlugLocationInstallerVST3_64::isPackage()              { return installedItemOf (vst3_64, owner).isPackage; }
juce::String MainContentComponent::PlugLocationInstallerVST3_64::getTargetName()  { return itemOf (vst3_64, owner).targetName; }

juce::File MainContentComponent::PlugLocationInstallerVST3_64::getDefaultLocation()
{
    // The search does not depend on the form: file and bundle go to the same default folder.
    return findVst3Location (owner->programFilesDirectory64);
}

//==============================================================================
// getDefaultLocation of the CLAP variant is the CLAP search, with the other searches.
juce::String MainContentComponent::PlugLocationInstallerCLAP_64::getFormatName()  { return itemOf (clap64, owner).formatName; }
bool MainContentComponent::PlugLocationInstallerCLAP_64::is64Bit() const          { return itemOf (clap64, owner).is64Bit; }
// Gives a name such as "Foo.clap".
juce::String MainContentComponent::PlugLocationInstallerCLAP_64::getTargetName()  { return itemOf (clap64, owner).targetName; }

//==============================================================================
// getDefaultLocation of the AAX variant is the AAX search, with the other searches.
juce::String MainContentComponent::PlugLocationInstallerAAX_64::getFormatName()  { return itemOf (aax64, owner).formatName; }
bool MainContentComponent::PlugLocationInstallerAAX_64::is64Bit() const          { return itemOf (aax64, owner).is64Bit; }
// AAX has no single-file form to choose from, so the plain item serves and the archive is not
// consulted.
juce::String MainContentComponent::PlugLocationInstallerAAX_64::getArchivePath() { return itemOf (aax64, owner).archivePath; }
// True whatever the payload holds, in contrast to the VST3 rows.
bool MainContentComponent::PlugLocationInstallerAAX_64::isPackage()              { return itemOf (aax64, owner).isPackage; }
// The ".aaxplugin" ending matters beyond the name: findPluginBinaries recognises the installed
// folder by it.
juce::String MainContentComponent::PlugLocationInstallerAAX_64::getTargetName()  { return itemOf (aax64, owner).targetName; }
