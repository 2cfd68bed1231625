// The progress box and the status line, on the real main component under the test display.
#include "WizardUnderTest.h"
#include "support/ModalBoxDriver.h"

#include <gtest/gtest.h>

namespace
{
    using Progress = MainContentComponent::ProgressComponent;

    const juce::Colour white (0xffffffff), grey (0xffd3d3d3), black (0xff000000);

    // Draws the box on its own at its own size, so pixel (0, 0) is its top left corner wherever it
    // sits in the window. Converting to ARGB lets the tests compare pixels exactly with the opaque
    // colours above.
    juce::Image snapshot (Progress& box)
    {
        return box.createComponentSnapshot (box.getLocalBounds(), false).convertedToFormat (juce::Image::ARGB);
    }

    /** Pixels clearly darker than the grey bar: the outline and the text. */
    int countDarkPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The bar's grey has a brightness of 211 / 255, about 0.83, so the limit of 0.5 leaves it
        // out together with the white background. The right and bottom edges of the area are
        // exclusive.
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                    ++count;

        return count;
    }

    /** Set by a message posted before the call: tells whether the call ran the message loop. */
    struct LoopProbe
    {
        LoopProbe()
        {
            // The message waits in the queue until something dispatches it, so the probe must be
            // built before the call under test.
            juce::MessageManager::callAsync ([flag = ran] { *flag = true; });
        }

        bool hasRun() const { return *ran; }

        // Shared with the posted message: if the probe is gone by the time the message is
        // delivered, the flag it writes to still exists.
        std::shared_ptr<bool> ran = std::make_shared<bool> (false);
    };

    /** Counts the repaint requests a component receives while it is installed. */
    struct RepaintCounter final : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        // Returning false tells JUCE that the request has been dealt with here, so it goes no
        // further than the count.
        bool invalidateAll() override { ++count; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
        void releaseResources() override {}

        int count = 0;
    };
}

TEST (ProgressDisplay, StartsHiddenAndIdleInFrontOfEverythingInTheMiddleOfTheWindow)
{
    WizardUnderTest wizard;
    auto& box = wizard->progressComponent;

    EXPECT_FALSE (box.isVisible());
    EXPECT_EQ (box.progress, 1.0f);
    EXPECT_EQ (box.statusText, "");
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (200, 250, 400, 100));
    // JUCE paints children in order, so the last child is the one in front.
    EXPECT_EQ (wizard->getChildComponent (wizard->getNumChildComponents() - 1), &box);
}

namespace
{
    struct FractionCase
    {
        const char* name;
        // Stays below 1.0, since that value hides the box instead of drawing a bar.
        float fraction;
        const char* text;
        int greyBefore;  // columns 1 .. greyBefore - 1 of the inside are wholly grey
        int whiteFrom;   // columns whiteFrom .. 398 are white
    };

    class ProgressFraction : public testing::TestWithParam<FractionCase>
    {
    };
}

TEST_P (ProgressFraction, ShowsTheBoxWithItsBarAndWholePercentageAndRunsTheLoop)
{
    WizardUnderTest wizard;
    auto& box = wizard->progressComponent;
    auto& c = GetParam();

    LoopProbe probe;
    box.setProgress (c.fraction);

    EXPECT_TRUE (probe.hasRun()) << "the message loop runs inside setProgress";
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getDisplayText(), juce::String (c.text));

    auto image = snapshot (box);
    ASSERT_EQ (image.getWidth(), 400);
    ASSERT_EQ (image.getHeight(), 100);

    // Above the text, inside the outline: the bar, then white.
    for (auto y : { 3, 96 })
    {
        // ASSERT rather than EXPECT: a bar of the wrong width stops at its first wrong pixel
        // instead of reporting hundreds.
        for (int x = 1; x < c.greyBefore; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), grey) << "x " << x << " y " << y;

        for (int x = c.whiteFrom; x < 399; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), white) << "x " << x << " y " << y;
    }

    // The side edges are checked at all 100 rows, the top and bottom edges at every fourth column
    // from 0 to 396.
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (image.getPixelAt (0, i), black);
        EXPECT_EQ (image.getPixelAt (399, i), black);
        EXPECT_EQ (image.getPixelAt (i * 4, 0), black);
        EXPECT_EQ (image.getPixelAt (i * 4, 99), black);
    }

    // The area stays 10 pixels away from the edges, so the black outline can't be counted as text.
    EXPECT_GT (countDarkPixels (image, { 10, 10, 380, 80 }), 20) << "the percentage is drawn";
}

