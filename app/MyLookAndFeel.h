#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE's version-3 look with the installer's own message boxes: white, outlined, larger, with the
    buttons moved and a plain letter for an icon. Also carries the typeface of the text logo. */
class MyLookAndFeel final : public juce::LookAndFeel_V3
{
public:
    MyLookAndFeel();
    ~MyLookAndFeel() override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    int getAlertBoxWindowFlags() override;

    /** The square the icon letter is fitted into for this box (size S at offset S / -10). */
    static juce::Rectangle<int> getAlertIconArea (const juce::AlertWindow&, const juce::Rectangle<int>& textArea);

    /** The property of every box this look and feel creates that holds its message. */
    static constexpr const char* alertMessageProperty = "plugstallAlertMessage";

    juce::Typeface::Ptr boldItalicTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
