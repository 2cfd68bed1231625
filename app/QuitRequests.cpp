// Kept apart from the application object, so that code which only asks whether the program is ending
// (the search, the file operations) links without the window and the payload.
#include "app/QuitRequests.h"

#include "platform/Platform.h"

#include <juce_events/juce_events.h>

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

void quitForTheSystem()
{
    if (! platform::isSessionEndBlocked())
        requestQuit (std::nullopt);
}

bool isQuitRequested()
{
    if (quitRequested)
        return true;

    // A quit that reached JUCE some other way counts the same.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->hasStopMessageBeenSent();
}

void setQuitHandlerForTests (std::function<void (std::optional<int>)> handler)
{
    quitHandlerForTests() = std::move (handler);
    quitRequested = false;
}
