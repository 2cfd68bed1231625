// The licence page over the main page: its layout, its read-only text and its two buttons.
#include "WizardUnderTest.h"
#include "support/ModalBoxDriver.h"
#include "support/ProcessRunner.h"
#include "wizard/LicenseScreen.h"

#include <gtest/gtest.h>

namespace
{
    using Rect = juce::Rectangle<int>;
}

// The window is put on the desktop first, then the layout, the texts, the hit testing and the
// background are read from the same page. Bounds of the editor and buttons are relative to the
// page, while points given to the wizard are relative to the main page, 100 pixels higher.
TEST (LicensePage, CoversTheWindowBelowTheHeaderWithTheTextAndTwoButtons)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    auto& page = *wizard->licenseScreen;

    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (page.getBounds(), Rect (0, 100, 800, 500));
    // The editor keeps a margin of 10 and leaves the bottom 100 for the buttons: 500 - 10 - 100 =
    // 390. Each button is 800 / 2 - 15 = 385 wide, so the left one ends at 395 and the right one
    // starts at 405.
    EXPECT_EQ (page.licenseEditor.getBounds(), Rect (10, 10, 780, 390));
    EXPECT_EQ (page.cancelButton.getBounds(), Rect (10, 410, 385, 80));
    EXPECT_EQ (page.agreeButton.getBounds(), Rect (405, 410, 385, 80));

    EXPECT_EQ (page.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (page.agreeButton.getButtonText(), "I Agree");
    EXPECT_EQ (page.licenseEditor.getText(), "Licence of Brivance");
    EXPECT_TRUE (page.licenseEditor.isMultiLine());
    EXPECT_TRUE (page.licenseEditor.isReadOnly());

    // What a click reaches: the page's own buttons lie exactly over the main page's; the header is free.
    EXPECT_EQ (wizard->getComponentAt (200, 550), &page.cancelButton);
    // The point (600, 550) is (600, 450) inside the page, within the right button's 405 to 790 by
    // 410 to 490.
    EXPECT_EQ (wizard->getComponentAt (600, 550), &page.agreeButton);
    EXPECT_EQ (wizard->getComponentAt (200, 150), &page.licenseEditor);
    EXPECT_EQ (wizard->getComponentAt (400, 50), &*wizard);
    // Adding the page's origin (0, 100) turns its coordinates into the main page's, so y 410
    // becomes 510.
    EXPECT_EQ (wizard->cancelButton.getBounds(), page.cancelButton.getBounds() + juce::Point<int> (0, 100));
    EXPECT_EQ (wizard->installButton.getBounds(), page.agreeButton.getBounds() + juce::Point<int> (0, 100));

    // Its background is the main page's.
    auto image = page.createComponentSnapshot ({ 0, 400, 10, 10 }, false);
    // The strip covers y 400 to 409 of the page, the gap between the editor's end and the buttons'
    // top, so the pixel can only be background.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff001f36));
}

namespace
{
    // One page size with the editor bounds expected for it; the buttons' bounds are worked out
    // from w and h in the test.
    struct PageSize
    {
        int w, h;
        Rect editor;
    };

    class LicensePageSize : public testing::TestWithParam<PageSize>
    {
    };
}

// Setting the size lays the page out at once, so no window or message loop is needed before the
// bounds are read.
TEST_P (LicensePageSize, TheTextBoxNeverGetsANegativeSize)
{
    WizardUnderTest wizard;
    auto& page = *wizard->licenseScreen;
    auto& c = GetParam();

    page.setSize (c.w, c.h);

    EXPECT_EQ (page.licenseEditor.getBounds(), c.editor);
    // Only the width is held at zero. A height of 20 puts the buttons at y -70, still 80 high; a
    // width of 15 gives 15 / 2 - 15 = -8, held at 0, with the right button at x 12.
    EXPECT_EQ (page.cancelButton.getBounds(), Rect (10, c.h - 90, juce::jmax (0, c.w / 2 - 15), 80));
    EXPECT_EQ (page.agreeButton.getBounds(), Rect (c.w / 2 + 5, c.h - 90, juce::jmax (0, c.w / 2 - 15), 80));
}

// The editor's height is h - 110 and its width w - 20, neither below zero. Heights 111 and 110
// stand on both sides of that limit, 89 is the first to move the buttons above the page's top, and
// width 15 would give -5.
INSTANTIATE_TEST_SUITE_P (LicensePage, LicensePageSize,
                          testing::Values (PageSize { 800, 500, { 10, 10, 780, 390 } },
                                           PageSize { 800, 111, { 10, 10, 780, 1 } },
                                           PageSize { 800, 110, { 10, 10, 780, 0 } },
                                           PageSize { 800, 100, { 10, 10, 780, 0 } },
                                           PageSize { 800, 89, { 10, 10, 780, 0 } },
                                           PageSize { 800, 20, { 10, 10, 780, 0 } },
                                           PageSize { 800, 0, { 10, 10, 780, 0 } },
                                           PageSize { 15, 300, { 10, 10, 0, 190 } }));

