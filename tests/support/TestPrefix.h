#pragma once

#include <juce_core/juce_core.h>

/**
    A fresh HOME and Wine prefix in a temporary folder, set in this process's environment for the
    lifetime of the object (and handed to child processes through environment()).
*/
class TestPrefix final
{
public:
    enum class Arch { win64, win32 };

    explicit TestPrefix (Arch arch = Arch::win64);
    ~TestPrefix();

    juce::File root;     // holds everything below; deleted at the end
    juce::File home;
    juce::File prefix;   // WINEPREFIX
    juce::File driveC;

    juce::File programFiles() const { return driveC.getChildFile ("Program Files"); }
    juce::File programFilesX86() const { return driveC.getChildFile ("Program Files (x86)"); }
    juce::File programData() const { return driveC.getChildFile ("ProgramData"); }
    juce::File userAppData() const;

    /** "HOME=..." and "WINEPREFIX=..." for a child process. */
    juce::StringArray environment() const;

private:
    juce::String oldHome, oldPrefix;
    bool hadPrefix = false;

    JUCE_DECLARE_NON_COPYABLE (TestPrefix)
};
