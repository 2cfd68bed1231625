// The wizard without a mouse: the order Tab follows, where the keyboard starts on each page, what Return
// and Space do, the focus outline, and what a screen reader finds. Keys go through the window's own key
// handling (its peer), as the system delivers them.
#include "app/MyLookAndFeel.h"
#include "app/PlugstallApplication.h"
#include "locations/PluginLocationInstaller.h"
#include "support/ModalBoxDriver.h"
#include "support/QuitRecorder.h"
#include "support/TestPrefix.h"
#include "support/ZipFixture.h"
#include "wizard/LicenseScreen.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // The product's own licence entry is removed before the new text goes in, so the archive holds
    // one licence. With the three folders added, a wizard built from it has six rows: the content
    // library, VST and VST3 in 32 and 64 bit, and AAX. The counts and Tab steps in the tests below
    // rest on that number.
    ZipFixture withEveryOptionalFolder (const juce::String& licence = "Licence of Brivance")
    {
        return ZipFixture::product().remove ("metaData/license.txt").addText ("metaData/license.txt", licence)
                                    .addFolder ("ContentLibrary/").addText ("ContentLibrary/Presets.vtl3", "x")
                                    .addFolder ("VST 32bit/").addText ("VST 32bit/Brivance.dll", "x")
                                    .addFolder ("VST3 32bit/").addText ("VST3 32bit/Brivance.vst3", "x");
    }

    /** The wizard in a window of its own that holds the system's keyboard focus. */
    struct KeyboardWizard
    {
        // The prefix is set up in the initialiser list and the wizard is made in the body, so the
        // wizard starts on a system of the wanted arch. A wait for the focus that runs out is not
        // reported here: a test notices it at its first check of focused().
        explicit KeyboardWizard (TestPrefix::Arch arch = TestPrefix::Arch::win64,
                                 const ZipFixture& fixture = withEveryOptionalFolder())
            : prefix (arch), zip (fixture.build())
        {
            // The wizard gets a bare pointer to lookAndFeel, which therefore has to outlive it.
            wizard = std::make_unique<MainContentComponent> ("", &lookAndFeel, ZipFixture::toChunks (zip));
            // Away from the pointer, which other tests leave anywhere: a button under it would be drawn lit.
            wizard->setTopLeftPosition (juce::Desktop::getMousePosition() + juce::Point<int> (20, 20));
            wizard->setVisible (true);
            wizard->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);

            // Mapping the window takes the server a moment; until then it cannot take the focus.
            runMessageLoopUntil ([this]
            {
                // Asked for again at each turn of the loop, since a request made before the window
                // is mapped is lost. The peer having the focus is not enough: the wizard or a
                // component inside it must hold it too, or the first key would have no target.
                wizard->getPeer()->grabFocus();
                return wizard->getPeer()->isFocused() && wizard->hasKeyboardFocus (true);
            }, 10000);
        }

        ~KeyboardWizard()
        {
            // The wizard goes while the look-and-feel, the quit recorder and the prefix it ran
            // with still exist. As the last member it would be destroyed first anyway; keep it
            // last if members are added.
            wizard = nullptr;
        }

        // One complete key stroke: down, the key itself, up. The short run of the message loop
        // afterwards delivers what the key posted, such as a button's click or a change of focus,
        // so that a caller can read focused() straight away.
        void press (const juce::KeyPress& key)
        {
            auto* peer = wizard->getPeer();
            peer->handleKeyUpOrDown (true);
            peer->handleKeyPress (key);
            peer->handleKeyUpOrDown (false);
            runMessageLoopFor (20);
        }

        /** Return on "I Agree", then the start-up scan. */
        void agree()
        {
            // Return goes to whatever has the focus, so the method is valid only while "I Agree"
            // holds it. A failed ASSERT leaves agree() alone, and the calling test runs on.
            ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &wizard->licenseScreen->agreeButton);
            press (juce::KeyPress (juce::KeyPress::returnKey));
            // "Uninstall" turning visible is taken as the sign that the main page is up. The 50 ms
            // after it let messages still queued at that moment be handled, among them the placing
            // of the keyboard.
            ASSERT_TRUE (runMessageLoopUntil ([this] { return wizard->uninstallButton.isVisible(); }, 60000));
            runMessageLoopFor (50);
        }

        // Looks a row up by its key suffix, such as "VST3_64". A missing row is reported as a
        // failure and the first row is returned in its place, because a reference has to refer to
        // something; the wizard must have at least one row.
        MainContentComponent::PluginLocationInstaller& row (const juce::String& keySuffix)
        {
            for (auto* r : wizard->installers)
                if (r->getLocationKeySuffix() == keySuffix)
                    return *r;

            ADD_FAILURE() << "no row " << keySuffix;
            return *wizard->installers.getFirst();
        }

        /** The focused control as a person reads it off the window. */
        juce::String focused() const
        {
            auto* c = juce::Component::getCurrentlyFocusedComponent();
            auto& w = *wizard;

            // Also the result while another window, such as a message box, has taken the focus
            // from this process's components.
            if (c == nullptr)
                return "(nothing)";

            if (c == &w.licenseScreen->licenseEditor)
                return "licence text";

            // These five controls read as their own caption, so a changed caption changes the
            // expected Tab orders too.
            if (c == &w.licenseScreen->cancelButton || c == &w.licenseScreen->agreeButton || c == &w.installButton
                || c == &w.uninstallButton || c == &w.cancelButton)
                return dynamic_cast<juce::Button*> (c)->getButtonText();

            for (auto* r : w.installers)
            {
                // The toggle's caption names the whole row, and its other controls are told apart
                // by a suffix: the folder box of the row "VST 64bit" reads as "VST 64bit folder
                // box".
                auto name = r->enableToggle.getButtonText();

                if (c == &r->enableToggle)
                    return name + " toggle";

                if (c == &r->hideSettings)
                    return name + " note";

                // Child 0 of the chooser is its combo box. This test has to come before the next
                // one, since the chooser is a parent of the box as well and would report it as
                // "...".
                if (c == r->folderChooser.getChildComponent (0))
                    return name + " folder box";

                if (r->folderChooser.isParentOf (c))
                    return name + " ...";
            }

            // Not an error by itself: the text ends up in a failed comparison and shows which
            // component took the focus.
            return "(other: " + c->getName() + ")";
        }

        // Entry i is the control focused after i + 1 presses, so the control the run starts from
        // is listed only if the run comes back to it. Some callers ignore the list and use the
        // method just to move the keyboard a known number of steps.
        juce::StringArray tabThroughAll (int steps, bool backwards)
        {
            juce::StringArray seen;

            for (int i = 0; i < steps; ++i)
            {
                press (juce::KeyPress (juce::KeyPress::tabKey,
                                       backwards ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys::noModifiers, 0));
                seen.add (focused());
            }

            return seen;
        }

        TestPrefix prefix;
        QuitRecorder quit;
        MyLookAndFeel lookAndFeel;
        // Kept after the wizard is built, because the outline test makes a second wizard from the
        // same payload.
        juce::MemoryBlock zip;
        std::unique_ptr<MainContentComponent> wizard;
    };

    // The editor does not hand out its viewport, so it is looked for among the direct children.
    // The result is null if there is none, and callers check it before they read scroll positions.
    juce::Viewport* viewportOf (juce::TextEditor& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
                return viewport;

        return nullptr;
    }

    /** Tab from the start control runs once round the page and comes back to it; Shift+Tab goes the other way. */
    void expectTabCycle (KeyboardWizard& w, const juce::StringArray& order, const juce::String& start)
    {
        ASSERT_EQ (w.focused(), start);
        auto startIndex = order.indexOf (start);
        // indexOf gives -1 for a control that is not in the list, and the index arithmetic below
        // would then describe a wrong cycle.
        ASSERT_GE (startIndex, 0) << start;

        juce::StringArray forwards, backwards;

        // Builds both expected runs, each ending on the start. For { licence text, Cancel, I Agree
        // } and start index 2, forwards takes indices 0, 1, 2 and backwards takes 1, 0, 2. In the
        // backward sum startIndex - i can fall to -size, and % keeps a negative sign in C++, so
        // multiples of the size are added first.
        for (int i = 1; i <= order.size(); ++i)
        {
            forwards.add (order[(startIndex + i) % order.size()]);
            backwards.add (order[(startIndex - i + 2 * order.size()) % order.size()]);
        }

        // The forward run is a full circle and leaves the keyboard on the start again, which is
        // where the backward run has to begin. The two calls cannot be shortened independently.
        EXPECT_EQ (w.tabThroughAll (order.size(), false), forwards);
        EXPECT_EQ (w.tabThroughAll (order.size(), true), backwards);
    }

    struct FocusOrderCase
    {
        // Becomes the last part of the test's name, so it must be unique among the cases and
        // consist of letters, digits and underscores.
        const char* name;
        TestPrefix::Arch arch;
        // The expected Tab order of the main page, in the words that focused() returns.
        std::vector<const char*> mainPage;
        bool withClap = false;
    };

    // Adds a seventh row to the six. The folder is 64 bit, so on 32-bit Windows the row takes no
    // focus and the expected order stays the one without CLAP.
    ZipFixture withClapToo()
    {
        return withEveryOptionalFolder().addFolder ("CLAP 64bit/").addText ("CLAP 64bit/Brivance.clap", "x");
    }

    class FocusOrder : public testing::TestWithParam<FocusOrderCase>
    {
    };
}

