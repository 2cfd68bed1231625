// The hidden "Setup Log" window: the system report, and the Ctrl+Alt press on the real main component.
#include "WizardUnderTest.h"
#include "platform/Platform.h"
#include "support/ModalBoxDriver.h"
#include "support/WowAnswersStandIn.h"
#include "wizard/DiagnosticsView.h"
#include "wizard/LicenseScreen.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
    // Cuts the text at each occurrence of the whole separator and keeps the empty pieces, so n
    // separators give n + 1 parts: "a||b" cut on "|" gives "a", "" and "b". The tests rely on that
    // to count line ends as size() - 1 and to see the report's empty lines.
    juce::StringArray splitOn (const juce::String& text, const juce::String& separator)
    {
        juce::StringArray parts;
        int start = 0;

        for (;;)
        {
            auto end = text.indexOf (start, separator);

            if (end < 0)
                break;

            parts.add (text.substring (start, end));
            start = end + separator.length();
        }

        // The rest after the last separator is added even when it is empty, so a text that ends
        // with the separator yields a final "" that callers have to drop or subtract.
        parts.add (text.substring (start));
        return parts;
    }

    // Shared by the expected order of the report and by the check that each of these lines says
    // "yes" or "no". The colon is part of the label, so "CPU has SSE:" does not also match the
    // line of "CPU has SSE2:".
    const char* const featureLabels[] = { "CPU has MMX:", "CPU has SSE:", "CPU has SSE2:", "CPU has SSE3:",
                                          "CPU has SSSE3:", "CPU has SSE4.1:", "CPU has SSE4.2:", "CPU has 3DNOW:",
                                          "CPU has AVX:", "CPU has AVX2:", "CPU has Neon:" };

    /** The report's lines, "" for an empty one. */
    juce::StringArray expectedLabels()
    {
        juce::StringArray labels { "", "Time and date:", "System up-time:", "Compilation date:", "Framework:", "",
                                   "Operating system:", "Architecture:", "Host name:", "Device type:", "User logon name:",
                                   "Full user name:", "User region:", "User language:", "Display language:", "",
                                   "Number of logical CPUs:", "Number of physical CPUs:", "Memory size:",
                                   "CPU vendor:", "CPU model:", "CPU speed:" };

        for (auto* label : featureLabels)
            labels.add (label);

        labels.addArray ({ "", "Current working directory:", "Current application file:", "Current executable file:",
                           "Invoked executable file:", "", "User home folder:", "User desktop folder:",
                           "User documents folder:", "User application data folder:", "User music folder:",
                           "User movies folder:", "User pictures folder:", "Common application data folder:",
                           "Common documents folder:", "Local temp folder:", "" });
        return labels;
    }

    /** The value after the label on the line that starts with it. */
    juce::String valueOf (const juce::StringArray& lines, const juce::String& label)
    {
        // The first matching line wins, and the value is returned exactly as it follows the colon,
        // so a blank after the label would show up as a difference in the comparisons.
        for (auto& line : lines)
            if (line.startsWith (label))
                return line.substring (label.length());

        // A missing line is recorded as a failure without ending the test; the empty value
        // returned lets the remaining checks run.
        ADD_FAILURE() << "no line " << label;
        return {};
    }
}

