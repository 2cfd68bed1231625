#include "app/HeldKeyGuard.h"
#include "app/MyLookAndFeel.h"
#include "app/PlugstallApplication.h"
#include "locations/PluginLocationInstaller.h"
#include "wizard/LicenseScreen.h"
#include "wizard/KeyboardAccess.h"

namespace
{
    std::function<void (const juce::String&)> announcementRecorder;

    /** Tab and Shift+Tab through the page's own list, wrapping at both ends. */
    class PageFocusTraverser final : public juce::ComponentTraverser
    {
    public:
        explicit PageFocusTraverser (MainContentComponent& ownerToUse) : owner (ownerToUse) {}

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            auto order = owner.getFocusOrder();

            if (parent == &owner && order.contains (owner.getStartControl()))
                return owner.getStartControl();

            for (auto* control : order)
                if (parent == control || parent->isParentOf (control))
                    return control;

            return nullptr;
        }

        juce::Component* getNextComponent (juce::Component* current) override { return step (current, 1); }
        juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }

        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
        {
            std::vector<juce::Component*> inside;

            for (auto* control : owner.getFocusOrder())
                if (parent == control || parent->isParentOf (control))
                    inside.push_back (control);

            return inside;
        }

    private:
        juce::Component* step (juce::Component* current, int direction)
        {
            auto order = owner.getFocusOrder();

            if (order.isEmpty())
                return nullptr;

            // A folder box refuses to hand out a traverser of its own, so JUCE asks on behalf of its row:
            // the control that holds the focus is where the step starts.
            auto* from = current;

            if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
                focused != nullptr && current->isParentOf (focused))
                from = focused;

            auto index = order.indexOf (from);

            if (index < 0)
                return direction > 0 ? order.getFirst() : order.getLast();

            return order[(index + direction + order.size()) % order.size()];
        }

        MainContentComponent& owner;
    };
}