// Both pages are checked in one wizard. The licence cycle ends where it began, on "I Agree", which
// is what agree() needs to go on to the main page.
TEST_P (FocusOrder, TabFollowsTheReadingOrderOfEachPageAndWraps)
{
    KeyboardWizard w (GetParam().arch, GetParam().withClap ? withClapToo() : withEveryOptionalFolder());
    expectTabCycle (w, { "licence text", "Cancel", "I Agree" }, "I Agree");

    w.agree();

    juce::StringArray mainPage;

    for (auto* name : GetParam().mainPage)
        mainPage.add (name);

    expectTabCycle (w, mainPage, "Install Now!");
}

// A row gives three stops, the library two while its note covers the folder box, and the two
// buttons end the list: 2 + 5 x 3 + 2 = 19 on 64-bit Windows, 22 with CLAP, 10 on 32-bit Windows.
// "Uninstall" is in no list: nothing is installed in a new prefix, so it is disabled and Tab
// passes it by.
INSTANTIATE_TEST_SUITE_P (
    Wizard, FocusOrder,
    testing::Values (
        FocusOrderCase { "SixtyFourBitWindows", TestPrefix::Arch::win64,
                         { "Brivance Content Library toggle", "Brivance Content Library note",
                           "VST 32bit toggle", "VST 32bit folder box", "VST 32bit ...",
                           "VST 64bit toggle", "VST 64bit folder box", "VST 64bit ...",
                           "VST3 32bit toggle", "VST3 32bit folder box", "VST3 32bit ...",
                           "VST3 64bit toggle", "VST3 64bit folder box", "VST3 64bit ...",
                           "AAX 64bit toggle", "AAX 64bit folder box", "AAX 64bit ...",
                           "Install Now!", "Cancel" } },
        // The rows drawn "(not enabled)" take no focus.
        FocusOrderCase { "ThirtyTwoBitWindows", TestPrefix::Arch::win32,
                         { "Brivance Content Library toggle", "Brivance Content Library note",
                           "VST 32bit toggle", "VST 32bit folder box", "VST 32bit ...",
                           "VST3 32bit toggle", "VST3 32bit folder box", "VST3 32bit ...",
                           "Install Now!", "Cancel" } },
        // The CLAP row in its place among the others: after VST3, before AAX.
        FocusOrderCase { "SixtyFourBitWindowsWithClap", TestPrefix::Arch::win64,
                         { "Brivance Content Library toggle", "Brivance Content Library note",
                           "VST 32bit toggle", "VST 32bit folder box", "VST 32bit ...",
                           "VST 64bit toggle", "VST 64bit folder box", "VST 64bit ...",
                           "VST3 32bit toggle", "VST3 32bit folder box", "VST3 32bit ...",
                           "VST3 64bit toggle", "VST3 64bit folder box", "VST3 64bit ...",
                           "CLAP 64bit toggle", "CLAP 64bit folder box", "CLAP 64bit ...",
                           "AAX 64bit toggle", "AAX 64bit folder box", "AAX 64bit ...",
                           "Install Now!", "Cancel" }, true },
        FocusOrderCase { "ThirtyTwoBitWindowsWithClap", TestPrefix::Arch::win32,
                         { "Brivance Content Library toggle", "Brivance Content Library note",
                           "VST 32bit toggle", "VST 32bit folder box", "VST 32bit ...",
                           "VST3 32bit toggle", "VST3 32bit folder box", "VST3 32bit ...",
                           "Install Now!", "Cancel" }, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Keyboard, TheLicenceTextScrollsWithTheArrowAndPageKeys)
{
    juce::String longLicence;

    // Enough lines to overflow the text box several times; a licence that fits would leave nothing
    // to scroll.
    for (int i = 1; i <= 200; ++i)
        longLicence << "Clause " << i << ".\n";

    KeyboardWizard w (TestPrefix::Arch::win64, withEveryOptionalFolder (longLicence));
    auto& editor = w.wizard->licenseScreen->licenseEditor;
    auto* view = viewportOf (editor);
    ASSERT_NE (view, nullptr);

    // "I Agree" is the last control of the page, so a single Tab wraps round to the text.
    w.press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_EQ (w.focused(), "licence text");
    auto atTheTop = view->getViewPositionY(); // the box shows its caret's line with a few pixels' margin
    EXPECT_LT (atTheTop, 10);

    w.press (juce::KeyPress (juce::KeyPress::downKey));
    auto oneLine = view->getViewPositionY();
    EXPECT_GT (oneLine, atTheTop);

    w.press (juce::KeyPress (juce::KeyPress::pageDownKey));
    // The bound is loose on purpose of the exact step: a page down must move by more than half the
    // visible height, which no single-line step does.
    EXPECT_GT (view->getViewPositionY(), oneLine + view->getViewHeight() / 2);

    w.press (juce::KeyPress (juce::KeyPress::endKey));
    // Content height less visible height is the furthest the view can scroll, so the last line
    // stands at the bottom edge.
    EXPECT_EQ (view->getViewPositionY(), view->getViewedComponent()->getHeight() - view->getViewHeight());

    w.press (juce::KeyPress (juce::KeyPress::pageUpKey));
    w.press (juce::KeyPress (juce::KeyPress::upKey));
    w.press (juce::KeyPress (juce::KeyPress::homeKey));
    // Home has to undo whatever Page Up and Up left. The top is exactly 0 here, unlike the few
    // pixels allowed at the start.
    EXPECT_EQ (view->getViewPositionY(), 0);

    // Nothing of it edits the text, and Return and Space in the text press nothing.
    w.press (juce::KeyPress (juce::KeyPress::returnKey));
    w.press (juce::KeyPress (juce::KeyPress::spaceKey));
    // Gives a button press or a quit that one of the two keys might have set off the time to show
    // itself before the checks.
    runMessageLoopFor (100);
    EXPECT_EQ (editor.getText(), longLicence);
    EXPECT_TRUE (w.wizard->licenseScreen->isVisible());
    EXPECT_FALSE (w.quit.quitRequested());
}

TEST (Keyboard, SpaceAndReturnPressButtonsAndFlipToggles)
{
    KeyboardWizard w;

    // Space on "I Agree" agrees, as Return does.
    w.press (juce::KeyPress (juce::KeyPress::spaceKey));
    // The wait of agree() is repeated here because that method presses Return, while this test
    // enters the main page with Space.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.wizard->uninstallButton.isVisible(); }, 60000));
    runMessageLoopFor (50);
    ASSERT_EQ (w.focused(), "Install Now!");

    // Shift+Tab from "Install Now!" goes back over the last row.
    w.tabThroughAll (3, true);
    // The three steps back are the row's "...", its folder box and its toggle.
    ASSERT_EQ (w.focused(), "AAX 64bit toggle");
    auto& aax = w.row ("AAX_64");
    // The state is remembered, not assumed. Space flips it and Return flips it back, so the row
    // ends as it began.
    auto wasOn = aax.isSwitchedOn();

    w.press (juce::KeyPress (juce::KeyPress::spaceKey));
    runMessageLoopFor (50);
    EXPECT_NE (aax.isSwitchedOn(), wasOn);
    w.press (juce::KeyPress (juce::KeyPress::returnKey));
    runMessageLoopFor (50);
    EXPECT_EQ (aax.isSwitchedOn(), wasOn);

    // The library's note stands where its folder box is; read, it lets the keyboard on to the box (the
    // window gets its focus back from the box as a window manager would give it).
    w.tabThroughAll (6, false);
    // Six steps on from the AAX toggle: folder box, "...", "Install Now!", "Cancel", then round to
    // the library's toggle and its note.
    ASSERT_EQ (w.focused(), "Brivance Content Library note");

    {
        ModalBoxDriver boxes;
        // The expected box and its answer are registered before the key is pressed, since the
        // press is what opens the box.
        boxes.expect ("Please note:", "OK");
        w.press (juce::KeyPress (juce::KeyPress::spaceKey));
        boxes.verifyAllAnswered();
    }

    // The note hides once its box has been answered. Until then the folder box is still covered,
    // and a check of the focus would come too early.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.row ("ContentLibrary").hideSettings.isVisible(); }, 5000));
    runMessageLoopUntil ([&]
    {
        // The focus is requested only while the window lacks it, so the wizard's own placing of
        // the keyboard inside the window is left alone.
        if (! w.wizard->getPeer()->isFocused())
            w.wizard->getPeer()->grabFocus();

        return w.focused() == "Brivance Content Library folder box";
    }, 5000);
    EXPECT_EQ (w.focused(), "Brivance Content Library folder box");
    // The note has dropped out of the order and the folder box stands in its place, so two steps
    // lead over "..." to the next row.
    EXPECT_EQ (w.tabThroughAll (2, false), juce::StringArray ({ "Brivance Content Library ...", "VST 32bit toggle" }));

    // Return on "Install Now!" asks first; the box's Cancel brings the keyboard back to "Install Now!".
    w.tabThroughAll (5, true);
    // Five steps back from the VST 32bit toggle: the library's "...", folder box and toggle, then
    // round the start of the page to "Cancel" and "Install Now!".
    ASSERT_EQ (w.focused(), "Install Now!");

    {
        ModalBoxDriver boxes;
        boxes.expect ("Please confirm the installation settings:", "Cancel", [&] (juce::AlertWindow&)
        {
            // While the box is open the rows are locked, and locked rows take no focus.
            EXPECT_TRUE (w.wizard->getFocusOrder().isEmpty());
        });
        w.press (juce::KeyPress (juce::KeyPress::returnKey));
        // Waits for both signs: the box was seen, and the button is enabled again. A disabled
        // button cannot take the focus, so looking for it there any earlier would fail.
        runMessageLoopUntil ([&] { return boxes.getSeen().size() == 1 && w.wizard->installButton.isEnabled(); }, 30000);
        boxes.verifyAllAnswered();
    }

    // The window manager gives the window its focus back when the box has gone; this display has none.
    runMessageLoopUntil ([&]
    {
        if (! w.wizard->getPeer()->isFocused())
            w.wizard->getPeer()->grabFocus();

        return w.focused() == "Install Now!";
    }, 5000);
    EXPECT_EQ (w.focused(), "Install Now!");
    EXPECT_FALSE (w.quit.quitRequested());

    // Space on "Cancel" ends the program.
    w.tabThroughAll (1, false);
    ASSERT_EQ (w.focused(), "Cancel");
    w.press (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return w.quit.quitRequested(); }, 5000));
    EXPECT_EQ (w.quit.exitCode(), 0);
}

