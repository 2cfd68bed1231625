#include "wizard/LicenseScreen.h"

#include "app/PlugstallApplication.h"

MainContentComponent::LicenseScreen::LicenseScreen (juce::String licenceText, MainContentComponent* ownerToUse)
    : owner (ownerToUse)
{
    licenseEditor.setMultiLine (true);
    licenseEditor.setReadOnly (true);
    licenseEditor.setText (licenceText);

    cancelButton.addListener (this);
    agreeButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (agreeButton);
    addAndMakeVisible (licenseEditor);
}

MainContentComponent::LicenseScreen::~LicenseScreen()
{
    cancelButton.removeListener (this);
    agreeButton.removeListener (this);
}

void MainContentComponent::LicenseScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));
}

void MainContentComponent::LicenseScreen::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    licenseEditor.setBounds (10, 10, juce::jmax (0, w - 20), juce::jmax (0, h - juce::jmin (h, 90) - 20));
    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    agreeButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
}

void MainContentComponent::LicenseScreen::buttonClicked (juce::Button* button)
{
    if (button == &agreeButton)
    {
        owner->animator.fadeOut (this, 1000);
        owner->postCommandMessage (1);
    }
    else if (button == &cancelButton)
    {
        quitApplication();
    }
}
