// Placeholder until the diagnostics view lands.
#include "wizard/DiagnosticsView.h"
#include "wizard/MainContentComponent.h"

juce::String getSystemInfo (const juce::String&)
{
    return {};
}

void MainContentComponent::mouseDown (const juce::MouseEvent&)
{
}

void MainContentComponent::showLogWindow()
{
}
