/*
 * Covers the main page with the licence text and two buttons until the user decides. Agreeing
 * hides the screen and passes control to the owner by a posted command; cancelling quits the
 * program. The owner must not be null and must outlive the screen, since agreeing calls straight
 * into it.
 */
#include "wizard/LicenseScreen.h"

#include "app/PlugstallApplication.h"

MainContentComponent::LicenseScreen::LicenseScreen (juce::String licenceText, MainContentComponent* ownerToUse)
    : owner (ownerToUse)
{
    licenseEditor.setMultiLine (true);
    licenseEditor.setReadOnly (true);
    licenseEditor.setText (licenceText);
    licenseEditor.setTitle ("Licence agreement");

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

    // At 800 by 500 the text is 500 - 90 - 20 = 390 high and ends at 400, ten above the buttons;
    // the limits keep a tiny window from giving a negative size.
    licenseEditor.setBounds (10, 10, juce::jmax (0, w - 20), juce::jmax (0, h - juce::jmin (h, 90) - 20));
    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    agreeButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
}

bool MainContentComponent::LicenseScreen::keyPressed (const juce::KeyPress& key)
{
    // The text box is read-only and takes no keys: its scroll bar answers them instead.
    if (! licenseEditor.hasKeyboardFocus (true))
        return false;

    juce::Viewport* view = nullptr;

    // TextEditor does not hand out its inner viewport, so it is found by type among the children.
    for (auto* child : licenseEditor.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            view = viewport;

    if (view == nullptr)
        return false;

    auto& bar = view->getVerticalScrollBar();

    if (key == juce::KeyPress::downKey)
        bar.moveScrollbarInSteps (1);
    else if (key == juce::KeyPress::upKey)
        bar.moveScrollbarInSteps (-1);
    else if (key == juce::KeyPress::pageDownKey)
        bar.moveScrollbarInPages (1);
    else if (key == juce::KeyPress::pageUpKey)
        bar.moveScrollbarInPages (-1);
    else if (key == juce::KeyPress::homeKey)
        bar.scrollToTop();
    else if (key == juce::KeyPress::endKey)
        bar.scrollToBottom();
    else
        return false;

    return true;
}

void MainContentComponent::LicenseScreen::buttonClicked (juce::Button* button)
{
    if (button == &agreeButton)
    {
        // The animator fades a snapshot and hides the real component at once, so the next call
        // already finds the main page uncovered.
        owner->animator.fadeOut (this, 1000);
        owner->updateScreenReaderPage();
        // Posted rather than called, so the owner handles it from the message loop after this
        // click has returned.
        owner->postCommandMessage (1);
    }
    else if (button == &cancelButton)
    {
        quitApplication();
    }
}