// The inside is 398 columns wide and starts at column 1. A third of it is 132.67 columns, ending
// at 133.67: columns 1 to 132 are wholly grey, 133 is partly covered and left unchecked, and white
// starts at 134. A half is 199 columns, so grey ends at 199 and white starts at 200 with no mixed
// column. For zero the grey loop has nothing to check.
INSTANTIATE_TEST_SUITE_P (ProgressDisplay, ProgressFraction,
                          testing::Values (FractionCase { "zero", 0.0f, "0%\n\n", 1, 1 },
                                           FractionCase { "one_third", 1.0f / 3.0f, "33%\n\n", 133, 134 },
                                           FractionCase { "half", 0.5f, "50%\n\n", 200, 200 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ProgressDisplay, OneHidesTheBoxAndTheStatusLineOutlivesHiding)
{
    WizardUnderTest wizard;
    auto& box = wizard->progressComponent;

    box.setProgress (0.5f);
    wizard->showStatus ("Copying Brivance.vst3");
    EXPECT_EQ (box.getDisplayText(), "50%\n\nCopying Brivance.vst3");

    LoopProbe probe;
    box.setProgress (1.0f);
    EXPECT_TRUE (probe.hasRun());
    EXPECT_FALSE (box.isVisible());

    box.setProgress (0.0f);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getDisplayText(), "0%\n\nCopying Brivance.vst3");
}

TEST (ProgressDisplay, TheStatusLineIsDrawnTwoLinesBelowThePercentage)
{
    WizardUnderTest wizard;
    auto& box = wizard->progressComponent;
    box.setProgress (0.5f);

    // Both pictures are taken at the same progress, so the status line is what makes them differ.
    auto withoutStatus = snapshot (box);
    wizard->showStatus ("Copying C:\\Program Files\\Common Files\\VST3\\Brivance.vst3");
    auto withStatus = snapshot (box);

    // Without a status the percentage sits above the middle; the status line adds ink below it.
    const juce::Rectangle<int> lowerHalf (10, 55, 380, 35);
    EXPECT_EQ (countDarkPixels (withoutStatus, lowerHalf), 0);
    EXPECT_GT (countDarkPixels (withStatus, lowerHalf), 20);
}

TEST (ProgressDisplay, ARepeatedStatusLineIsOnlyAppendedToTheLog)
{
    WizardUnderTest wizard;
    auto& box = wizard->progressComponent;
    box.setProgress (0.5f);
    ASSERT_TRUE (wizard->logEditor.isVisible()) << "the log text box counts as visible from construction on";

    // The box takes ownership of the counter, which is therefore not deleted here and must not be
    // read once it has been replaced.
    auto* repaints = new RepaintCounter();
    box.setCachedComponentImage (repaints); // itself a repaint
    // Later counts are compared with this one, so the repaint caused by the installation doesn't
    // matter.
    const auto before = repaints->count;

    {
        LoopProbe probe;
        wizard->showStatus ("Removing Brivance.dll");
        EXPECT_TRUE (probe.hasRun());
        EXPECT_EQ (repaints->count, before + 1);
    }

    {
        LoopProbe probe;
        wizard->showStatus ("Removing Brivance.dll");
        EXPECT_FALSE (probe.hasRun()) << "the same line runs no message loop";
        EXPECT_EQ (repaints->count, before + 1) << "the same line repaints nothing";
        // Delivers the message this probe left in the queue, so that it isn't still waiting when
        // the next block starts.
        runMessageLoopFor (20);
    }

    {
        LoopProbe probe;
        // An empty line differs from the one shown, so it counts as a change: it clears the status
        // and still adds a line to the log.
        wizard->showStatus ("");
        EXPECT_TRUE (probe.hasRun());
        EXPECT_EQ (repaints->count, before + 2);
        EXPECT_EQ (box.getDisplayText(), "50%\n\n");
    }

    // Deletes the counter and returns the box to normal painting; the counts were all read before
    // this.
    box.setCachedComponentImage (nullptr);

    // Three calls give three lines, the repeated one included; the last newline belongs to the
    // empty status.
    EXPECT_EQ (wizard->logEditor.getText(), "Removing Brivance.dll\nRemoving Brivance.dll\n\n");
    EXPECT_EQ (wizard->logEditor.getCaretPosition(), wizard->logEditor.getTotalNumChars());
}
