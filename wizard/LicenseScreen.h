#pragma once

#include "wizard/MainContentComponent.h"

/** The licence agreement over the main page; "I Agree" fades it out and starts the start-up scan. */
class MainContentComponent::LicenseScreen final : public juce::Component,
                                                  public juce::Button::Listener
{
public:
    LicenseScreen (juce::String licenceText, MainContentComponent* owner);
    ~LicenseScreen() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Arrow keys, Page Up/Down, Home and End scroll the licence text while it has the focus. */
    bool keyPressed (const juce::KeyPress&) override;

    void buttonClicked (juce::Button*) override;

    juce::TextEditor licenseEditor;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton agreeButton { "I Agree" };
    MainContentComponent* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicenseScreen)
};
