#include "app/PlugstallApplication.h"
#include "platform/Platform.h"
#include "wizard/MainContentComponent.h"

namespace
{
    std::function<void (std::optional<int>)>& quitHandlerForTests()
    {
        static std::function<void (std::optional<int>)> handler;
        return handler;
    }

    bool quitRequested = false;

    void requestQuit (std::optional<int> exitCode)
    {
        quitRequested = true;

        if (auto& handler = quitHandlerForTests())
        {
            handler (exitCode);
            return;
        }

        auto* app = juce::JUCEApplicationBase::getInstance();

        if (exitCode.has_value() && app != nullptr)
            app->setApplicationReturnValue (*exitCode);

        juce::JUCEApplicationBase::quit();
        platform::wakeMessageLoop();
    }
}

void quitWithExitCode (int exitCode)
{
    requestQuit (exitCode);
}

void quitApplication()
{
    requestQuit (std::nullopt);
}

bool isQuitRequested()
{
    return quitRequested;
}

void setQuitHandlerForTests (std::function<void (std::optional<int>)> handler)
{
    quitHandlerForTests() = std::move (handler);
    quitRequested = false;
}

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
