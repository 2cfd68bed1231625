/*
 * A 20 ms timer looks at the currently modal component and answers alert boxes from a queue. Its
 * callbacks run on the message thread, so they keep coming while the code under test sits in a
 * modal loop. An answered box leaves the queue, is added to the record of seen boxes and is
 * remembered, so later ticks skip it until it closes. The free functions at the end run the
 * message loop for a test, since no tick arrives while that loop stands still.
 */
#include "support/ModalBoxDriver.h"

#include "app/MyLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    bool isSearchWindow (const juce::String& title)
    {
        return title.startsWith ("Search for previously installed");
    }
}

juce::String getAlertMessage (juce::AlertWindow& box)
{
    return box.getProperties()[MyLookAndFeel::alertMessageProperty].toString();
}

ModalBoxDriver::ModalBoxDriver()
{
    startTimer (20);
}

ModalBoxDriver::~ModalBoxDriver()
{
    stopTimer();
    verifyAllAnswered();
}

ModalBoxDriver& ModalBoxDriver::expect (const juce::String& title, const juce::String& buttonText)
{
    return expect (title, buttonText, nullptr);
}

ModalBoxDriver& ModalBoxDriver::expect (const juce::String& title, const juce::String& buttonText,
                                        std::function<void (juce::AlertWindow&)> inspect)
{
    expected.add ({ title, buttonText, std::move (inspect) });
    return *this;
}

void ModalBoxDriver::verifyAllAnswered()
{
    for (auto& e : expected)
        ADD_FAILURE() << "expected the box \"" << e.title << "\" (to press \"" << e.button << "\"), but it never appeared";

    // Emptying the queue keeps the destructor from reporting the same boxes again after an
    // explicit check.
    expected.clear();
}

juce::StringArray ModalBoxDriver::messagesOf (const juce::String& title) const
{
    juce::StringArray messages;

    for (auto& box : seen)
        if (box.title == title)
            messages.add (box.message);

    return messages;
}

void ModalBoxDriver::timerCallback()
{
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

    // A pressed button closes its box asynchronously; wait for that rather than answering twice.
    if (box == nullptr || box == lastAnswered.getComponent() || ! box->isShowing())
        return;

    auto title = box->getName();

    // This return leaves no record, so a search window that no test expected is missing from the
    // seen boxes too.
    if (isSearchWindow (title) && (expected.isEmpty() || expected.getReference (0).title != title))
        return;

    Box record { title, getAlertMessage (*box), {} };

    if (expected.isEmpty() || expected.getReference (0).title != title)
    {
        ADD_FAILURE() << "unexpected box \"" << title << "\": " << record.message
                      << (expected.isEmpty() ? juce::String() : "\n(expected \"" + expected.getReference (0).title + "\")");
        record.pressed = "(dismissed)";
        seen.add (record);
        lastAnswered = box;
        box->exitModalState (0);
        return;
    }

    // The expectation leaves the queue before its check runs, so a check that fails is not also
    // reported as a box that never appeared.
    auto expectation = expected.removeAndReturn (0);

    if (expectation.inspect != nullptr)
        expectation.inspect (*box);

    juce::Button* button = nullptr;

    for (auto* child : box->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child))
            if (b->getButtonText() == expectation.button)
                button = b;

    record.pressed = expectation.button;
    seen.add (record);
    lastAnswered = box;

    if (button == nullptr)
    {
        ADD_FAILURE() << "the box \"" << title << "\" has no button \"" << expectation.button << "\"";
        box->exitModalState (0);
        return;
    }

    button->triggerClick();
}

bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // A condition that already holds returns without running the loop. The loop then runs in 10 ms
    // slices, so the condition is tested between them.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
