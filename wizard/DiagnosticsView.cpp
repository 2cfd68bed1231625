/*
 * Builds a text report about the machine, the user and the folders in use, and shows it above the
 * setup log in a separate window. A click with Ctrl and Alt held starts it: mouseDown filters the
 * click, then showLogWindow joins the report, the command line and setupLog and puts them into
 * logEditor before the window becomes visible. The report is gathered anew at each opening, while
 * setupLog is only read here. The helpers in the unnamed namespace turn system values into text
 * for getSystemInfo.
 */
#include "wizard/DiagnosticsView.h"
#include "wizard/MainContentComponent.h"

#include "locations/PluginLocationInstaller.h"
#include "platform/Platform.h"

namespace
{
    juce::String getOperatingSystemName()
    {
        switch (juce::SystemStats::getOperatingSystemType())
        {
            case juce::SystemStats::Win2000:    return "Windows 2000";
            case juce::SystemStats::WinXP:      return "Windows XP";
            case juce::SystemStats::WinVista:   return "Windows Vista";
            case juce::SystemStats::Windows7:   return "Windows 7";
            case juce::SystemStats::Windows8_0: return "Windows 8.0";
            case juce::SystemStats::Windows8_1: return "Windows 8.1";
            case juce::SystemStats::Windows10:  return "Windows 10";
            // A system type without a case above ends here, so the report still has its line and
            // the function returns a string on every path.
            default:                            return "Unknown OS";
        }
    }

    // Spells a flag as a word, so a CPU line reads "CPU has SSE2:yes".
    juce::String yesNo (bool value)
    {
        return value ? "yes" : "no";
    }

    // The special folders of the report go through here; only the working directory, which is not
    // a special location, is asked of JUCE directly.
    juce::String getPath (juce::File::SpecialLocationType type)
    {
        // The application data folders are the Wine prefix's ones on Linux, where the installer writes.
        return platform::getSpecialLocation (type).getFullPathName();
    }
}