TEST (DiagnosticsReport, HasEveryLabelInOrderWithItsEmptyLinesAndWindowsLineEnds)
{
    TestPrefix prefix;
    auto report = getSystemInfo ("\r\n");

    EXPECT_TRUE (report.endsWith ("\r\n\r\n"));
    EXPECT_EQ (splitOn (report, "\r\n").joinIntoString (""), report.removeCharacters ("\r\n")) << "no lone CR or LF";

    auto lines = splitOn (report, "\r\n");
    lines.remove (lines.size() - 1); // after the last line end

    auto labels = expectedLabels();
    ASSERT_EQ (lines.size(), labels.size()) << report;

    for (int i = 0; i < labels.size(); ++i)
    {
        if (labels[i].isEmpty())
            EXPECT_EQ (lines[i], "") << "line " << i;
        else
            EXPECT_TRUE (lines[i].startsWith (labels[i])) << "line " << i << " is " << lines[i] << ", expected " << labels[i];
    }

    // No blank between a label and its value; the values this system gives.
    EXPECT_EQ (valueOf (lines, "Operating system:"), "Unknown OS");
    EXPECT_EQ (valueOf (lines, "Architecture:"), "x86 process on x64 Windows");
    EXPECT_EQ (valueOf (lines, "Device type:"), "Windows (Desktop)");
    EXPECT_EQ (valueOf (lines, "Framework:"), "JUCE v7.0.5 (Debian 7.0.5+ds-1)") << "the build's own JUCE";
    EXPECT_EQ (valueOf (lines, "User logon name:"), juce::SystemStats::getLogonName());
    EXPECT_EQ (valueOf (lines, "Full user name:"), juce::SystemStats::getFullUserName());
    EXPECT_EQ (valueOf (lines, "Number of logical CPUs:"), juce::String (juce::SystemStats::getNumCpus()));
    EXPECT_EQ (valueOf (lines, "Memory size:"), juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
    EXPECT_EQ (valueOf (lines, "CPU speed:"), juce::String (juce::SystemStats::getCpuSpeedInMegahertz()) + " MHz");
    EXPECT_EQ (valueOf (lines, "CPU has SSE2:"), juce::SystemStats::hasSSE2() ? "yes" : "no");
    EXPECT_EQ (valueOf (lines, "CPU has Neon:"), juce::SystemStats::hasNeon() ? "yes" : "no");
    EXPECT_TRUE (valueOf (lines, "System up-time:").isNotEmpty());
    EXPECT_TRUE (valueOf (lines, "Time and date:").contains (juce::String (juce::Time::getCurrentTime().getYear())));

    for (auto* label : featureLabels)
        EXPECT_TRUE (valueOf (lines, label) == "yes" || valueOf (lines, label) == "no") << label;

    // The folders the installer works with are the Wine prefix's.
    EXPECT_EQ (valueOf (lines, "User home folder:"), prefix.home.getFullPathName());
    EXPECT_EQ (valueOf (lines, "User application data folder:"), prefix.userAppData().getFullPathName());
    EXPECT_EQ (valueOf (lines, "Common application data folder:"), prefix.programData().getFullPathName());
    EXPECT_EQ (valueOf (lines, "Current working directory:"), juce::File::getCurrentWorkingDirectory().getFullPathName());
}

TEST (DiagnosticsReport, TwoOfItsEmptyLinesAreFixedWindowsLineEndsWhateverTheSeparator)
{
    TestPrefix prefix;
    auto report = getSystemInfo ("|");

    EXPECT_TRUE (report.startsWith ("|Time and date:"));
    EXPECT_TRUE (report.contains ("|System up-time:"));
    EXPECT_TRUE (report.contains ("||Operating system:"));
    EXPECT_TRUE (report.contains ("|\r\nNumber of logical CPUs:"));
    EXPECT_TRUE (report.contains ("|\r\nCurrent working directory:"));
    EXPECT_TRUE (report.contains ("||User home folder:"));
    EXPECT_TRUE (report.endsWith ("||"));

    EXPECT_EQ (splitOn (report, "\r\n").size(), 3);
    EXPECT_EQ (report.removeCharacters ("\r\n").length(), report.length() - 4) << "only those two line ends";
    EXPECT_EQ (splitOn (report, "|").size() - 1, 4 + 1 + 1 + 9 + 6 + 11 + 4 + 1 + 10 + 1);
}

// The machine line names Windows' machine and the process's own, as Windows answers them.
TEST (DiagnosticsReport, NamesTheProcessMachineAndTheNativeOneAsWindowsAnswersThem)
{
    TestPrefix prefix;

    const std::pair<platform::WowAnswers, const char*> cases[] = {
        { WowAnswersStandIn::arm64Windows, "x86 process on ARM64 Windows" },
        { { true, platform::machine::unknown, platform::machine::x86, false }, "x86 process on x86 Windows" },
        { { false, platform::machine::unknown, platform::machine::unknown, true }, "x86 process on x64 Windows" },
    };

    for (auto& [answers, described] : cases)
    {
        WowAnswersStandIn standIn (answers);
        auto lines = splitOn (getSystemInfo ("\r\n"), "\r\n");

        EXPECT_EQ (valueOf (lines, "Architecture:"), described);
        EXPECT_EQ (lines.indexOf ("Architecture:" + juce::String (described)), 7) << "right after the operating system";
    }
}

namespace
{
    /** The moment a build of these sources stands for: SOURCE_DATE_EPOCH when one is given, else the time of
        the last commit, else the fixed moment of sources without git history. */
    std::time_t buildMoment()
    {
        // A variable that is unset and one set to nothing are treated alike, and both go on to ask
        // git.
        auto given = juce::SystemStats::getEnvironmentVariable ("SOURCE_DATE_EPOCH", {});

        if (given.isNotEmpty())
            return (std::time_t) given.getLargeIntValue();

        juce::ChildProcess git;

        // When git cannot be started at all, the function falls through to the fixed moment. %ct
        // prints the committer's time in seconds since the epoch, which needs no time zone
        // handling.
        if (git.start (juce::StringArray { "git", "-C", PLUGSTALL_SOURCE_DIR, "log", "-1", "--format=%ct" },
                       juce::ChildProcess::wantStdOut))
        {
            // The output is read to its end before the exit code is asked for, as the code means
            // something only once the process has finished.
            auto output = git.readAllProcessOutput().trim();

            // The test for an empty output is needed beside containsOnly, which is true of an
            // empty string; without it, no output would be read as moment 0.
            if (git.waitForProcessToFinish (10000) && git.getExitCode() == 0 && output.isNotEmpty()
                && output.containsOnly ("0123456789"))
                return (std::time_t) output.getLargeIntValue();
        }

        // The test below compares the compiled-in date with this value, so it has to stay equal to
        // the moment the build uses for sources without history.
        return 1704067200;
    }
}

// Two builds of the same sources are byte-identical, yet dated: the compilation date is the moment of the
// last commit (in UTC, to the minute, as __DATE__ and __TIME__ give it), and the report shows its day.
TEST (DiagnosticsReport, CompilationDateIsTheMomentOfTheLastCommit)
{
    TestPrefix prefix;
    const auto moment = buildMoment();
    // Broken down in UTC whatever the time zone of the machine, since the expected date is
    // compared digit by digit.
    std::tm utc {};
    ASSERT_NE (gmtime_r (&moment, &utc), nullptr);

    char expected[32] {};
    std::strftime (expected, sizeof (expected), "%Y-%m-%d %H:%M", &utc);

    auto compiled = juce::Time::getCompilationDate();
    // JUCE counts months from 0, hence the + 1, while strftime already prints them from 1. Seconds
    // are left out on both sides.
    EXPECT_EQ (juce::String::formatted ("%04d-%02d-%02d %02d:%02d", compiled.getYear(), compiled.getMonth() + 1,
                                        compiled.getDayOfMonth(), compiled.getHours(), compiled.getMinutes()),
               juce::String (expected))
        << "the last commit is of " << expected;

    auto lines = splitOn (getSystemInfo ("\r\n"), "\r\n");
    // The report shows only the day, so the hour never appears; noon keeps the local time well
    // away from a change of day. tm_year counts from 1900, and tm_mon starts at 0 just as JUCE's
    // month does.
    EXPECT_EQ (valueOf (lines, "Compilation date:"),
               juce::Time (utc.tm_year + 1900, utc.tm_mon, utc.tm_mday, 12, 0).toString (true, false));
}

//==============================================================================
namespace
{
    /** A press and release of the mouse through the window's own peer, with the keys held. */
    void press (WizardUnderTest& wizard, juce::Point<int> where, juce::ModifierKeys::Flags button, int keys)
    {
        auto* peer = wizard->getPeer();
        ASSERT_NE (peer, nullptr);

        const auto heldBefore = juce::ModifierKeys::currentModifiers;
        // JUCE takes the keys of a mouse event from this global state and the buttons from the
        // event, so handlers would not see Ctrl or Alt without it. It outlives the call, hence the
        // old value is put back below.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (keys);

        const auto position = where.toFloat();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, position, juce::ModifierKeys (keys | button), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        // The same position with no button held is the release. Without it the mouse source would
        // still count the button as down at the next press.
        peer->handleMouseEvent (mouse, position, juce::ModifierKeys (keys), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());

        juce::ModifierKeys::currentModifiers = heldBefore;
        // Gives whatever the press has posted to the message loop time to run before the caller
        // looks at the result.
        runMessageLoopFor (20);
    }

    // A point where the main component itself takes the press, with no child in between.
    const juce::Point<int> header { 400, 50 };

    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;

    struct PressCase
    {
        // Becomes the last part of the test's name, so it must be unique and consist of letters,
        // digits and underscores.
        const char* name;
        juce::ModifierKeys::Flags button;
        // The modifier flags held during the press, or 0 for none.
        int keys;
        bool opens;
    };

    class HeaderPress : public testing::TestWithParam<PressCase>
    {
    };
}

TEST_P (HeaderPress, OpensTheSetupLogOnlyWithCtrlAndAltHeld)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    ModalBoxDriver boxes;
    auto& c = GetParam();

    ASSERT_FALSE (wizard->logWindow.isVisible());
    // Leaves "before\n" in the log editor as a marker: a press that opens the log replaces it, and
    // one that does not must leave it untouched.
    wizard->showStatus ("before");

    press (wizard, header, c.button, c.keys);

    EXPECT_EQ (wizard->logWindow.isVisible(), c.opens);
    EXPECT_EQ (wizard->logEditor.getText().startsWith ("\nTime and date:"), c.opens);
    // The counterpart of the line above: exactly one of the two texts may be there, so a press
    // that rebuilt the text without showing the window would be noticed as well.
    EXPECT_EQ (wizard->logEditor.getText() == "before\n", ! c.opens);
    EXPECT_TRUE (wizard.quitRequests.empty());
}

