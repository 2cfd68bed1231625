#include "app/PlugstallApplication.h"
#include "platform/Platform.h"
#include "wizard/MainContentComponent.h"

//==============================================================================
const juce::String PlugstallApplication::getApplicationName()
{
    return "Plugstall";
}

const juce::String PlugstallApplication::getApplicationVersion()
{
    return "1.0.0";
}

bool PlugstallApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void PlugstallApplication::initialise (const juce::String& commandLine)
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLine, lookAndFeel);
}

void PlugstallApplication::shutdown()
{
    mainWindow = nullptr;
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

void PlugstallApplication::anotherInstanceStarted (const juce::String&)
{
}

void PlugstallApplication::systemRequestedQuit()
{
    quitApplication();
}

//==============================================================================
PlugstallApplication::MainWindow::MainWindow (const juce::String& name, juce::String commandLine, MyLookAndFeel& lookAndFeelToUse)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent (std::move (commandLine), &lookAndFeelToUse), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    toFront (true);
}

void PlugstallApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
