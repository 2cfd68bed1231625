// Placeholder until the search for earlier installations lands.
#include "locations/FormatVariants.h"
#include "locations/SearchFileThread.h"

juce::File MainContentComponent::PluginLocationInstaller::findVst3Location (const juce::File& programFiles)
{
    return programFiles.getChildFile ("Common Files/VST3/Vantrel");
}

juce::File MainContentComponent::PluginLocationInstaller::findVst2Location (const juce::File& programFiles)
{
    return programFiles.getChildFile ("VSTPlugins/Vantrel");
}

juce::File MainContentComponent::PlugLocationInstallerAAX_64::getDefaultLocation()
{
    return owner->programFilesDirectory64.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Vantrel");
}
