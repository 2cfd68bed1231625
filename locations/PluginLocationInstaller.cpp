#include "locations/PluginLocationInstaller.h"

#include "app/MyLookAndFeel.h"
#include "app/PlugstallApplication.h"

MainContentComponent::PluginLocationInstaller::HideSettingsComponent::HideSettingsComponent (MainContentComponent* ownerToUse)
    : owner (ownerToUse)
{
    // Reached with Tab in place of the folder box it covers; a click opens the note as before, without
    // taking the focus.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

void MainContentComponent::PluginLocationInstaller::HideSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 76));

    if (hasKeyboardFocus (false) && MyLookAndFeel::isKeyboardFocusShown())
        MyLookAndFeel::drawFocusOutline (g, getLocalBounds());
}

void MainContentComponent::PluginLocationInstaller::HideSettingsComponent::mouseDown (const juce::MouseEvent&)
{
    showNote();
}

bool MainContentComponent::PluginLocationInstaller::HideSettingsComponent::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey && key != juce::KeyPress::spaceKey)
        return false;

    showNote();

    // The note read, the keyboard goes on to the folder box it covered.
    if (auto* row = dynamic_cast<PluginLocationInstaller*> (getParentComponent()))
        if (auto* folderBox = row->folderChooser.getChildComponent (0); folderBox != nullptr && folderBox->isShowing())
            folderBox->grabKeyboardFocus();

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::PluginLocationInstaller::HideSettingsComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { showNote(); }));
}

void MainContentComponent::PluginLocationInstaller::HideSettingsComponent::showNote()
{
    if (isQuitRequested())
        return;

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Please note:",
                                       "It's not recommended to change the default installation folder.", "OK");

    owner->animator.fadeOut (this, 250);
}

//==============================================================================
MainContentComponent::PluginLocationInstaller::PluginLocationInstaller (MainContentComponent* ownerToUse)
    : owner (ownerToUse),
      hideSettings (ownerToUse),
      folderChooser ({}, {}, false, true, false, {}, {}, {})
{
    addAndMakeVisible (folderChooser);
    addAndMakeVisible (enableToggle);

    // Tab reaches the toggle; a click flips it without leaving a focus mark, as it always has.
    enableToggle.setWantsKeyboardFocus (true);
    enableToggle.setMouseClickGrabsKeyboardFocus (false);
    enableToggle.setToggleState (true, juce::dontSendNotification);
    enableToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
}

MainContentComponent::PluginLocationInstaller::~PluginLocationInstaller() = default;

bool MainContentComponent::PluginLocationInstaller::hasFolderWarning()
{
    return false;
}

juce::String MainContentComponent::PluginLocationInstaller::getDisplayName()
{
    return getFormatName() + (is64Bit() ? " 64bit" : " 32bit") + (isEnabled() ? "" : " (not enabled)");
}

juce::String MainContentComponent::PluginLocationInstaller::getLocationKeySuffix()
{
    return getFormatName() + (is64Bit() ? "_64" : "_32");
}

juce::String MainContentComponent::PluginLocationInstaller::getArchivePath()
{
    return getFormatName() + (is64Bit() ? " 64bit" : " 32bit") + "/" + getTargetName();
}

bool MainContentComponent::PluginLocationInstaller::isPackage()
{
    return false;
}

juce::String MainContentComponent::PluginLocationInstaller::getRemovalWildcard()
{
    return {};
}

//==============================================================================
void MainContentComponent::PluginLocationInstaller::initialise()
{
    if (hasFolderWarning())
        addAndMakeVisible (hideSettings);

    savedLocation = owner->settingsStore.getSetting (getProductLocationKey(), {});

    if (savedLocation.isEmpty())
        savedLocation = owner->settingsStore.getSetting (getSharedLocationKey(), {});

    folderChooser.setCurrentFile (getDefaultLocation(), true, juce::dontSendNotification);
    enableToggle.setButtonText (getDisplayName());
    nameControlsForScreenReaders();

    checkArchiveContent();
}

void MainContentComponent::PluginLocationInstaller::checkArchiveContent()
{
    auto name = getArchivePath();
    auto numEntries = owner->archive != nullptr ? owner->archive->getNumEntries() : 0;

    if (isPackage())
    {
        if (owner->hasArchiveFolder (name))
            return;
    }
    else
    {
        // Only the name counts here; whether the entry can be read is the installation's business.
        for (int i = 0; i < numEntries; ++i)
            if (owner->archive->getEntry (i)->filename == name)
                return;
    }

    // The program is already ending: no box opens, but the code says what is wrong with the payload.
    if (isQuitRequested())
    {
        quitWithExitCode (3000);
        return;
    }

    juce::String message ("Please contact support:\n\npath not found:\n" + name + "\n\nzip content:\n");

    for (int i = 0; i < numEntries; ++i)
        message << owner->archive->getEntry (i)->filename << "\n";

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error", message, "OK");
    quitWithExitCode (3000);
}

