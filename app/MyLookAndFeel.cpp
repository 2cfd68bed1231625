/*
 * Builds and paints the program's message boxes and adds a keyboard focus outline to buttons,
 * toggles, combo boxes and text editors, leaving the rest to JUCE's version-2 and version-3 looks.
 * A box is enlarged once, when it is created, and later painted at that size, with its icon area
 * worked out afresh from its current bounds. The focus outline hangs on one flag shared by the
 * whole process: setKeyboardFocusShown changes it, and the drawing methods read it through
 * showsFocus. New boxes and menu windows are handed to HeldKeyGuard before they are shown to the
 * user.
 */
#include "app/MyLookAndFeel.h"

#include "app/HeldKeyGuard.h"

namespace
{
    // Starts false, so the focus a page opens with stays unmarked. It has no lock: it belongs to
    // the message thread, like the painting that reads it.
    bool keyboardFocusShown = false;

    bool showsFocus (const juce::Component& component)
    {
        // Passing true also counts focus held by a child, such as the text field inside an
        // editable combo box.
        return keyboardFocusShown && component.hasKeyboardFocus (true);
    }
}

// Rubik Bold Italic (SIL Open Font License 1.1, see app/fonts/OFL.txt), built into the program.
extern "C" const char rubikBoldItalic[];
// The byte count must match the array, as the typeface is read from exactly that many bytes.
extern "C" const int rubikBoldItalicSize;

MyLookAndFeel::MyLookAndFeel()
    : boldItalicTypeface (juce::Typeface::createSystemTypefaceFor (rubikBoldItalic, (size_t) rubikBoldItalicSize))
{
    // Defaults that drawAlertBox reads back through findColour, so a colour set on a single box
    // still wins over these.
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
}

MyLookAndFeel::~MyLookAndFeel()
{
    boldItalicTypeface = nullptr;
}

// The caller owns the returned box. The guard is attached last because it walks the children
// present at that moment: a control added to the box afterwards is not watched.
juce::AlertWindow* MyLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3, juce::MessageBoxIconType iconType,
                                                     int numButtons, juce::Component* associatedComponent)
{
    auto* box = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                         iconType, numButtons, associatedComponent);

    // JUCE keeps the message text private; keeping a copy lets the box be read back (tests, diagnostics).
    box->getProperties().set (alertMessageProperty, message);
    // Grows the box by 25 on every side: 300 x 150 becomes 350 x 200 around the same centre.
    box->setBounds (box->getBounds().expanded (25));

    // Child positions are relative to the box's top left corner, so 25 to the right keeps the
    // buttons centred in the wider box. Moving down 40 of the 50 added leaves 10 more below them
    // than before.
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setTopLeftPosition (button->getPosition().translated (25, 40));

    // A key held down since before the box appeared answers nothing in it.
    HeldKeyGuard::getInstance()->watchWindow (*box);
    return box;
}

void MyLookAndFeel::preparePopupMenuWindow (juce::Component& menuWindow)
{
    juce::LookAndFeel_V3::preparePopupMenuWindow (menuWindow);
    HeldKeyGuard::getInstance()->watchWindow (menuWindow);
}

// A box 200 high gives min (130, 198 + 20) = 130 at offset -13. With three buttons and text 40
// high, the size drops to 90 at offset -9. The negative offset pushes the square past the top left
// corner.
juce::Rectangle<int> MyLookAndFeel::getAlertIconArea (const juce::AlertWindow& box, const juce::Rectangle<int>& textArea)
{
    auto innerHeight = juce::jmax (0, box.getHeight() - 2);
    auto size = juce::jmin (130, innerHeight + 20);

    if (box.containsAnyExtraComponents() || box.getNumButtons() > 2)
        size = juce::jmin (size, textArea.getHeight() + 50);

    auto offset = size / -10;
    return { offset, offset, size, size };
}

void MyLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& box, const juce::Rectangle<int>& textArea,
                                  juce::TextLayout& textLayout)
{
    auto w = box.getWidth();
    auto h = box.getHeight();
    auto innerWidth = juce::jmax (0, w - 2);
    auto innerHeight = juce::jmax (0, h - 2);

    g.setColour (box.findColour (juce::AlertWindow::outlineColourId));
    // The stroke is centred on the box's edge, so about half of its thickness of 2 falls inside.
    // The fill below starts one pixel in and leaves that rim visible.
    g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f, 2.0f);

    // Set after the outline is drawn, so that the icon, which starts at a negative offset, cannot
    // paint over the rim.
    g.reduceClipRegion (1, 1, innerWidth, innerHeight);
    g.setColour (box.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) innerWidth, (float) innerHeight, 4.0f);

    auto iconSpace = 0;

    if (box.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        auto iconArea = getAlertIconArea (box, textArea);
        auto character = box.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!"
                       : box.getAlertType() == juce::MessageBoxIconType::InfoIcon    ? "i"
                                                                                      : "?";
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconArea.getHeight() * 0.9f, juce::Font::bold), character,
                              (float) iconArea.getX(), (float) iconArea.getY(),
                              (float) iconArea.getWidth(), (float) iconArea.getHeight(),
                              juce::Justification::centred, 0);
        juce::Path icon;
        glyphs.createPath (icon);

        g.setColour (box.findColour (juce::AlertWindow::textColourId));
        g.fillPath (icon);

        // The full width is reserved although the icon starts left of the box: at size 130 it ends
        // at 117 and the text starts at 131. Without an icon the text starts at 1.
        iconSpace = iconArea.getWidth();
    }

    g.setColour (box.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (iconSpace + 1, 30, innerWidth, innerHeight - 28 - 20).toFloat());
}