// Each label is followed at once by its value, as in "Memory size:8192 MB", and the separator ends
// the line. The caller chooses the separator, but two of the empty lines between blocks are a
// fixed "\r\n", which matches the "\r\n" that showLogWindow passes.
juce::String getSystemInfo (const juce::String& separator)
{
    juce::String info;

    // The leading separator puts an empty line above the report. The cast drops the fraction of
    // the millisecond counter and selects the 64-bit overload of RelativeTime::milliseconds, as a
    // double would fit its int and int64 versions equally well.
    info << separator
         << "Time and date:" << juce::Time::getCurrentTime().toString (true, true) << separator
         << "System up-time:"
         << juce::RelativeTime::milliseconds ((juce::int64) juce::Time::getMillisecondCounterHiRes()).getDescription()
         << separator
         << "Compilation date:" << juce::Time::getCompilationDate().toString (true, false) << separator
         << "Framework:" << juce::SystemStats::getJUCEVersion() << " (" << PLUGSTALL_JUCE_ORIGIN << ")" << separator
         << separator;

    // "Device type" is fixed text and is not queried. The names of the computer and the user
    // become part of the log text here.
    info << "Operating system:" << getOperatingSystemName() << separator
         << "Architecture:" << platform::getMachine().describe() << separator
         << "Host name:" << juce::SystemStats::getComputerName() << separator
         << "Device type:" << "Windows (Desktop)" << separator
         << "User logon name:" << juce::SystemStats::getLogonName() << separator
         << "Full user name:" << juce::SystemStats::getFullUserName() << separator
         << "User region:" << juce::SystemStats::getUserRegion() << separator
         << "User language:" << juce::SystemStats::getUserLanguage() << separator
         << "Display language:" << juce::SystemStats::getDisplayLanguage() << separator
         << "\r\n";

    // This block ends with a single separator, so the CPU feature lines follow it without an empty
    // line.
    info << "Number of logical CPUs:" << juce::SystemStats::getNumCpus() << separator
         << "Number of physical CPUs:" << juce::SystemStats::getNumPhysicalCpus() << separator
         << "Memory size:" << juce::SystemStats::getMemorySizeInMegabytes() << " MB" << separator
         << "CPU vendor:" << juce::SystemStats::getCpuVendor() << separator
         << "CPU model:" << juce::SystemStats::getCpuModel() << separator
         << "CPU speed:" << juce::SystemStats::getCpuSpeedInMegahertz() << " MHz" << separator;

    info << "CPU has MMX:" << yesNo (juce::SystemStats::hasMMX()) << separator
         << "CPU has SSE:" << yesNo (juce::SystemStats::hasSSE()) << separator
         << "CPU has SSE2:" << yesNo (juce::SystemStats::hasSSE2()) << separator
         << "CPU has SSE3:" << yesNo (juce::SystemStats::hasSSE3()) << separator
         << "CPU has SSSE3:" << yesNo (juce::SystemStats::hasSSSE3()) << separator
         << "CPU has SSE4.1:" << yesNo (juce::SystemStats::hasSSE41()) << separator
         << "CPU has SSE4.2:" << yesNo (juce::SystemStats::hasSSE42()) << separator
         << "CPU has 3DNOW:" << yesNo (juce::SystemStats::has3DNow()) << separator
         << "CPU has AVX:" << yesNo (juce::SystemStats::hasAVX()) << separator
         << "CPU has AVX2:" << yesNo (juce::SystemStats::hasAVX2()) << separator
         << "CPU has Neon:" << yesNo (juce::SystemStats::hasNeon()) << separator
         << "\r\n";

    info << "Current working directory:" << juce::File::getCurrentWorkingDirectory().getFullPathName() << separator
         << "Current application file:" << getPath (juce::File::currentApplicationFile) << separator
         << "Current executable file:" << getPath (juce::File::currentExecutableFile) << separator
         << "Invoked executable file:" << getPath (juce::File::invokedExecutableFile) << separator
         << separator;

    info << "User home folder:" << getPath (juce::File::userHomeDirectory) << separator
         << "User desktop folder:" << getPath (juce::File::userDesktopDirectory) << separator
         << "User documents folder:" << getPath (juce::File::userDocumentsDirectory) << separator
         << "User application data folder:" << getPath (juce::File::userApplicationDataDirectory) << separator
         << "User music folder:" << getPath (juce::File::userMusicDirectory) << separator
         << "User movies folder:" << getPath (juce::File::userMoviesDirectory) << separator
         << "User pictures folder:" << getPath (juce::File::userPicturesDirectory) << separator
         << "Common application data folder:" << getPath (juce::File::commonApplicationDataDirectory) << separator
         << "Common documents folder:" << getPath (juce::File::commonDocumentsDirectory) << separator
         << "Local temp folder:" << getPath (juce::File::tempDirectory) << separator
         << separator;

    return info;
}

void MainContentComponent::mouseDown (const juce::MouseEvent& event)
{
    // Both keys must be down; other modifiers held with them make no difference. Rows and click
    // are compared in screen coordinates below, so the test does not depend on which component the
    // event is relative to.
    if (! (event.mods.isCtrlDown() && event.mods.isAltDown()))
        return;

    // Only the page's own background opens the log: a locked row lets its clicks through to this page.
    for (auto* installer : installers)
        if (installer->isVisible() && installer->getScreenBounds().contains (event.getScreenPosition()))
            return;

    showLogWindow();
}

// Composes the whole text again at each call, so a later opening shows the current report and
// whatever setupLog holds by then.
void MainContentComponent::showLogWindow()
{
    juce::String text;
    text << getSystemInfo ("\r\n") << "\n" << "CommandLine:" << commandLine << "\n" << setupLog;

    // Replaces the earlier contents instead of adding to them. The caret moves only afterwards,
    // since the end it goes to is that of the new text: the view lands on the last log lines, not
    // on the report.
    logEditor.setText (text);
    logEditor.moveCaretToEnd();

    logWindow.setVisible (true);
}

// The last argument puts the window on the desktop at construction, but it stays invisible until
// showLogWindow calls setVisible.
MainContentComponent::LogWindow::LogWindow()
    : DocumentWindow ("Setup Log", juce::Colours::black, juce::DocumentWindow::allButtons, true)
{
}

// The window is a plain member of MainContentComponent and lives as long as it does, so it must
// not be deleted here.
void MainContentComponent::LogWindow::closeButtonPressed()
{
    // Closing the log only hides it: the installer goes on, and the next Ctrl+Alt click shows it again.
    setVisible (false);
}