//==============================================================================
MainContentComponent::KeyboardAccess::KeyboardAccess (MainContentComponent& ownerToUse) : owner (ownerToUse)
{
    MyLookAndFeel::setKeyboardFocusShown (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    // Return or Space held down when the program starts (the one that opened it, say) agrees to nothing.
    HeldKeyGuard::getInstance()->watchAll (owner);
    HeldKeyGuard::getInstance()->keysDownNowAreHeld();
}

MainContentComponent::KeyboardAccess::~KeyboardAccess()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void MainContentComponent::KeyboardAccess::globalFocusChanged (juce::Component* focused)
{
    auto& heldKeys = *HeldKeyGuard::getInstance();

    // Controls that come later (a folder dialog of JUCE's own, a button made anew) are watched as they get
    // the keyboard; a key that went down in another window, or in another program, was not pressed for
    // the window that now has the keyboard.
    if (focused != nullptr)
        heldKeys.watch (*focused);

    if (auto* window = focused != nullptr ? focused->getTopLevelComponent() : nullptr; window != focusedWindow)
    {
        focusedWindow = window;

        if (window != nullptr)
            heldKeys.keysDownNowAreHeld();
    }

    if (focused != nullptr && owner.isParentOf (focused))
    {
        lastFocused = focused;
        return;
    }

    // The window keeps the focus for itself when it is activated, and a control that is disabled or
    // hidden gives it away: from there Tab would lead nowhere.
    auto* peer = owner.getPeer();
    auto windowHoldsIt = focused == nullptr ? (peer != nullptr && peer->isFocused())
                                            : (focused == &owner || focused == owner.getTopLevelComponent());

    if (windowHoldsIt)
        owner.restoreKeyboardFocus();
}

void MainContentComponent::KeyboardAccess::mouseDown (const juce::MouseEvent&)
{
    MyLookAndFeel::setKeyboardFocusShown (false);
}

//==============================================================================
void MainContentComponent::startKeyboardAccess()
{
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    keyboardAccess = std::make_unique<KeyboardAccess> (*this);
    updateScreenReaderPage();
}

void MainContentComponent::showPageStart()
{
    if (keyboardAccess == nullptr)
        return;

    keyboardAccess->lastFocused = nullptr;
    HeldKeyGuard::getInstance()->keysDownNowAreHeld();

    if (auto* focused = getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        focused->giveAwayKeyboardFocus();

    restoreKeyboardFocus();
}

void MainContentComponent::updateScreenReaderPage()
{
    // The main page lies under the licence page until "I Agree": a screen reader must not find it there.
    auto mainPageShown = licenseScreen == nullptr || ! licenseScreen->isVisible();

    for (auto* installer : installers)
        installer->setAccessible (mainPageShown);

    for (auto* button : { &cancelButton, &installButton, &uninstallButton })
        button->setAccessible (mainPageShown);
}

std::unique_ptr<juce::ComponentTraverser> MainContentComponent::createKeyboardFocusTraverser()
{
    // None while the page is being built or taken down: its controls are not all there.
    if (keyboardAccess == nullptr)
        return nullptr;

    return std::make_unique<PageFocusTraverser> (*this);
}

juce::Array<juce::Component*> MainContentComponent::getFocusOrder()
{
    juce::Array<juce::Component*> order;

    auto add = [&order] (juce::Component& control)
    {
        if (control.isShowing() && control.isEnabled() && control.getWantsKeyboardFocus())
            order.add (&control);
    };

    if (licenseScreen != nullptr && licenseScreen->isVisible())
    {
        add (licenseScreen->licenseEditor);
        add (licenseScreen->cancelButton);
        add (licenseScreen->agreeButton);
        return order;
    }

    for (auto* installer : installers)
    {
        // What runs is what was confirmed: a row locked for a flow takes no focus, nor does its note.
        if (installer->isLocked())
            continue;

        add (installer->enableToggle);

        // Until its note has been read, the library's folder box is reached through the note.
        if (installer->hideSettings.isShowing())
        {
            add (installer->hideSettings);
            continue;
        }

        // The folder box, then its "..." button.
        for (auto* control : installer->folderChooser.getChildren())
            add (*control);
    }

    add (installButton);
    add (uninstallButton);
    add (cancelButton);
    return order;
}

juce::Component* MainContentComponent::getStartControl()
{
    if (licenseScreen != nullptr && licenseScreen->isVisible())
        return &licenseScreen->agreeButton;

    return &installButton;
}

void MainContentComponent::restoreKeyboardFocus()
{
    if (keyboardAccess == nullptr || flowRunning || isQuitRequested() || ! isShowing()
        || isCurrentlyBlockedByAnotherModalComponent())
        return;

    auto order = getFocusOrder();

    if (order.isEmpty() || order.contains (getCurrentlyFocusedComponent()))
        return;

    auto* target = order.getFirst();

    if (order.contains (keyboardAccess->lastFocused.getComponent()))
        target = keyboardAccess->lastFocused.getComponent();
    else if (order.contains (getStartControl()))
        target = getStartControl();

    target->grabKeyboardFocus();
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    // Buttons answer Return themselves; Space presses them as it does on Windows.
    if (key == juce::KeyPress::spaceKey)
    {
        if (auto* button = dynamic_cast<juce::Button*> (getCurrentlyFocusedComponent());
            button != nullptr && isParentOf (button) && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }
    }

    return false;
}

bool MainContentComponent::keyStateChanged (bool isKeyDown)
{
    if (isKeyDown)
        MyLookAndFeel::setKeyboardFocusShown (true);

    return false;
}

//==============================================================================
void MainContentComponent::setAnnouncementRecorderForTests (std::function<void (const juce::String&)> recorder)
{
    announcementRecorder = std::move (recorder);
}

void MainContentComponent::announceStatus (const juce::String& text)
{
    if (auto* handler = progressComponent.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    if (text.isEmpty())
        return;

    if (announcementRecorder != nullptr)
        announcementRecorder (text);
    else
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::low);
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::ProgressComponent::createAccessibilityHandler()
{
    /** Read as a line of text: the percentage and the status line, as the box draws them. */
    class StatusLineHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit StatusLineHandler (ProgressComponent& boxToRead)
            : juce::AccessibilityHandler (boxToRead, juce::AccessibilityRole::staticText, {},
                                          { std::make_unique<StatusValue> (boxToRead) })
        {
        }

        juce::String getTitle() const override { return "Progress"; }

    private:
        class StatusValue final : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit StatusValue (ProgressComponent& boxToRead) : box (boxToRead) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return box.getDisplayText().replace ("\n\n", " "); }
            void setValueAsString (const juce::String&) override {}

        private:
            ProgressComponent& box;
        };
    };

    return std::make_unique<StatusLineHandler> (*this);
}
