// The real installer driven by the keyboard alone, as a person without a mouse would: under a window
// manager, on a display of its own, with keys sent from outside and not one mouse event. The focus
// outline is read off screenshots of the window.
#include "support/ProcessRunner.h"
#include "support/TestPrefix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <optional>

#include <X11/XKBlib.h> // last: its macros clash with names in the headers above

namespace
{
    /** A virtual display with openbox on it, made the display of every program started while it lives. */
    class WindowManagerDisplay final
    {
    public:
        WindowManagerDisplay()
        {
            oldDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

            if (! requireTool ("openbox"))
                return;

            auto number = startOwnXvfb (server, "-noreset");

            if (number.isEmpty())
                return;

            name = ":" + number;
            setenv ("DISPLAY", name.toRawUTF8(), 1);
            windowManager.start (juce::StringArray { "/bin/sh", "-c", "exec openbox > /dev/null 2>&1" }, 0);

            for (int i = 0; i < 100 && ! runCommand ({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).contains ("window id"); ++i)
                juce::Thread::sleep (100);

            ready = runCommand ({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).contains ("window id");
        }

        ~WindowManagerDisplay()
        {
            windowManager.kill();
            server.kill();
            setenv ("DISPLAY", oldDisplay.toRawUTF8(), 1);
        }

        /** Turns the server's key repeat on, at a common keyboard's rate (half a second, then 30 a second),
            as a person's keyboard repeats a key held down; false if the server does not repeat. */
        bool repeatsHeldKeys() const
        {
            auto* display = XOpenDisplay (name.toRawUTF8());

            if (display == nullptr)
                return false;

            XAutoRepeatOn (display);
            XkbSetAutoRepeatRate (display, XkbUseCoreKbd, 500, 33);

            XKeyboardState state {};
            XGetKeyboardControl (display, &state);
            unsigned int delay = 0, interval = 0;
            auto rate = XkbGetAutoRepeatRate (display, XkbUseCoreKbd, &delay, &interval);
            XCloseDisplay (display);

            return state.global_auto_repeat == AutoRepeatModeOn && rate && delay == 500 && interval == 33;
        }

        bool ready = false;
        juce::String name;

    private:
        juce::ChildProcess server, windowManager;
        juce::String oldDisplay;
    };

    using Rect = juce::Rectangle<int>;

    // Where the controls are in the window's 800 x 600 client area.
    const Rect agreeOrInstall { 405, 510, 385, 80 }, uninstall { 700, 80, 90, 20 };

    // Inside the licence text's left edge, white without the outline, the outline's dark blue with it.
    const juce::Point<int> licenceOutline { 13, 300 };

    /** The focus outline's white edge at the left of the control. */
    bool waitForFocusOutline (const juce::String& window, Rect control, int timeoutMs = 30000)
    {
        return waitForPixel (window, { control.getX() + 1, control.getCentreY() },
                             [] (juce::Colour c) { return c == juce::Colours::white; }, timeoutMs);
    }

    /** Activates the window through the window manager (no pointer involved) and types the keys. */
    void type (const juce::String& window, const juce::StringArray& keys)
    {
        runCommand ({ "xdotool", "windowactivate", "--sync", window });
        juce::Thread::sleep (200);

        for (auto& key : keys)
        {
            runCommand ({ "xdotool", "key", key });
            juce::Thread::sleep (150);
        }
    }

    /** Holds the key down on the window until release(): the server repeats it as a keyboard does. */
    void hold (const juce::String& window, const juce::String& key)
    {
        runCommand ({ "xdotool", "windowactivate", "--sync", window });
        juce::Thread::sleep (200);
        runCommand ({ "xdotool", "keydown", key });
    }

    void release (const juce::String& key)
    {
        runCommand ({ "xdotool", "keyup", key });
    }

    bool isShown (const juce::String& title)
    {
        return runCommand ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }).trim().isNotEmpty();
    }

    /** Answers a box by a key, once, and waits for it to go: a key sent again could reach what comes
        after the box. */
    bool answer (InstallerProcess& installer, const juce::String& title, const juce::String& key)
    {
        auto box = installer.waitForWindow (title, 60000);

        if (box.isEmpty())
            return false;

        type (box, { key });
        return installer.waitForWindowToGo (title);
    }

