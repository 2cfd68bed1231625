// Placeholder until the location installers land.
#include "locations/FormatVariants.h"
#include "locations/SearchFileThread.h"

MainContentComponent::PluginLocationInstaller::HideSettingsComponent::HideSettingsComponent (MainContentComponent* o) : owner (o) {}
void MainContentComponent::PluginLocationInstaller::HideSettingsComponent::mouseDown (const juce::MouseEvent&) {}
void MainContentComponent::PluginLocationInstaller::HideSettingsComponent::paint (juce::Graphics&) {}

MainContentComponent::PluginLocationInstaller::PluginLocationInstaller (MainContentComponent* o)
    : owner (o), hideSettings (o), folderChooser ({}, {}, false, true, false, {}, {}, {})
{
}

MainContentComponent::PluginLocationInstaller::~PluginLocationInstaller() = default;
bool MainContentComponent::PluginLocationInstaller::hasFolderWarning() { return false; }
juce::String MainContentComponent::PluginLocationInstaller::getDisplayName() { return {}; }
juce::String MainContentComponent::PluginLocationInstaller::getLocationKeySuffix() { return {}; }
juce::String MainContentComponent::PluginLocationInstaller::getArchivePath() { return {}; }
bool MainContentComponent::PluginLocationInstaller::isPackage() { return false; }
juce::String MainContentComponent::PluginLocationInstaller::getRemovalWildcard() { return {}; }
juce::File MainContentComponent::PluginLocationInstaller::findVst3Location (const juce::File&) { return {}; }
juce::File MainContentComponent::PluginLocationInstaller::findVst2Location (const juce::File&) { return {}; }
void MainContentComponent::PluginLocationInstaller::paint (juce::Graphics&) {}
void MainContentComponent::PluginLocationInstaller::resized() {}
void MainContentComponent::PluginLocationInstaller::initialise() {}
void MainContentComponent::PluginLocationInstaller::checkArchiveContent() {}
juce::String MainContentComponent::PluginLocationInstaller::getProductLocationKey() { return {}; }
juce::String MainContentComponent::PluginLocationInstaller::getSharedLocationKey() { return {}; }
juce::File MainContentComponent::PluginLocationInstaller::getTargetFile() { return {}; }

#define PLACEHOLDER_VARIANT(Class) \
    juce::String MainContentComponent::Class::getFormatName() { return {}; } \
    bool MainContentComponent::Class::is64Bit() const { return false; } \
    juce::File MainContentComponent::Class::getDefaultLocation() { return {}; } \
    juce::String MainContentComponent::Class::getTargetName() { return {}; }

PLACEHOLDER_VARIANT (LibraryInstaller)
PLACEHOLDER_VARIANT (PlugLocationInstallerVST_32)
PLACEHOLDER_VARIANT (PlugLocationInstallerVST_64)
PLACEHOLDER_VARIANT (PlugLocationInstallerVST3_32)
PLACEHOLDER_VARIANT (PlugLocationInstallerVST3_64)
PLACEHOLDER_VARIANT (PlugLocationInstallerAAX_64)

bool MainContentComponent::LibraryInstaller::hasFolderWarning() { return true; }
juce::String MainContentComponent::LibraryInstaller::getDisplayName() { return {}; }
juce::String MainContentComponent::LibraryInstaller::getLocationKeySuffix() { return {}; }
juce::String MainContentComponent::LibraryInstaller::getArchivePath() { return {}; }
bool MainContentComponent::LibraryInstaller::isPackage() { return true; }
juce::String MainContentComponent::LibraryInstaller::getRemovalWildcard() { return {}; }
juce::String MainContentComponent::PlugLocationInstallerAAX_64::getArchivePath() { return {}; }
bool MainContentComponent::PlugLocationInstallerAAX_64::isPackage() { return true; }
