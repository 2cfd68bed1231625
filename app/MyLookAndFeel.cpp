#include "app/MyLookAndFeel.h"

// Rubik Bold Italic (SIL Open Font License 1.1, see app/fonts/OFL.txt), built into the program.
extern "C" const char rubikBoldItalic[];
extern "C" const int rubikBoldItalicSize;

MyLookAndFeel::MyLookAndFeel()
    : boldItalicTypeface (juce::Typeface::createSystemTypefaceFor (rubikBoldItalic, (size_t) rubikBoldItalicSize))
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
}

MyLookAndFeel::~MyLookAndFeel()
{
    boldItalicTypeface = nullptr;
}

juce::AlertWindow* MyLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3, juce::MessageBoxIconType iconType,
                                                     int numButtons, juce::Component* associatedComponent)
{
    auto* box = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                         iconType, numButtons, associatedComponent);

    // JUCE keeps the message text private; keeping a copy lets the box be read back (tests, diagnostics).
    box->getProperties().set (alertMessageProperty, message);
    box->setBounds (box->getBounds().expanded (25));

    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setTopLeftPosition (button->getPosition().translated (25, 40));

    return box;
}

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
    g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f, 2.0f);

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

        iconSpace = iconArea.getWidth();
    }

    g.setColour (box.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (iconSpace + 1, 30, innerWidth, innerHeight - 28 - 20).toFloat());
}

int MyLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}
