// Placeholder until the wizard flow lands.
#include "wizard/WizardFlow.h"

#include "app/PlugstallApplication.h"
#include "locations/PluginLocationInstaller.h"

juce::int64 toWholeMegabytes (juce::int64 bytes)
{
    return (bytes + 999999) / 1000000;
}

juce::String formatMegabytes (juce::int64 megabytes)
{
    return juce::String (megabytes) + " MB";
}

juce::String joinLines (const juce::StringArray& lines)
{
    juce::String text;

    for (auto& line : lines)
        text << line << "\n";

    return text;
}

void MainContentComponent::handleCommandMessage (int)
{
    runStartupScan();
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        quitApplication();
}

void MainContentComponent::buildInstallPlan (InstallPlan&, bool)
{
}

void MainContentComponent::runStartupScan()
{
}

void MainContentComponent::runInstallation()
{
}

void MainContentComponent::runUninstallation()
{
}
