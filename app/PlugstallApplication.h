#pragma once

#include "app/MyLookAndFeel.h"

#include <functional>
#include <optional>

class PlugstallApplication final : public juce::JUCEApplication
{
public:
    PlugstallApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, juce::String commandLine, MyLookAndFeel& lookAndFeelToUse);

        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    MyLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugstallApplication)
};

/** Sets the process exit code and asks the message loop to stop. Returns at once; message thread only. */
void quitWithExitCode (int exitCode);

/** Asks the message loop to stop without touching the exit code. Returns at once; message thread only. */
void quitApplication();

/** True once any quit has been requested. A flow that is under way stops at its next step when it sees
    this, as if the user had cancelled it, so that a quit never cuts an installation short in a file. */
bool isQuitRequested();

/** In-process tests cannot let the message loop stop, so they record quit requests instead: the handler
    receives the exit code, or nothing for a plain quit. Pass nullptr to restore the real quit. */
void setQuitHandlerForTests (std::function<void (std::optional<int>)> handler);