    /** A key that does nothing but show the focus outline (the keyboard is in use): sent until the outline
        is on the control that the page starts on, the page takes keys and has placed the keyboard. */
    bool waitForTheKeyboardOn (const juce::String& window, Rect control)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            type (window, { "F12" });

            if (waitForFocusOutline (window, control, 3000))
                return true;
        }

        return false;
    }

    /** Round the licence page (text, "Cancel", "I Agree") and back to where it starts: "I Agree", with the
        focus outline on it. */
    ::testing::AssertionResult keyboardOnIAgree (const juce::String& window)
    {
        if (! waitForTheKeyboardOn (window, agreeOrInstall))
            return ::testing::AssertionFailure() << "the keyboard never reached \"I Agree\"";

        type (window, { "Tab" });

        if (! waitForPixel (window, licenceOutline, [] (juce::Colour c) { return c == pageColour; }, 30000))
            return ::testing::AssertionFailure() << "no focus outline on the licence text";

        type (window, { "Tab", "Tab" });

        if (! waitForFocusOutline (window, agreeOrInstall))
            return ::testing::AssertionFailure() << "no focus outline on \"I Agree\"";

        return ::testing::AssertionSuccess();
    }

    /** The licence text as the window shows it. */
    juce::Image shownLicence (const juce::String& window)
    {
        auto shot = screenshotOf (window);
        return shot.isValid() && shot.getWidth() == 800 ? shot.getClippedImage ({ 20, 20, 760, 440 }) : juce::Image();
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** Down held on a long licence scrolls it further than one press of Down does: the display repeats a held
        key, and the installer gets the repeats. Where that is not so, the tests of held keys would pass with
        the guard against repeats taken out. */
    ::testing::AssertionResult aHeldDownScrollsFurtherThanAPress()
    {
        TestPrefix prefix;
        InstallerProcess installer (fixtureInstaller ("long-licence"), prefix);
        auto window = installer.waitForMainWindow();

        if (window.isEmpty() || ! waitForTheKeyboardOn (window, agreeOrInstall))
            return ::testing::AssertionFailure() << "the installer with a long licence did not take keys\n" << installer.getOutput();

        // From "I Agree", Tab wraps round to the licence text.
        type (window, { "Tab" });

        if (! waitForPixel (window, licenceOutline, [] (juce::Colour c) { return c == pageColour; }, 30000))
            return ::testing::AssertionFailure() << "no focus outline on the licence text";

        type (window, { "Home" });
        juce::Thread::sleep (500);
        auto atTheTop = shownLicence (window);
        type (window, { "Down" });
        juce::Thread::sleep (500);
        auto afterAPress = shownLicence (window);
        type (window, { "Home" });
        juce::Thread::sleep (500);
        auto backAtTheTop = shownLicence (window);

        hold (window, "Down");
        juce::Thread::sleep (1500);
        release ("Down");
        juce::Thread::sleep (500);
        auto afterHolding = shownLicence (window);

        installer.click (window, 10 + 385 / 2, 510 + 40);
        installer.waitForExit();

        if (samePixels (atTheTop, afterAPress) || ! samePixels (atTheTop, backAtTheTop))
            return ::testing::AssertionFailure() << "Down and Home do not scroll the licence";

        if (samePixels (afterHolding, afterAPress))
            return ::testing::AssertionFailure() << "a held Down scrolled the licence by one line only";

        if (samePixels (afterHolding, atTheTop))
            return ::testing::AssertionFailure() << "a held Down did not scroll the licence";

        return ::testing::AssertionSuccess();
    }

    const juce::String confirmation ("Please confirm the installation settings:"), finished ("Installation has finished!");

    // Held this long after what it must not act on has appeared: a dozen repeats and more.
    constexpr int heldOnMs = 3000;
}