// Ctrl and Alt together open the log with each of the three buttons, and Shift on top changes
// nothing. The refused cases hold no key, one key, or one of the two with Shift, so that two keys
// of any kind are not enough.
INSTANTIATE_TEST_SUITE_P (Diagnostics, HeaderPress,
    testing::Values (PressCase { "ctrl_alt_left", juce::ModifierKeys::leftButtonModifier, ctrl | alt, true },
                     PressCase { "ctrl_alt_right", juce::ModifierKeys::rightButtonModifier, ctrl | alt, true },
                     PressCase { "ctrl_alt_middle", juce::ModifierKeys::middleButtonModifier, ctrl | alt, true },
                     PressCase { "ctrl_alt_shift_left", juce::ModifierKeys::leftButtonModifier, ctrl | alt | shift, true },
                     PressCase { "ctrl_alt_shift_right", juce::ModifierKeys::rightButtonModifier, ctrl | alt | shift, true },
                     PressCase { "plain_left", juce::ModifierKeys::leftButtonModifier, 0, false },
                     PressCase { "plain_right", juce::ModifierKeys::rightButtonModifier, 0, false },
                     PressCase { "ctrl_left", juce::ModifierKeys::leftButtonModifier, ctrl, false },
                     PressCase { "alt_left", juce::ModifierKeys::leftButtonModifier, alt, false },
                     PressCase { "ctrl_shift_middle", juce::ModifierKeys::middleButtonModifier, ctrl | shift, false },
                     PressCase { "alt_shift_right", juce::ModifierKeys::rightButtonModifier, alt | shift, false },
                     PressCase { "shift_left", juce::ModifierKeys::leftButtonModifier, shift, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Diagnostics, CtrlAltOnAChildComponentDoesNothing)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    ModalBoxDriver boxes;
    const auto left = juce::ModifierKeys::leftButtonModifier;

    press (wizard, { 400, 300 }, left, ctrl | alt); // the licence text
    press (wizard, { 400, 505 }, left, ctrl | alt); // the licence page between its text and its buttons
    EXPECT_FALSE (wizard->logWindow.isVisible());

    // The licence page covers the main page; hidden, it lets the following presses reach the rows
    // and buttons beneath.
    wizard->licenseScreen->setVisible (false);

    press (wizard, { 200, 150 }, left, ctrl | alt); // the first installer row
    EXPECT_FALSE (wizard->logWindow.isVisible());

    // A button takes the press as its own click: the main page's "Cancel" quits.
    press (wizard, { 200, 550 }, left, ctrl | alt);
    EXPECT_FALSE (wizard->logWindow.isVisible());
    // Fatal, as the next line reads the first request. That request carries no value.
    ASSERT_EQ (wizard.quitRequests.size(), 1u);
    EXPECT_FALSE (wizard.quitRequests[0].has_value());

    // At the same height as the row pressed above, so only the column differs. That it opens the
    // log here also shows that the earlier presses were refused for their place and not because
    // the press failed to arrive.
    press (wizard, { 400, 150 }, left, ctrl | alt); // the gap between the two columns is the main component's
    EXPECT_TRUE (wizard->logWindow.isVisible());
}

namespace
{
    class LogText : public testing::TestWithParam<const char*>
    {
    };
}

TEST_P (LogText, IsTheReportThenTheCommandLineThenTheSetupLogWithTheCaretAtTheEnd)
{
    const juce::String commandLine (GetParam());
    WizardUnderTest wizard (commandLine);
    wizard.showOnDesktop();

    press (wizard, header, juce::ModifierKeys::leftButtonModifier, ctrl | alt);
    ASSERT_TRUE (wizard->logWindow.isVisible());

    // The text box keeps every line end as a bare "\n", the report's "\r\n" included.
    auto text = wizard->logEditor.getText();
    EXPECT_FALSE (text.containsChar ('\r'));

    // The three line ends are that of the last folder line, that of the report's closing empty
    // line, and one that begins the command line section.
    auto split = text.indexOf ("\n\n\nCommandLine:");
    ASSERT_GT (split, 0) << text;

    // Cutting at split + 2 leaves the first two line ends with the report and the third with the
    // rest, so the count of line ends below equals the 49 lines of the report.
    auto report = text.substring (0, split + 2);
    EXPECT_TRUE (report.startsWith ("\nTime and date:"));
    EXPECT_TRUE (report.contains ("\nOperating system:Unknown OS\n"));
    EXPECT_EQ (splitOn (report, "\n").size() - 1, expectedLabels().size());

    // An exact comparison of everything after the report, so nothing may stand between the command
    // line and the setup log or follow the latter. With no arguments the line is just
    // "CommandLine:".
    EXPECT_EQ (text.substring (split + 2), "\nCommandLine:" + commandLine + "\n" + wizard->setupLog);
    EXPECT_TRUE (wizard->setupLog.contains ("ProductName: Brivance\n"));
    EXPECT_EQ (wizard->logEditor.getCaretPosition(), wizard->logEditor.getTotalNumChars());
    EXPECT_FALSE (wizard->logEditor.isReadOnly());
}

// *testInfo.param is the first character of the C string, 0 for the empty one. The second case has
// blanks, quotes and a backslash, which must appear in the log unchanged.
INSTANTIATE_TEST_SUITE_P (Diagnostics, LogText, testing::Values ("", "/S --target \"D:\\My Plugins\""),
                          [] (const auto& testInfo) { return std::string (*testInfo.param == 0 ? "empty" : "with_arguments"); });

TEST (Diagnostics, StatusLinesBeforeAPressAreReplacedAndThoseAfterItAppended)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    auto& editor = wizard->logEditor;

    wizard->showStatus ("Removing C:\\old\\Brivance.dll");
    wizard->showStatus ("");
    // An empty status still adds its own line end, hence the two at the end.
    EXPECT_EQ (editor.getText(), "Removing C:\\old\\Brivance.dll\n\n");

    press (wizard, header, juce::ModifierKeys::leftButtonModifier, ctrl | alt);
    auto opened = editor.getText();
    EXPECT_FALSE (opened.contains ("Removing"));
    EXPECT_TRUE (opened.endsWith (wizard->setupLog));

    wizard->showStatus ("Copying Brivance.vst3");
    wizard->showStatus ("Copying Brivance.vst3");
    // Equal messages in a row are both kept, each on its own line after the text that the press
    // put there.
    EXPECT_EQ (editor.getText(), opened + "Copying Brivance.vst3\nCopying Brivance.vst3\n");
    EXPECT_EQ (editor.getCaretPosition(), editor.getTotalNumChars());

    // Typing goes too when the text is rebuilt; the user's size and place of the window stay.
    editor.moveCaretToEnd();
    editor.insertTextAtCaret ("typed by the user");
    // Set while the window is open, as it has not been closed since the first press. The second
    // press therefore rebuilds the text of a visible window and must not move or resize it.
    wizard->logWindow.setBounds (150, 120, 500, 300);

    press (wizard, header, juce::ModifierKeys::leftButtonModifier, ctrl | alt);
    EXPECT_FALSE (editor.getText().contains ("typed by the user"));
    EXPECT_FALSE (editor.getText().contains ("Copying"));
    EXPECT_EQ (wizard->logWindow.getBounds(), juce::Rectangle<int> (150, 120, 500, 300));
}

