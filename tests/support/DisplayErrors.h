#pragma once

#include <juce_core/juce_core.h>

/**
    The tests' stand-in for JUCE's own handler of the display's errors, which JUCE installs only in an
    application of its own (support/TestMain.cpp): like JUCE's in a Debug build it prints each error as an
    "ERROR: X returned ..." line, and it fails the current test on a BadAtom, the kind the program keeps
    quiet. The program's own quieting stands in front of it, as in the application.
*/
namespace displayerrors
{
    /** While one lives, the errors that reach the stand-in are kept here, as "<error> for <request>" in
        JUCE's words ("BadWindow (invalid Window parameter) for X_SendEvent"), and fail nothing. */
    struct Recorder final
    {
        Recorder();
        ~Recorder();

        juce::StringArray seen;

        JUCE_DECLARE_NON_COPYABLE (Recorder)
    };
}