TEST (KeyboardOnly, InstallsFromTheLicenceToTheEndAndUninstallsOnTheNextStart)
{
    // The outline is read off screenshots.
    ASSERT_TRUE (requireTool ("import"));

    WindowManagerDisplay display;
    ASSERT_TRUE (display.ready) << "Xvfb or openbox did not start";

    TestPrefix prefix;
    auto avid = prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    avid.createDirectory();

    const juce::File installed[] = {
        prefix.programFilesX86().getChildFile ("VSTPlugins/Vantrel/Brivance.dll"),
        prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll"),
        prefix.programFilesX86().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3"),
        prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3"),
        avid.getChildFile ("Vantrel/Brivance.aaxplugin/desktop.ini"),
        prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance/Readme.txt"),
    };

    {
        InstallerProcess installer (juce::File (PLUGSTALL_INSTALLER), prefix);
        auto window = installer.waitForMainWindow();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

        ASSERT_TRUE (keyboardOnIAgree (window));
        type (window, { "Return" });

        // The main page starts on "Install Now!"; Escape in its box goes back there.
        ASSERT_TRUE (waitForMainPage (window)) << installer.getOutput();
        ASSERT_TRUE (waitForFocusOutline (window, agreeOrInstall)) << "no focus outline on \"Install Now!\"";
        type (window, { "Return" });
        ASSERT_TRUE (answer (installer, confirmation, "Escape"));

        ASSERT_TRUE (waitForFocusOutline (window, agreeOrInstall)) << "the keyboard is not back on \"Install Now!\"";
        type (window, { "space" });
        ASSERT_TRUE (answer (installer, confirmation, "Return"));
        ASSERT_TRUE (answer (installer, finished, "Return"));

        ASSERT_TRUE (installer.waitForExit (30000)) << installer.getOutput();
        EXPECT_EQ (installer.exitCode, 0u);
    }

    for (auto& file : installed)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    {
        InstallerProcess installer (juce::File (PLUGSTALL_INSTALLER), prefix);
        auto window = installer.waitForMainWindow();
        ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

        ASSERT_TRUE (waitForTheKeyboardOn (window, agreeOrInstall));
        type (window, { "Return" });
        ASSERT_TRUE (waitForMainPage (window)) << installer.getOutput();

        // One Tab from "Install Now!" reaches "Uninstall", which the first run's files enabled.
        type (window, { "Tab" });
        ASSERT_TRUE (waitForFocusOutline (window, uninstall)) << "no focus outline on \"Uninstall\"";
        type (window, { "Return" });
        ASSERT_TRUE (answer (installer, "Uninstalling: ", "Return"));
        ASSERT_TRUE (answer (installer, "Uninstallation has finished!", "Return"));

        ASSERT_TRUE (installer.waitForExit (30000)) << installer.getOutput();
        EXPECT_EQ (installer.exitCode, 0u);
    }

    for (auto& file : installed)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
}

namespace
{
    /** The sample product's six rows, their files, and a prefix with the Avid folder, so that every row installs. */
    struct SixRows
    {
        SixRows()
        {
            avid.createDirectory();
        }

        TestPrefix prefix;
        juce::File avid { prefix.programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins") };
        juce::File aax { avid.getChildFile ("Vantrel/Brivance.aaxplugin/desktop.ini") };
        juce::Array<juce::File> others {
            prefix.programFilesX86().getChildFile ("VSTPlugins/Vantrel/Brivance.dll"),
            prefix.programFiles().getChildFile ("VSTPlugins/Vantrel/Brivance.dll"),
            prefix.programFilesX86().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3"),
            prefix.programFiles().getChildFile ("Common Files/VST3/Vantrel/Brivance.vst3"),
            prefix.programData().getChildFile ("Vantrel/Brivance/Library.Brivance/Readme.txt"),
        };
    };

    // The last row (AAX, the sixth: right column, third line) and its toggle.
    const Rect aaxToggle { 410, 376, 380, 41 };
}

// The installer under a window manager on a display that repeats held keys, as seen first on a licence that a
// held key scrolls, with the keyboard on "I Agree".
class KeyboardOnlyHeldKey : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (requireTool ("import"));
        ASSERT_TRUE (display.ready) << "Xvfb or openbox did not start";
        ASSERT_TRUE (display.repeatsHeldKeys()) << "the display does not repeat held keys";
        ASSERT_TRUE (aHeldDownScrollsFurtherThanAPress());

