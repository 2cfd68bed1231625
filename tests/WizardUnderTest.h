#pragma once

#include "app/MyLookAndFeel.h"
#include "app/PlugstallApplication.h"
#include "support/TestPrefix.h"
#include "support/ZipFixture.h"
#include "wizard/MainContentComponent.h"

#include <optional>
#include <vector>

/**
    A real main component on the complete minimal product, in a fresh Wine prefix of its own, with quit
    requests recorded instead of carried out.
*/
class WizardUnderTest final
{
public:
    explicit WizardUnderTest (const juce::String& commandLine = {})
        : zip (ZipFixture::product().build())
    {
        setQuitHandlerForTests ([this] (std::optional<int> code) { quitRequests.push_back (code); });
        wizard = std::make_unique<MainContentComponent> (commandLine, &lookAndFeel, ZipFixture::toChunks (zip));
    }

    ~WizardUnderTest()
    {
        wizard = nullptr;
        setQuitHandlerForTests (nullptr);
    }

    /** Gives the component a window of its own on the display, as the main window does. */
    void showOnDesktop()
    {
        wizard->setVisible (true);
        wizard->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    }

    MainContentComponent& operator*() { return *wizard; }
    MainContentComponent* operator->() { return wizard.get(); }

    TestPrefix prefix;
    MyLookAndFeel lookAndFeel;
    juce::MemoryBlock zip;
    std::vector<std::optional<int>> quitRequests;
    std::unique_ptr<MainContentComponent> wizard;

private:
    JUCE_DECLARE_NON_COPYABLE (WizardUnderTest)
};