TEST (Diagnostics, TheLogWindowIsHiddenUntilOpenedAndItsCloseButtonHidesIt)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    auto& window = wizard->logWindow;

    EXPECT_EQ (window.getName(), "Setup Log");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_FALSE (window.isVisible());
    // The same editor that showStatus writes to, so status lines reach it even while the window is
    // hidden.
    EXPECT_EQ (window.getContentComponent(), &wizard->logEditor);

    press (wizard, header, juce::ModifierKeys::leftButtonModifier, ctrl | alt);
    ASSERT_TRUE (window.isVisible());

    auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);

    // Title-bar buttons are enabled while their window is the active one, as it is once the user clicks it.
    window.toFront (true);
    // Fatal, because a disabled button ignores triggerClick and the wait below would then fail for
    // a misleading reason.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return close->isEnabled(); }, 5000));

    close->triggerClick();
    // triggerClick only posts the click, so the window is hidden once the message loop has run,
    // not when the call returns.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! window.isVisible(); }));
    EXPECT_TRUE (wizard.quitRequests.empty()) << "closing the log does not end the installer";

    // It comes back, with a new text, on the next press.
    wizard->showStatus ("while closed");
    press (wizard, header, juce::ModifierKeys::leftButtonModifier, ctrl | alt);
    EXPECT_TRUE (window.isVisible());
    // The line written while the window was hidden is gone because opening replaces the whole text
    // rather than adding to it.
    EXPECT_FALSE (wizard->logEditor.getText().contains ("while closed"));
}
