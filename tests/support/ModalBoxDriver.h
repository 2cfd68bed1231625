#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/**
    Answers the modal boxes that the code under test opens, from inside their own modal loops.

    Each expected box is named by its title and the text of the button to press. A box that is not
    expected, or that comes in the wrong order, fails the test and is dismissed so the test never
    hangs; an expected box that never came fails the test when the driver is checked or destroyed.
    The search progress window is left alone unless a test expects it.
*/
class ModalBoxDriver final : private juce::Timer
{
public:
    struct Box
    {
        juce::String title;
        juce::String message;
        juce::String pressed;
    };

    ModalBoxDriver();
    ~ModalBoxDriver() override;

    /** Queues the next box: its title must match, then the button with this text is pressed. */
    ModalBoxDriver& expect (const juce::String& title, const juce::String& buttonText);

    /** Runs a check on the box before it is answered (for instance on its geometry). */
    ModalBoxDriver& expect (const juce::String& title, const juce::String& buttonText,
                            std::function<void (juce::AlertWindow&)> inspect);

    /** Fails the test for every expected box that has not appeared; clears the queue. */
    void verifyAllAnswered();

    /** Every box seen so far, in order. */
    const juce::Array<Box>& getSeen() const { return seen; }

    /** The messages of the boxes seen with this title. */
    juce::StringArray messagesOf (const juce::String& title) const;

private:
    struct Expectation
    {
        juce::String title;
        juce::String button;
        std::function<void (juce::AlertWindow&)> inspect;
    };

    void timerCallback() override;

    juce::Array<Expectation> expected;
    juce::Array<Box> seen;
    juce::Component::SafePointer<juce::AlertWindow> lastAnswered;
};

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs = 10000);

/** Runs the message loop for a while. */
void runMessageLoopFor (int milliseconds);

/** The message text of a box (its TextLayout is private, so it is kept from the call that opened it). */
juce::String getAlertMessage (juce::AlertWindow& box);