TEST (Keyboard, TheFocusOutlineShowsOnlyWhileTheKeyboardIsInUse)
{
    KeyboardWizard w;
    auto& agree = w.wizard->licenseScreen->agreeButton;
    ASSERT_EQ (w.focused(), "I Agree");

    auto snapshot = [&] { return w.wizard->createComponentSnapshot (w.wizard->getLocalBounds()); };
    // Compares pixel by pixel over the size of the first image, so both must have the same size;
    // here each is a picture of a whole wizard.
    auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    // The focus the page starts with is not shown: the window looks as one that has no focus at all.
    auto withoutFocus = [&]
    {
        // This second wizard is never put on the desktop, so it cannot hold the focus.
        // Look-and-feel and payload are the same as in the first, which leaves the focus as the
        // difference between the two pictures.
        MainContentComponent unfocused ("", &w.lookAndFeel, ZipFixture::toChunks (w.zip));
        return unfocused.createComponentSnapshot (unfocused.getLocalBounds());
    }();
    EXPECT_TRUE (sameImage (snapshot(), withoutFocus));

    // A key shows it: a white outline with the page's dark blue inside, around the focused button only.
    w.tabThroughAll (3, false);
    // Three steps are one full round of the licence page. The same button is focused as in the
    // first picture, so what changed is that a key was used.
    ASSERT_EQ (w.focused(), "I Agree");
    auto shown = snapshot();
    // The button's bounds are relative to the licence page and the picture is of the whole wizard,
    // so the page's position is added. With the button at 405, 510 and 385 x 80 in size, the
    // pixels read are (406, 550), (407, 550) and (597, 510).
    auto agreeBounds = agree.getBoundsInParent() + w.wizard->licenseScreen->getPosition();
    EXPECT_EQ (shown.getPixelAt (agreeBounds.getX() + 1, agreeBounds.getCentreY()), juce::Colours::white);
    EXPECT_EQ (shown.getPixelAt (agreeBounds.getX() + 2, agreeBounds.getCentreY()), juce::Colour (0xff001f36));
    EXPECT_EQ (shown.getPixelAt (agreeBounds.getCentreX(), agreeBounds.getY()), juce::Colours::white);
    auto cancelBounds = w.wizard->licenseScreen->cancelButton.getBoundsInParent() + w.wizard->licenseScreen->getPosition();
    // The same spot on the unfocused button must look as in the picture without focus.
    EXPECT_EQ (shown.getPixelAt (cancelBounds.getX() + 1, cancelBounds.getCentreY()),
               withoutFocus.getPixelAt (cancelBounds.getX() + 1, cancelBounds.getCentreY()));

    // A click anywhere hides it again.
    auto* peer = w.wizard->getPeer();
    auto now = juce::Time::currentTimeMillis();
    // A click takes two events, the button down and then no button, 20 ms apart at one place.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 400.0f, 40.0f },
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 400.0f, 40.0f }, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 20);
    runMessageLoopFor (20);
    // The focus itself has not moved. The outline is gone because the mouse was used, not because
    // another control became the focused one.
    ASSERT_EQ (w.focused(), "I Agree");
    EXPECT_FALSE (MyLookAndFeel::isKeyboardFocusShown());
    EXPECT_TRUE (sameImage (snapshot(), withoutFocus));
}

