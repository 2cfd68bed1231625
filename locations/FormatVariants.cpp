#include "locations/FormatVariants.h"

#include "locations/PlugstallProperties.h"
#include "platform/Platform.h"

//==============================================================================
bool MainContentComponent::LibraryInstaller::hasFolderWarning()               { return true; }
juce::String MainContentComponent::LibraryInstaller::getDisplayName()         { return owner->productName + " Content Library"; }
juce::String MainContentComponent::LibraryInstaller::getFormatName()          { return "ContentLibrary"; }
bool MainContentComponent::LibraryInstaller::is64Bit() const                  { return false; }
juce::String MainContentComponent::LibraryInstaller::getLocationKeySuffix()   { return "ContentLibrary"; }
juce::String MainContentComponent::LibraryInstaller::getArchivePath()         { return "ContentLibrary/"; }
bool MainContentComponent::LibraryInstaller::isPackage()                      { return true; }
juce::String MainContentComponent::LibraryInstaller::getRemovalWildcard()     { return "*.vtl3;*.vtl3_relocated;*.txt"; }
juce::String MainContentComponent::LibraryInstaller::getTargetName()          { return "Library." + owner->productName; }

juce::File MainContentComponent::LibraryInstaller::getDefaultLocation()
{
    // The all-users folder of the maker's settings, with the product as sub-folder; nothing is created.
    auto options = PlugstallProperties::getStorageOptions();
    options.folderName = "Vantrel/" + owner->productName;
    options.commonToAllUsers = true;
    return platform::getSettingsFile (options).getParentDirectory();
}

//==============================================================================
juce::String MainContentComponent::PlugLocationInstallerVST_32::getFormatName()  { return "VST"; }
bool MainContentComponent::PlugLocationInstallerVST_32::is64Bit() const          { return false; }
juce::String MainContentComponent::PlugLocationInstallerVST_32::getTargetName()  { return owner->productName + ".dll"; }

juce::File MainContentComponent::PlugLocationInstallerVST_32::getDefaultLocation()
{
    return findVst2Location (owner->programFilesDirectory);
}

juce::String MainContentComponent::PlugLocationInstallerVST_64::getFormatName()  { return "VST"; }
bool MainContentComponent::PlugLocationInstallerVST_64::is64Bit() const          { return true; }
juce::String MainContentComponent::PlugLocationInstallerVST_64::getTargetName()  { return owner->productName + ".dll"; }

juce::File MainContentComponent::PlugLocationInstallerVST_64::getDefaultLocation()
{
    return findVst2Location (owner->programFilesDirectory64);
}

//==============================================================================
juce::String MainContentComponent::PlugLocationInstallerVST3_32::getFormatName() { return "VST3"; }
bool MainContentComponent::PlugLocationInstallerVST3_32::is64Bit() const         { return false; }
juce::String MainContentComponent::PlugLocationInstallerVST3_32::getTargetName() { return owner->productName + ".vst3"; }

juce::File MainContentComponent::PlugLocationInstallerVST3_32::getDefaultLocation()
{
    return findVst3Location (owner->programFilesDirectory);
}

juce::String MainContentComponent::PlugLocationInstallerVST3_64::getFormatName() { return "VST3"; }
bool MainContentComponent::PlugLocationInstallerVST3_64::is64Bit() const         { return true; }
juce::String MainContentComponent::PlugLocationInstallerVST3_64::getTargetName() { return owner->productName + ".vst3"; }

juce::File MainContentComponent::PlugLocationInstallerVST3_64::getDefaultLocation()
{
    return findVst3Location (owner->programFilesDirectory64);
}

//==============================================================================
// getDefaultLocation of the AAX variant is the AAX search, with the other searches.
juce::String MainContentComponent::PlugLocationInstallerAAX_64::getFormatName()  { return "AAX"; }
bool MainContentComponent::PlugLocationInstallerAAX_64::is64Bit() const          { return true; }
juce::String MainContentComponent::PlugLocationInstallerAAX_64::getArchivePath() { return "AAX/" + getTargetName() + "/"; }
bool MainContentComponent::PlugLocationInstallerAAX_64::isPackage()              { return true; }
juce::String MainContentComponent::PlugLocationInstallerAAX_64::getTargetName()  { return owner->productName + ".aaxplugin"; }
