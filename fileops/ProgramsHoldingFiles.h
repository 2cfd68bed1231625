#pragma once

#include "platform/Platform.h"

#include <optional>
#include <vector>

/**
    Which running programs hold the plug-in files a run will replace or remove, and how that is put to the
    user: a DAW with the plug-in loaded keeps its binary open, and Windows then refuses to replace or delete it.
*/
namespace fileops
{
    /** What Windows answered: the programs holding the files, or nothing when it could not say. */
    using HoldingPrograms = std::optional<std::vector<platform::ProgramHoldingFiles>>;

    /** The binaries at a target that hosts load and keep open: a single plug-in file itself; in a VST3
        bundle those in Contents/<architecture>-win; in an AAX package those in Contents/<architecture>.
        Links are left out: removing a link never touches what it leads to. */
    juce::Array<juce::File> findPluginBinaries (const juce::File& target);

    /** The program as Windows names it: "REAPER (process 4312)". */
    juce::String describeProgram (const platform::RunningProgram& program);

    /** The title of the box that asks to close the programs before a run. */
    extern const char* const programsHoldingPluginsTitle;

    /** The message of that box: each program with the files it holds, and what the three buttons do; so that
        the box fits a small screen, the first four programs with their first two files each. */
    juce::String describeProgramsHoldingPlugins (const std::vector<platform::ProgramHoldingFiles>& holders, bool installing);

    /** The Setup Log's lines for what Windows answered about these files. */
    juce::StringArray describeAnswerForLog (const HoldingPrograms& answer, int numFilesAsked);

    /** The file or folder that a question after a failure is about: every such question names its full
        path on the line after its first line break. Empty when that line is no full path. */
    juce::File getSubjectOfQuestion (const juce::String& message);

    /** The question's message with the programs that hold its file (or, for a plug-in bundle, the binaries
        in it) added after its text, when Windows can say; else the message as it is. */
    juce::String addProgramsHoldingSubject (const juce::String& message);
}
