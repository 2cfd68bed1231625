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

    /** A list opened from a folder box: a key held since before it appeared chooses nothing in it. */
    void preparePopupMenuWindow (juce::Component&) override;

    //==============================================================================
    // Keyboard focus: an outline in the window's colours around the focused control, drawn only while the
    // keyboard is in use. A mouse user sees every control as JUCE's version-3 look draws it.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    /** Set by a key press, cleared by a mouse click; the focused control is repainted. */
    static void setKeyboardFocusShown (bool shouldBeShown);
    static bool isKeyboardFocusShown();

    /** White outside, the window's dark blue inside: seen on the dark page and on a light control. */
    static void drawFocusOutline (juce::Graphics&, juce::Rectangle<int> area);

    /** The square the icon letter is fitted into for this box (size S at offset S / -10). */
    static juce::Rectangle<int> getAlertIconArea (const juce::AlertWindow&, const juce::Rectangle<int>& textArea);

    /** The property of every box this look and feel creates that holds its message. */
    static constexpr const char* alertMessageProperty = "plugstallAlertMessage";

    juce::Typeface::Ptr boldItalicTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