void MainContentComponent::PluginLocationInstaller::nameControlsForScreenReaders()
{
    // The toggle reads its own text; the folder box reads out its path, so the format goes into its
    // description and into the name of the group around it.
    auto format = enableToggle.getButtonText();
    setTitle (format);
    folderChooser.setTitle (format + " folder");
    hideSettings.setTitle (format + " folder");
    hideSettings.setDescription ("It's not recommended to change the default installation folder.");

    for (auto* child : folderChooser.getChildren())
    {
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            child->setDescription (format + " folder");
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
            child->setTitle ("Choose the " + format + " folder");
    }
}

juce::String MainContentComponent::PluginLocationInstaller::getProductLocationKey()
{
    return "InstallLocation_" + owner->productName + "_" + getLocationKeySuffix();
}

juce::String MainContentComponent::PluginLocationInstaller::getSharedLocationKey()
{
    return "InstallLocation_" + getLocationKeySuffix();
}

juce::File MainContentComponent::PluginLocationInstaller::getTargetFile()
{
    return getChosenFolder().getChildFile (getTargetName());
}

void MainContentComponent::PluginLocationInstaller::setLocked (bool shouldBeLocked)
{
    if (locked == shouldBeLocked)
        return;

    locked = shouldBeLocked;

    // Clicks and wheel turns then reach the main page behind the row instead of its controls.
    setInterceptsMouseClicks (! locked, ! locked);

    if (locked)
    {
        if (hasKeyboardFocus (true))
            juce::Component::unfocusAllComponents();

        // Keys reach only a focused control, and Tab only moves focus to controls that want it. A screen
        // reader acts on a control through its accessibility handler (toggle, press, open the list), whatever
        // the mouse and the keyboard may do: the controls leave the accessibility tree, and the handlers a
        // screen reader already holds are taken down with them.
        // Every control's own setting is read before any is changed, because JUCE answers isAccessible()
        // for a component and its parents together; below a parent that is out of the tree already, a
        // child's own setting cannot be read, and JUCE's default stands for it.
        std::function<void (juce::Component&)> record = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                statesBeforeLock.push_back ({ child, child->getWantsKeyboardFocus(),
                                              ! parent.isAccessible() || child->isAccessible() });
                record (*child);
            }
        };

        record (*this);

        for (auto& before : statesBeforeLock)
        {
            before.component->setWantsKeyboardFocus (false);
            before.component->setAccessible (false);
        }

        return;
    }

    // Each control comes back as it was, no more: a part JUCE keeps out of the tree would otherwise be read
    // as a second element. Asking for their handlers tells a screen reader that they are there again.
    for (auto& before : statesBeforeLock)
    {
        if (before.component != nullptr)
        {
            before.component->setWantsKeyboardFocus (before.wantedFocus);
            before.component->setAccessible (before.wasAccessible);
        }
    }

    for (auto& before : statesBeforeLock)
        if (before.component != nullptr)
            before.component->getAccessibilityHandler();

    statesBeforeLock.clear();
}

//==============================================================================
void MainContentComponent::PluginLocationInstaller::resized()
{
    auto w = getWidth();
    auto h = getHeight();
    auto toggleX = juce::jmin (w, 5);

    enableToggle.setBounds (toggleX, 0, juce::jmax (0, w - 5), h - 2 * h / 3);
    folderChooser.setBounds (5, 2 * h / 3 + 5, juce::jmax (0, w - 10), juce::jmax (0, h - 2 * h / 3 - 10));
    hideSettings.setBounds (folderChooser.getBounds());
}

void MainContentComponent::PluginLocationInstaller::paint (juce::Graphics& g)
{
    // A disabled row (a 64-bit format on 32-bit Windows) is drawn at half strength.
    if (! isEnabled())
        g.beginTransparencyLayer (0.5f);

    auto w = getWidth();
    auto h = getHeight();

    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 64));

    g.setColour (juce::Colours::white);
    g.drawFittedText (resultText,
                      juce::jmin (w, 30) + 5, h / 3 + 5,
                      juce::jmax (0, w - juce::jmin (w, 30) - 10), juce::jmax (0, h - 2 * (h / 3) - 10),
                      juce::Justification::centredLeft, 1, 1.0f);

    if (! isEnabled())
        g.endTransparencyLayer();
}
