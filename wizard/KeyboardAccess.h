#pragma once

#include "wizard/MainContentComponent.h"

/** Keeps the keyboard focus on the page, and shows it only to someone who uses the keyboard. */
class MainContentComponent::KeyboardAccess final : private juce::FocusChangeListener,
                                                   private juce::MouseListener
{
public:
    explicit KeyboardAccess (MainContentComponent& owner);
    ~KeyboardAccess() override;

    juce::Component::SafePointer<juce::Component> lastFocused;

private:
    void globalFocusChanged (juce::Component* focused) override;
    void mouseDown (const juce::MouseEvent&) override;

    MainContentComponent& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardAccess)
};