namespace
{
    // Visits a handler before its children, depth first, so the visitor sees the whole tree below
    // the one it is given, that one included.
    void walk (juce::AccessibilityHandler& handler, const std::function<void (juce::AccessibilityHandler&)>& visit)
    {
        visit (handler);

        for (auto* child : handler.getChildren())
            walk (*child, visit);
    }

    /** Every control a person could reach in the tree: a role, and a name to read. */
    juce::Array<juce::Component*> checkControlsInTree (MainContentComponent& wizard)
    {
        juce::Array<juce::Component*> controls;
        auto* root = wizard.getAccessibilityHandler();

        // Reported as a failure with an empty list, so a caller's comparison fails as well instead
        // of passing on nothing.
        if (root == nullptr)
        {
            ADD_FAILURE() << "the window has no accessibility handler";
            return controls;
        }

        walk (*root, [&] (juce::AccessibilityHandler& handler)
        {
            auto& component = handler.getComponent();

            // Leaves out layout containers and labels: what remains are visible elements that want
            // the keyboard. EXPECT is used for those, so one bad control does not hide the others.
            if (handler.isIgnored() || ! component.isVisible() || ! component.getWantsKeyboardFocus())
                return;

            controls.add (&component);
            EXPECT_NE (handler.getRole(), juce::AccessibilityRole::unspecified) << component.getTitle();
            EXPECT_TRUE (handler.getTitle().isNotEmpty()) << "a control without a name, role " << (int) handler.getRole();
        });

        return controls;
    }
}

