/*
 * Draws the wizard's progress bar and feeds it from two sides: setProgress() moves it between
 * rows, showProgressWithinRow() moves it inside the row being worked on. Both setProgress() and a
 * changed status text run the message loop for 50 ms, so clicks and quit requests can arrive
 * inside these calls. Callers therefore check for a quit afterwards.
 */
#include "wizard/MainContentComponent.h"

#include "platform/Platform.h"

void MainContentComponent::ProgressComponent::setProgress (float fraction)
{
    // 1.0 means finished and hides the bar; a lower value brings it back.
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
    // The jmin keeps the width from going negative when progress is below 0.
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

    // A repeated text still reaches the visible log, but is not announced again.
    if (text != progressComponent.statusText)
    {
        progressComponent.statusText = text;
        progressComponent.repaint();
        announceStatus (text);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

// Maps the row's own 0..1 onto its share of the bar: half of the second of four rows gives 0.25 +
// 0.25 * 0.5 = 0.375.
void MainContentComponent::showProgressWithinRow (double fractionOfRow)
{
    // Between rows both bounds are 0, so the bar stays put.
    if (progressComponent.isVisible() && rowProgressEnd > rowProgressStart)
    {
        // Below 1.0, which would mean that the work is over.
        auto fraction = juce::jmin (0.999f, rowProgressStart + (rowProgressEnd - rowProgressStart)
                                                                  * (float) juce::jlimit (0.0, 1.0, fractionOfRow));

        // Painting costs more than a block of data: only a change that shows is painted.
        auto shown = [this] (float value)
        {
            // At 200 pixels, 0.333 and 0.334 both give (66, 33) and paint nothing; 0.336 gives
            // (67, 33) and repaints.
            return std::make_pair ((int) (value * (float) progressComponent.getWidth()), (int) std::floor (value * 100.0f));
        };

        if (fraction > progressComponent.progress)
        {
            auto before = shown (progressComponent.progress);
            progressComponent.progress = fraction;

            if (shown (fraction) != before)
                progressComponent.repaint();
        }
    }

    platform::keepAnswering();
}
