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
    platform::quietenHarmlessDisplayErrors();
    windowEvents = std::make_unique<platform::WindowEventPump>();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLine, lookAndFeel);
}

void PlugstallApplication::shutdown()
{
    mainWindow = nullptr;
    windowEvents = nullptr;
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

void PlugstallApplication::anotherInstanceStarted (const juce::String&)
{
}

void PlugstallApplication::systemRequestedQuit()
{
    quitForTheSystem();
}

//==============================================================================
PlugstallApplication::MainWindow::MainWindow (const juce::String& name, juce::String commandLine, MyLookAndFeel& lookAndFeelToUse)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (new MainContentComponent (std::move (commandLine), &lookAndFeelToUse), true);
    contentWidth = getContentComponent()->getWidth();
    contentHeight = getContentComponent()->getHeight();
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    platform::fixWindowSize (*this);
    toFront (true);
}

void PlugstallApplication::MainWindow::paint (juce::Graphics& g)
{
    DocumentWindow::paint (g);

    if (painted)
        return;

    painted = true;

    // A timer of the window's own: one of JUCE's callAfterDelay would be leaked by a quit before it fires.
    startTimer (100);
}

void PlugstallApplication::MainWindow::timerCallback()
{
    stopTimer();
    platform::fixWindowSize (*this);
}

void PlugstallApplication::MainWindow::resized()
{
    DocumentWindow::resized();

    auto* content = getContentComponent();

    // A maximised window is a size the user asked for: the page lays itself out for it, and restoring the
    // window brings back the content's own size.
    if (content == nullptr || contentWidth == 0 || isMinimised() || isFullScreen()
        || (content->getWidth() == contentWidth && content->getHeight() == contentHeight))
        return;

    // The content follows the window, so a size forced on the window would squeeze the whole page. The
    // content takes its own size back, and the window follows the content again.
    content->setSize (contentWidth, contentHeight);
    platform::fixWindowSize (*this);
}

void PlugstallApplication::MainWindow::closeButtonPressed()
{
    // The user's own close is always taken up, also in the middle of a run (which then ends after its
    // row); only the system's request waits for the run.
    quitApplication();
}
