#include "app/HeldKeyGuard.h"

#include "platform/Platform.h"

JUCE_IMPLEMENT_SINGLETON (HeldKeyGuard)

HeldKeyGuard::HeldKeyGuard()
{
    platform::reportKeyRepeatsAsHeldKeys();
}

HeldKeyGuard::~HeldKeyGuard()
{
    clearSingletonInstance();
}

void HeldKeyGuard::watch (juce::Component& control)
{
    control.addKeyListener (this);
}

void HeldKeyGuard::watchAll (juce::Component& parent)
{
    watch (parent);

    for (auto* child : parent.getChildren())
        watchAll (*child);
}

void HeldKeyGuard::watchWindow (juce::Component& window)
{
    watchAll (window);
    window.addComponentListener (this);

    if (window.isVisible())
        keysDownNowAreHeld();
}

void HeldKeyGuard::keysDownNowAreHeld()
{
    for (auto& key : keys)
        if (platform::isKeyDown (key.keyCode))
            hold (key);
}

namespace
{
    /** True when the component lies above the one a key press starts at: JUCE hands the press up the
        hierarchy until someone takes it, and a press is judged once, where it starts. */
    bool isAboveWhereKeysStart (juce::Component& component)
    {
        auto* start = juce::Component::getCurrentlyFocusedComponent();

        if (start != nullptr && start->isCurrentlyBlockedByAnotherModalComponent())
            start = juce::Component::getCurrentlyModalComponent();

        return start != nullptr && start != &component && component.isParentOf (start);
    }
}

bool HeldKeyGuard::keyPressed (const juce::KeyPress& press, juce::Component* component)
{
    if (component != nullptr && isAboveWhereKeysStart (*component))
        return false;

    // A press finds its own key down; one found up was never held (or comes from no keyboard at all).
    noteReleases (false);

    for (auto& key : keys)
    {
        if (press.getKeyCode() != key.keyCode)
            continue;

        if (key.held)
            return true;

        // This press does its one thing; the next one must come after a release.
        hold (key);
        return false;
    }

    return false;
}

bool HeldKeyGuard::keyStateChanged (bool, juce::Component*)
{
    noteReleases (false);

    // While a held key is down its repeats are not passed on: a box's button that answers to that key
    // would take the key's release for a press of its own.
    for (auto& key : keys)
        if (key.held)
            return true;

    return false;
}

void HeldKeyGuard::componentVisibilityChanged (juce::Component& window)
{
    if (window.isVisible())
        keysDownNowAreHeld();
}

void HeldKeyGuard::componentBeingDeleted (juce::Component& window)
{
    window.removeComponentListener (this);
}

void HeldKeyGuard::timerCallback()
{
    noteReleases (true);
}

void HeldKeyGuard::noteReleases (bool lookAtTheKeyboard)
{
    auto anyHeld = false;

    for (auto& key : keys)
    {
        // A release that went to no window of ours never reaches the key events: the keyboard itself
        // tells, once every key event that came before has been handled.
        if (key.held && (! platform::isKeyDown (key.keyCode)
                         || (lookAtTheKeyboard && platform::isKeyUpWithNoKeyEventWaiting (key.keyCode))))
            key.held = false;

        anyHeld = anyHeld || key.held;
    }

    if (! anyHeld)
        stopTimer();
}

void HeldKeyGuard::hold (GuardedKey& key)
{
    key.held = true;

    if (! isTimerRunning())
        startTimer (30);
}
