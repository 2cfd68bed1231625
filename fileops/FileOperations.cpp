// Placeholder until the file operations land.
#include "locations/PluginLocationInstaller.h"

void MainContentComponent::PluginLocationInstaller::addToPlan (juce::StringArray&, juce::StringArray&, juce::StringArray&, bool, VolumeTable&) {}
juce::int64 MainContentComponent::PluginLocationInstaller::getInstallSize() { return 0; }
// True lets the caller carry on, as after a row that is switched off; neither this nor the two
// below touches a file.
bool MainContentComponent::PluginLocationInstaller::install() { return true; }
bool MainContentComponent::PluginLocationInstaller::uninstall() { return true; }
bool MainContentComponent::PluginLocationInstaller::removeExisting() { return true; }
juce::int64 MainContentComponent::getArchiveFolderSize (const juce::String&) const { return 0; }
// Empty text is the success value here: install() opens an error box only for a non-empty one.
juce::String MainContentComponent::extractArchiveFolder (const juce::String&, const juce::File&) const { return {}; }