int MyLookAndFeel::getAlertBoxWindowFlags()
{
    // Asks for no native title bar or shadow; drawAlertBox supplies the frame.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

//==============================================================================
void MyLookAndFeel::setKeyboardFocusShown (bool shouldBeShown)
{
    // Repeated calls with the same value cost no repaint.
    if (keyboardFocusShown == shouldBeShown)
        return;

    keyboardFocusShown = shouldBeShown;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->repaint();
}

bool MyLookAndFeel::isKeyboardFocusShown()
{
    return keyboardFocusShown;
}

// Both rings lie inside the area and take 4 pixels from each side: on a 100 x 30 control, the
// inner 92 x 22 stays untouched.
void MyLookAndFeel::drawFocusOutline (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::white);
    g.drawRect (area, 2);
    g.setColour (juce::Colour (0xff001f36));
    g.drawRect (area.reduced (2), 2);
}

void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Version 3's button, which tints the one that holds the focus. The focus that a page starts with is
    // not the user's doing: there the tint, like the outline, waits for the keyboard. Boxes keep theirs.
    auto focused = showsFocus (button);
    // Only the tint differs inside a box; the outline follows the shared flag everywhere.
    auto tinted = button.findParentComponentOfClass<juce::AlertWindow>() != nullptr ? button.hasKeyboardFocus (true)
                                                                                     : focused;
    auto baseColour = backgroundColour.withMultipliedSaturation (tinted ? 1.3f : 0.9f)
                                      .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.1f);

    // One less than the size, with the path starting at 0.5, puts the one-pixel stroke on whole
    // pixels: a width of 100 runs from 0.5 to 99.5.
    auto width = (float) button.getWidth() - 1.0f;
    auto height = (float) button.getHeight() - 1.0f;

    // Also keeps the division by height further down from meeting zero.
    if (width > 0 && height > 0)
    {
        auto flatOnLeft = button.isConnectedOnLeft();
        auto flatOnRight = button.isConnectedOnRight();
        auto flatOnTop = button.isConnectedOnTop();
        auto flatOnBottom = button.isConnectedOnBottom();

        juce::Path outline;
        // A corner is rounded only if neither side meeting there is connected, so joined buttons
        // form one strip.
        outline.addRoundedRectangle (0.5f, 0.5f, width, height, 4.0f, 4.0f,
                                     ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                                     ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));

        auto brightness = baseColour.getBrightness();
        auto alpha = baseColour.getFloatAlpha();

        g.setGradientFill (juce::ColourGradient::vertical (baseColour.brighter (0.2f), 0.0f, baseColour.darker (0.25f), height));
        g.fillPath (outline);

        // Squaring the brightness fades the highlight quickly on dark buttons: at brightness 0.5
        // and full alpha it is 0.1, not 0.2.
        g.setColour (juce::Colours::white.withAlpha (0.4f * alpha * brightness * brightness));
        // Moves the highlight inside the dark rim: for a button 30 high, the top edge goes from
        // 0.5 to about 1.4 and the bottom from 29.5 to about 28.8.
        g.strokePath (outline, juce::PathStrokeType (1.0f),
                      juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (height - 1.6f) / height));

        g.setColour (juce::Colours::black.withAlpha (0.4f * alpha));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }

    // Drawn last, or the button's fill would cover it.
    if (focused)
        drawFocusOutline (g, button.getLocalBounds());
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    // Version 2's toggle without its own focus rectangle, which a click would leave behind.
    auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // Must follow setColour, which would replace the reduced opacity. It fades the text alone; the
    // tick box is told the enabled state itself.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 5).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);

    if (showsFocus (button))
        drawFocusOutline (g, button.getLocalBounds());
}

void MyLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                  int buttonW, int buttonH, juce::ComboBox& box)
{
    juce::LookAndFeel_V3::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);

    // The outline goes over the finished combo box, whose background would otherwise hide it.
    if (showsFocus (box))
        drawFocusOutline (g, { 0, 0, width, height });
}

void MyLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::LookAndFeel_V3::drawTextEditorOutline (g, width, height, editor);

    if (showsFocus (editor))
        drawFocusOutline (g, { 0, 0, width, height });
}