TEST (ScreenReader, EveryControlOfBothPagesHasARoleAndAName)
{
    KeyboardWizard w;
    auto& page = *w.wizard->licenseScreen;

    // The licence page alone: the main page under it is not in the tree.
    auto licenceControls = checkControlsInTree (*w.wizard);
    // Exactly three, so together with the loop below these are the page's controls and no others.
    EXPECT_EQ (licenceControls.size(), 3);

    for (auto* control : { (juce::Component*) &page.licenseEditor, (juce::Component*) &page.cancelButton,
                           (juce::Component*) &page.agreeButton })
        EXPECT_TRUE (licenceControls.contains (control));
    EXPECT_EQ (page.agreeButton.getAccessibilityHandler()->getTitle(), "I Agree");
    // Text to be read, not a field to type in; its content is reached through the text interface.
    EXPECT_EQ (page.licenseEditor.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
    auto* text = page.licenseEditor.getAccessibilityHandler()->getTextInterface();
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getAllText(), "Licence of Brivance");

    w.agree();

    auto mainControls = checkControlsInTree (*w.wizard);

    // Checked in one direction: what Tab reaches must be in the tree, but the tree may hold more,
    // such as a disabled button.
    for (auto* control : w.wizard->getFocusOrder())
        EXPECT_TRUE (mainControls.contains (control)) << control->getTitle();

    EXPECT_EQ (w.wizard->installButton.getAccessibilityHandler()->getTitle(), "Install Now!");
    EXPECT_EQ (w.wizard->cancelButton.getAccessibilityHandler()->getTitle(), "Cancel");
    EXPECT_EQ (w.wizard->uninstallButton.getAccessibilityHandler()->getTitle(), "Uninstall");

    // A row's controls carry its format as the row shows it.
    auto& vst3 = w.row ("VST3_64");
    auto* toggle = vst3.enableToggle.getAccessibilityHandler();
    EXPECT_EQ (toggle->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (toggle->getTitle(), "VST3 64bit");
    EXPECT_EQ (vst3.folderChooser.getAccessibilityHandler()->getTitle(), "VST3 64bit folder");
    // Child 0 of the chooser is the box and child 1 the browse button. The box carries the
    // folder's label as its description, and its value is the chosen path.
    auto* box = vst3.folderChooser.getChildComponent (0)->getAccessibilityHandler();
    EXPECT_EQ (box->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (box->getDescription(), "VST3 64bit folder");
    EXPECT_EQ (box->getValueInterface()->getCurrentValueAsString(), vst3.getChosenFolder().getFullPathName());
    auto* browse = vst3.folderChooser.getChildComponent (1)->getAccessibilityHandler();
    EXPECT_EQ (browse->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (browse->getTitle(), "Choose the VST3 64bit folder");

    auto* note = w.row ("ContentLibrary").hideSettings.getAccessibilityHandler();
    EXPECT_EQ (note->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (note->getTitle(), "Brivance Content Library folder");
    // Without a press action a screen reader could read the note but not open it.
    EXPECT_TRUE (note->getActions().contains (juce::AccessibilityActionType::press));
}

TEST (ScreenReader, TheClapRowIsNamedLikeTheOtherRows)
{
    // The usual payload has no CLAP row, and row() would report a failure.
    KeyboardWizard w (TestPrefix::Arch::win64, withClapToo());
    w.agree();

    auto& clap = w.row ("CLAP_64");
    auto mainControls = checkControlsInTree (*w.wizard);
    EXPECT_TRUE (mainControls.contains (&clap.enableToggle));
    EXPECT_EQ (clap.enableToggle.getAccessibilityHandler()->getTitle(), "CLAP 64bit");
    EXPECT_EQ (clap.folderChooser.getAccessibilityHandler()->getTitle(), "CLAP 64bit folder");
    EXPECT_EQ (clap.folderChooser.getChildComponent (0)->getAccessibilityHandler()->getDescription(), "CLAP 64bit folder");
    EXPECT_EQ (clap.folderChooser.getChildComponent (1)->getAccessibilityHandler()->getTitle(), "Choose the CLAP 64bit folder");
}

namespace
{
    /** Where a component stands in its row, as child indices: the same in two wizards of one payload. */
    juce::String placeInRow (const juce::Component& row, const juce::Component& component)
    {
        juce::String place;

        // Climbs from the component to the row and puts each child index in front: child 0 of the
        // row's child 1 gives "1/0/". The row itself gives an empty text.
        for (auto* c = &component; c != &row && c->getParentComponent() != nullptr; c = c->getParentComponent())
            place = juce::String (c->getParentComponent()->getIndexOfChildComponent (c)) + "/" + place;

        return place;
    }

    /** What a screen reader finds of each row in the window's tree: every element inside it, by its place,
        with its role; and, for each of the row's components, whether it may be in the tree at all. */
    std::map<juce::String, juce::StringArray> readRows (MainContentComponent& wizard)
    {
        std::map<juce::String, juce::StringArray> rows;

        if (auto* root = wizard.getAccessibilityHandler())
            walk (*root, [&] (juce::AccessibilityHandler& handler)
            {
                // isParentOf leaves out the row itself and takes in elements at any depth, so an
                // element is filed under the row that contains it.
                for (auto* row : wizard.installers)
                    if (row->isParentOf (&handler.getComponent()))
                        rows[row->getLocationKeySuffix()].add ("in the tree: " + placeInRow (*row, handler.getComponent())
                                                               + " role " + juce::String ((int) handler.getRole())
                                                               + (handler.isIgnored() ? " (ignored)" : ""));
            });

        for (auto* row : wizard.installers)
        {
            // A std::function, since the lambda has to call itself by name to go down the levels.
            // This pass looks at the components, so it also lists those that have no handler and
            // that the walk above cannot meet.
            std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
            {
                for (auto* child : parent.getChildren())
                {
                    rows[row->getLocationKeySuffix()].add (placeInRow (*row, *child)
                                                           + (child->isAccessible() ? " accessible" : " hidden"));
                    visit (*child);
                }
            };

            visit (*row);
            // Sorted so that a different order of the tree does not count as a difference. The
            // access also creates an entry for a row without lines, so the map has one entry per
            // row.
            rows[row->getLocationKeySuffix()].sort (false);
        }

        return rows;
    }
}

// The rows are locked while the start-up scan runs; unlocked, they must read as rows that never were.
TEST (ScreenReader, ARowReadsAfterTheStartUpScanAsARowThatWasNeverLocked)
{
    KeyboardWizard scanned;
    auto& vst3 = scanned.row ("VST3_64");
    auto* folderBox = dynamic_cast<juce::ComboBox*> (vst3.folderChooser.getChildComponent (0));
    ASSERT_NE (folderBox, nullptr);
    ASSERT_EQ (folderBox->getNumChildComponents(), 1);
    auto* innerLabel = dynamic_cast<juce::Label*> (folderBox->getChildComponent (0));
    ASSERT_NE (innerLabel, nullptr);
    // The state before the scan, which the scan has to leave as it is. An unlock that simply made
    // everything in the row accessible would bring the label into the tree as a second element
    // beside its box.
    ASSERT_FALSE (innerLabel->isAccessible()) << "JUCE keeps the label of a box that cannot be edited out of the tree";

    scanned.agree();

    EXPECT_FALSE (innerLabel->isAccessible());
    EXPECT_EQ (innerLabel->getAccessibilityHandler(), nullptr);
    ASSERT_NE (folderBox->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (folderBox->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
               vst3.getChosenFolder().getFullPathName()) << "the box itself reads the path";

    // The same rows, shown and set up without ever being locked.
    KeyboardWizard neverLocked;
    // Reaches the main page without "I Agree": the licence page is hidden by hand, the screen
    // reader's tree is brought up to date, and each row is initialised directly. Pressing the
    // button would start the scan that locks the rows.
    neverLocked.wizard->licenseScreen->setVisible (false);
    neverLocked.wizard->updateScreenReaderPage();

    for (auto* row : neverLocked.wizard->installers)
        row->initialise();

    runMessageLoopFor (50);

    // The comparison means something only if these rows really are unlocked.
    for (auto* row : neverLocked.wizard->installers)
        ASSERT_FALSE (row->isLocked());

    auto expected = readRows (*neverLocked.wizard);
    auto found = readRows (*scanned.wizard);
    // Keeps the loop below from passing over an empty map.
    ASSERT_EQ (expected.size(), 6u);

    for (auto& [row, elements] : expected)
        EXPECT_EQ (found[row].joinIntoString ("\n"), elements.joinIntoString ("\n")) << row;
}

TEST (ScreenReader, TheStatusLineIsAnnouncedWhenItChanges)
{
    KeyboardWizard w;
    juce::StringArray announced;
    // The recorder is set for the class and refers to a local list, so it has to be taken out
    // again before the test returns.
    MainContentComponent::setAnnouncementRecorderForTests ([&] (const juce::String& text) { announced.add (text); });

    // Four calls and two announcements: the repeated text and the empty one are silent.
    w.wizard->showStatus ("Create File: C:\\Program Files\\VSTPlugins\\Vantrel\\Brivance.dll");
    w.wizard->showStatus ("Create File: C:\\Program Files\\VSTPlugins\\Vantrel\\Brivance.dll");
    w.wizard->showStatus ({});
    w.wizard->showStatus ("Remove: C:\\Program Files\\VSTPlugins\\Vantrel\\Brivance.dll");
    MainContentComponent::setAnnouncementRecorderForTests (nullptr);

    EXPECT_EQ (announced, juce::StringArray ({ "Create File: C:\\Program Files\\VSTPlugins\\Vantrel\\Brivance.dll",
                                               "Remove: C:\\Program Files\\VSTPlugins\\Vantrel\\Brivance.dll" }));

    // The box reads as the text it draws.
    w.wizard->progressComponent.setProgress (0.5f);
    // The value joins the progress and the last status shown, so 0.5 reads as "50%" before the
    // "Remove:" text set above.
    auto* status = w.wizard->progressComponent.getAccessibilityHandler();
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (status->getTitle(), "Progress");
    EXPECT_EQ (status->getValueInterface()->getCurrentValueAsString(),
               "50% Remove: C:\\Program Files\\VSTPlugins\\Vantrel\\Brivance.dll");
    w.wizard->progressComponent.setProgress (1.0f);
}
