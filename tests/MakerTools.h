#pragma once

// Running the maker's build tools (plugstall_pack, plugstall_check) as processes, as the build runs them.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace makertest
{
    struct ToolResult
    {
        juce::String output;   // standard output only: a Debug build of JUCE talks on standard error
        juce::uint32 exitCode = 255;
    };

    /** The end of the check's warning for a plug-in binary that is no PE file, as the stand-ins of the
        sample product and of the test fixtures are. */
    inline const juce::String standInWarning (": is no Windows binary (it has no PE header), so no host loads it; only a "
                                              "stand-in made for tests should look like this");

    /** The lines of the check's findings or output without its warnings about stand-in binaries, and without
        the summary line when those warnings were all it had to say. */
    inline juce::StringArray withoutStandInWarnings (const juce::StringArray& lines)
    {
        juce::StringArray kept;
        int standIns = 0;

        for (auto& line : lines)
        {
            if (line.startsWith ("warning: ") && line.endsWith (standInWarning))
                ++standIns;
            else
                kept.add (line);
        }

        if (kept.size() == 1 && standIns > 0
            && kept[0].endsWith (": 0 errors, " + juce::String (standIns) + (standIns == 1 ? " warning" : " warnings")
                                 + "; the build goes on"))
            kept.clear();

        return kept;
    }

    inline juce::String withoutStandInWarnings (const juce::String& output)
    {
        auto lines = juce::StringArray::fromLines (output);
        lines.removeEmptyStrings (false);
        auto kept = withoutStandInWarnings (lines);
        return kept.isEmpty() ? juce::String() : kept.joinIntoString ("\n") + "\n";
    }

    /** Runs the command, with "NAME=value" settings added to its environment. */
    inline ToolResult runTool (juce::StringArray command, const juce::StringArray& environment = {})
    {
        if (! environment.isEmpty())
        {
            auto withEnvironment = juce::StringArray ("/usr/bin/env");
            withEnvironment.addArray (environment);
            withEnvironment.addArray (command);
            command = withEnvironment;
        }

        ToolResult result;
        juce::ChildProcess child;

        if (! child.start (command, juce::ChildProcess::wantStdOut))
        {
            ADD_FAILURE() << "cannot start " << command.joinIntoString (" ");
            return result;
        }

        result.output = child.readAllProcessOutput();

        if (! child.waitForProcessToFinish (120000))
        {
            ADD_FAILURE() << "still running: " << command.joinIntoString (" ");
            child.kill();
            return result;
        }

        result.exitCode = child.getExitCode();
        return result;
    }

    /** Packs the folder into the ZIP as the build does; empty when that failed. */
    inline juce::MemoryBlock pack (const juce::File& folder, const juce::File& zip, const juce::StringArray& environment = {})
    {
        auto result = runTool ({ PLUGSTALL_PACK, "pack", folder.getFullPathName(), zip.getFullPathName() }, environment);
        juce::MemoryBlock bytes;

        if (result.exitCode != 0 || ! zip.loadFileAsData (bytes))
            ADD_FAILURE() << "packing " << folder.getFullPathName() << " failed: " << result.output;

        return bytes;
    }

    /** The sample product folder, as the build makes it, with further lists of changes applied. */
    inline void makeSampleProduct (const juce::File& folder, const juce::StringArray& changes = {})
    {
        juce::StringArray command { PLUGSTALL_PACK, "make-sample", PLUGSTALL_SAMPLE_DIR, folder.getFullPathName(), "1" };
        command.addArray (changes);
        auto result = runTool (command);
        ASSERT_EQ (result.exitCode, 0u) << result.output;
    }

    /** The list that turns the sample into the product as a JUCE 7 CMake build makes it: both VST3
        plug-ins as bundle folders, and a CLAP plug-in. */
    inline juce::String modernProductChanges()
    {
        return juce::File (PLUGSTALL_SOURCE_DIR).getChildFile ("tests/fixtures/modern-product.txt").getFullPathName();
    }
}