TEST (LicensePage, TheAgreementTextCannotBeEdited)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    auto& editor = wizard->licenseScreen->licenseEditor;

    // Typed characters, deletions, cut and paste from the keyboard; text input methods are turned away.
    juce::SystemClipboard::copyTextToClipboard ("pasted");
    // With the caret at the end, a backspace would have a character to remove; at the start it
    // would prove nothing.
    editor.moveCaretToEnd();

    for (auto key : { juce::KeyPress ('x', 0, 'x'), juce::KeyPress (juce::KeyPress::backspaceKey),
                      juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::tabKey),
                      juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0) })
        editor.keyPressed (key);

    // With everything selected, a delete, a typed character or a cut that got through would wipe
    // the whole text.
    editor.selectAll();

    for (auto key : { juce::KeyPress (juce::KeyPress::deleteKey), juce::KeyPress ('x', 0, 'x'),
                      juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0) })
        editor.keyPressed (key);

    // These calls go past the key handling, so the editor has to refuse the change itself.
    editor.paste();
    editor.cut();

    EXPECT_FALSE (editor.isTextInputActive());
    EXPECT_EQ (editor.getText(), "Licence of Brivance");
}

TEST (LicensePage, IAgreeHidesThePageAtOnceLeavingAFadingImageForASecond)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    ModalBoxDriver boxes;
    auto& page = *wizard->licenseScreen;

    // Checked in the click itself: on a loaded machine the loop may not come round again before the second is up.
    bool hiddenWhenClicked = false, fadingWhenClicked = false, scanStartedWhenClicked = true;
    // The flags start at the values the expectations reject, so a callback that never ran fails
    // the test.
    bool imageFound = false, imageInFront = false, imageTakesNoClicks = false;
    // JUCE calls onClick after the button's listeners, so the page has already reacted to the
    // click when this runs.
    page.agreeButton.onClick = [&]
    {
        hiddenWhenClicked = ! page.isVisible();
        fadingWhenClicked = wizard->animator.isAnimating (&page);
        scanStartedWhenClicked = wizard->uninstallButton.isVisible();

        // The fading image stands where the page was, in front of the main page, until the second is up.
        for (auto* child : wizard->getChildren())
        {
            // The image has no name to look up, so it is found as the visible child, other than
            // the page, with the page's bounds.
            if (child != &page && child->isVisible() && child->getBounds() == Rect (0, 100, 800, 500))
            {
                imageFound = true;
                // A higher child index is nearer the front.
                imageInFront = wizard->getIndexOfChildComponent (child)
                               > wizard->getIndexOfChildComponent (&wizard->installButton);
            }
        }

        imageTakesNoClicks = wizard->getComponentAt (200, 550) == &wizard->cancelButton;
    };

    // The click is delivered through the message loop, so nothing has happened yet when this
    // returns.
    page.agreeButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! page.isVisible(); }));
    EXPECT_TRUE (hiddenWhenClicked);
    EXPECT_TRUE (fadingWhenClicked);
    EXPECT_FALSE (scanStartedWhenClicked) << "the start-up scan waits for the posted command";
    EXPECT_TRUE (imageFound);
    EXPECT_TRUE (imageInFront);
    EXPECT_TRUE (imageTakesNoClicks) << "the image takes no clicks";

    // Without an argument the animator answers for every component; the limit of 5000 leaves room
    // beyond the one-second fade.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! wizard->animator.isAnimating(); }, 5000));
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (wizard->licenseScreen.get(), &page) << "the page is kept, hidden";

    // Command 1 reached the main component: its start-up scan ends by revealing "Uninstall".
    EXPECT_TRUE (runMessageLoopUntil ([&] { return wizard->uninstallButton.isVisible(); }));

    // The main page is now the one that takes the clicks; the page is not offered again.
    EXPECT_EQ (wizard->getComponentAt (200, 550), &wizard->cancelButton);
    EXPECT_EQ (wizard->getComponentAt (600, 550), &wizard->installButton);
    EXPECT_TRUE (wizard.quitRequests.empty());
}

TEST (LicensePage, CancelAsksToQuitWithoutAnExitCodeOrAQuestion)
{
    WizardUnderTest wizard;
    wizard.showOnDesktop();
    ModalBoxDriver boxes;

    wizard->licenseScreen->cancelButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! wizard.quitRequests.empty(); }));
    // The loop runs on for a while so that a second quit request or a late message box would be
    // caught below.
    runMessageLoopFor (100);

    ASSERT_EQ (wizard.quitRequests.size(), 1u);
    // An empty value means that no exit code was asked for; the process test below shows that the
    // installer then ends with 0.
    EXPECT_FALSE (wizard.quitRequests[0].has_value());
    EXPECT_TRUE (wizard->licenseScreen->isVisible());
    EXPECT_TRUE (boxes.getSeen().isEmpty());
}

TEST (LicensePageProcess, CancelEndsTheInstallerWithExitCodeZero)
{
    // The prefix is declared first, so it outlives the installer that was given it.
    TestPrefix prefix;
    InstallerProcess installer (juce::File (PLUGSTALL_FIXTURE_INSTALLERS).getChildFile ("complete"), prefix);

    auto window = installer.waitForMainWindow();
    ASSERT_TRUE (window.isNotEmpty()) << installer.getOutput();

    // The licence page's "Cancel": 385 x 80 at 10, 510 in the window.
    installer.click (window, 10 + 385 / 2, 510 + 80 / 2);
    // The exit code is read only once the process is known to have ended.
    ASSERT_TRUE (installer.waitForExit (10000)) << installer.getOutput();
    EXPECT_EQ (installer.exitCode, 0u) << installer.getOutput();
    EXPECT_FALSE (prefix.userAppData().getChildFile ("Vantrel").exists()) << "nothing was remembered";
}
