#pragma once

#include "wizard/MainContentComponent.h"

/** Keeps the keyboard focus on the page, shows it only to someone who uses the keyboard, and lets a key
    held down press nothing more (app/HeldKeyGuard.h). */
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
    juce::Component::SafePointer<juce::Component> focusedWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardAccess)
};