        installer.emplace (juce::File (PLUGSTALL_INSTALLER), rows.prefix);
        window = installer->waitForMainWindow();
        ASSERT_TRUE (window.isNotEmpty()) << installer->getOutput();
        ASSERT_TRUE (waitForTheKeyboardOn (window, agreeOrInstall));
    }

    WindowManagerDisplay display;
    SixRows rows;
    std::optional<InstallerProcess> installer;
    juce::String window;
};

// A key held down is one press: Return held on the licence page agrees, and the main page that comes up
// while it is still down does not take its repeats for "Install Now!", nor its confirmation for an answer.
// Nor does a box that appears while the key that confirmed is still down.
TEST_F (KeyboardOnlyHeldKey, AHeldReturnPressesOnceAndAnswersNoBoxThatCameWhileItWasDown)
{
    hold (window, "Return");
    auto mainPage = waitForMainPage (window);
    juce::Thread::sleep (heldOnMs);
    auto askedWhileHeld = isShown (confirmation);
    release ("Return");

    ASSERT_TRUE (mainPage) << installer->getOutput();
    ASSERT_TRUE (installer->isRunning()) << "the held key went on to install and end\n" << installer->getOutput();
    EXPECT_FALSE (askedWhileHeld) << "the held key pressed \"Install Now!\"";
    ASSERT_FALSE (isShown (confirmation));
    EXPECT_FALSE (rows.aax.exists());

    // A new press is a press: "Install Now!" asks. Held in the box, it answers the box (a press made for
    // it), and the box that ends the installation appears while it is down and waits.
    ASSERT_TRUE (waitForFocusOutline (window, agreeOrInstall)) << "no focus outline on \"Install Now!\"";
    type (window, { "Return" });
    auto box = installer->waitForWindow (confirmation, 60000);
    ASSERT_TRUE (box.isNotEmpty()) << installer->getOutput();

    hold (box, "Return");
    auto end = installer->waitForWindow (finished, 60000);
    juce::Thread::sleep (heldOnMs);
    auto endStillShown = isShown (finished);
    release ("Return");

    ASSERT_TRUE (end.isNotEmpty()) << installer->getOutput();
    EXPECT_TRUE (endStillShown) << "answered by the held key";
    ASSERT_TRUE (answer (*installer, finished, "Return"));
    ASSERT_TRUE (installer->waitForExit (30000)) << installer->getOutput();
    EXPECT_EQ (installer->exitCode, 0u);

    EXPECT_TRUE (rows.aax.existsAsFile());

    for (auto& file : rows.others)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}

// Space held on the licence page agrees and presses nothing on the main page; held on a toggle it flips the
// toggle once, not at every repeat.
TEST_F (KeyboardOnlyHeldKey, AHeldSpaceFlipsAToggleOnceAndPressesNothingOnThePageItReaches)
{
    hold (window, "space");
    auto mainPage = waitForMainPage (window);
    juce::Thread::sleep (heldOnMs);
    auto askedWhileHeld = isShown (confirmation);
    release ("space");

    ASSERT_TRUE (mainPage) << installer->getOutput();
    ASSERT_FALSE (askedWhileHeld) << "the held key pressed \"Install Now!\"";

    // From "Install Now!" back over the last row's "..." and folder box to its toggle.
    ASSERT_TRUE (waitForFocusOutline (window, agreeOrInstall)) << "no focus outline on \"Install Now!\"";
    type (window, { "shift+Tab", "shift+Tab", "shift+Tab" });
    ASSERT_TRUE (waitForFocusOutline (window, aaxToggle)) << "no focus outline on the AAX toggle";

    hold (window, "space");
    juce::Thread::sleep (heldOnMs);
    release ("space");

    type (window, { "Tab", "Tab", "Tab" });
    ASSERT_TRUE (waitForFocusOutline (window, agreeOrInstall)) << "no focus outline on \"Install Now!\"";
    type (window, { "space" });
    ASSERT_TRUE (answer (*installer, confirmation, "Return"));
    ASSERT_TRUE (answer (*installer, finished, "Return"));
    ASSERT_TRUE (installer->waitForExit (30000)) << installer->getOutput();
    EXPECT_EQ (installer->exitCode, 0u);

    EXPECT_FALSE (rows.aax.exists()) << "the AAX row was switched off once";

    for (auto& file : rows.others)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}
