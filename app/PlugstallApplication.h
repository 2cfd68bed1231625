#pragma once

#include "app/MyLookAndFeel.h"
#include "app/QuitRequests.h"
#include "platform/Platform.h"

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

    class MainWindow final : public juce::DocumentWindow,
                             private juce::Timer
    {
    public:
        MainWindow (const juce::String& name, juce::String commandLine, MyLookAndFeel& lookAndFeelToUse);

        void closeButtonPressed() override;

        /** The window is not resizable: whatever size the window system reports for it, the content keeps
            its own size and the window is asked back to it; only a maximised window gives its size to the
            content. */
        void resized() override;

        /** JUCE sets the window's position again when it first paints, which drops the fixed-size hint:
            the first paint asks for the hint once more, a moment later. */
        void paint (juce::Graphics&) override;

    private:
        void timerCallback() override;

        int contentWidth = 0, contentHeight = 0;
        bool painted = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    MyLookAndFeel lookAndFeel;
    std::unique_ptr<platform::WindowEventPump> windowEvents;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugstallApplication)
};
