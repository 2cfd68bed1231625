#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Return and Space do one thing per press. A key that has not been released since it last did something,
    or that was already down when the page, box or menu it now reaches appeared, is a held key: the
    repeats the system sends for it, and its release, press no button, flip no toggle, open no list and
    answer no box. Once it has been released, the next press works as always.

    The key events of every control it watches pass through it before the control sees them. The main
    page's controls are watched by the page (wizard/KeyboardAccess.cpp), the boxes and menus by the look
    and feel that makes them. Message thread only.
*/
class HeldKeyGuard final : public juce::KeyListener,
                           public juce::DeletedAtShutdown,
                           private juce::ComponentListener,
                           private juce::Timer
{
public:
    HeldKeyGuard();
    ~HeldKeyGuard() override;

    /** The control's key events pass through the guard first. */
    void watch (juce::Component& control);

    /** The component and everything inside it. */
    void watchAll (juce::Component& parent);

    /** A box or menu: everything inside it is watched, and keys that are down when it is shown were not
        pressed for it. */
    void watchWindow (juce::Component& window);

    /** A page or window has just appeared: the keys that are down now were not pressed for it. */
    void keysDownNowAreHeld();

    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (HeldKeyGuard)

private:
    struct GuardedKey
    {
        int keyCode;
        bool held;
    };

    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;

    /** Keys seen up again are no longer held. The key events tell; the keyboard itself is asked only
        between key events (from the timer), where no key event of ours can be waiting. */
    void noteReleases (bool lookAtTheKeyboard);
    void hold (GuardedKey&);

    std::array<GuardedKey, 2> keys { { { juce::KeyPress::returnKey, false }, { juce::KeyPress::spaceKey, false } } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldKeyGuard)
};
