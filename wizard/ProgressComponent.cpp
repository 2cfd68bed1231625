#include "wizard/MainContentComponent.h"

void MainContentComponent::ProgressComponent::setProgress (float fraction)
{
    setVisible (fraction < 1.0f);
    progress = fraction;
    repaint();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

void MainContentComponent::ProgressComponent::paint (juce::Graphics& g)
{
    auto w = (float) getWidth();
    auto h = (float) getHeight();

    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (juce::Colour (0xffd3d3d3));
    g.fillRect (0.0f, 0.0f, w - juce::jmin (w, (1.0f - progress) * w), h);

    g.setColour (juce::Colour (0xff000000));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    g.drawFittedText (getDisplayText(), 10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20),
                      juce::Justification::centred, -1, 1.0f);
}

juce::String MainContentComponent::ProgressComponent::getDisplayText() const
{
    // Single precision and rounded down, so 1/3 reads 33% and a juce::String of it has no decimals.
    auto percentage = std::floor (progress * 100.0f);
    return juce::String (percentage) + "%" + "\n\n" + statusText;
}

void MainContentComponent::showStatus (const juce::String& text)
{
    if (logEditor.isVisible())
    {
        logEditor.setText (logEditor.getText() + text + "\n", true);
        logEditor.moveCaretToEnd();
    }

    if (text != progressComponent.statusText)
    {
        progressComponent.statusText = text;
        progressComponent.repaint();
        announceStatus (text);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}
