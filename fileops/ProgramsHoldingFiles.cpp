/*
 * Finds the binaries that a host loads from a plug-in target, and puts into words which programs
 * hold them: for a message box, for log lines and for the text of a question. For a question the
 * way leads from its message to the path on its second line, from there to the binaries at that
 * path and on to their holders, whose names are added at the end. A step that finds nothing leaves
 * the message as it was. No state is kept between calls.
 */
#include "fileops/ProgramsHoldingFiles.h"

namespace fileops
{
namespace
{
    // Looks exactly two levels down, at folders directly in Contents and at files directly in
    // those. With the flag set, Contents/x86_64-win is searched while Contents/Resources is passed
    // over.
    void addBinariesBelow (juce::Array<juce::File>& binaries, const juce::File& bundle, bool architectureFolderEndsInWin,
                           const juce::String& pattern)
    {
        auto contents = bundle.getChildFile ("Contents");

        if (platform::isLink (contents))
            return;

        for (auto& folder : contents.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            if (platform::isLink (folder) || (architectureFolderEndsInWin && ! folder.getFileName().endsWithIgnoreCase ("-win")))
                continue;

            for (auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::no))
                if (! platform::isLink (file))
                    binaries.add (file);
        }
    }
}

juce::Array<juce::File> findPluginBinaries (const juce::File& target)
{
    juce::Array<juce::File> binaries;

    // The empty path is what getSubjectOfQuestion returns for a message that names no file.
    if (target.getFullPathName().isEmpty() || platform::isLink (target))
        return binaries;

    // A file counts whatever its extension; only folders are chosen by name. Foo.dll is its own
    // binary, a folder Foo.vst3 is searched, and a folder with another ending gives an empty
    // result.
    if (target.existsAsFile())
        binaries.add (target);
    else if (target.isDirectory() && target.getFileName().endsWithIgnoreCase (".vst3"))
        addBinariesBelow (binaries, target, true, "*.vst3");
    else if (target.isDirectory() && target.getFileName().endsWithIgnoreCase (".aaxplugin"))
        addBinariesBelow (binaries, target, false, "*.aaxplugin");

    return binaries;
}

juce::String describeProgram (const platform::RunningProgram& program)
{
    return program.name + " (process " + juce::String (program.processId) + ")";
}

const char* const programsHoldingPluginsTitle = "Please close the programs that use the plug-in";

juce::String describeProgramsHoldingPlugins (const std::vector<platform::ProgramHoldingFiles>& holders, bool installing)
{
    juce::String text;
    text << (installing ? "These programs have plug-in files open that the installation will replace:\n"
                        : "These programs have plug-in files open that the uninstallation will remove:\n");

    // A box taller than the screen loses its last lines, the buttons' explanation with them: a host holds every
    // binary of the product at once, and several hosts may run. The Setup Log names every program and file.
    constexpr int maxPrograms = 4, maxFilesPerProgram = 2;

    for (size_t i = 0; i < holders.size() && i < (size_t) maxPrograms; ++i)
    {
        auto& holder = holders[i];
        text << "\n" << describeProgram (holder.program) << "\n";

        for (int f = 0; f < holder.files.size() && f < maxFilesPerProgram; ++f)
            text << "    " << holder.files.getReference (f).getFullPathName() << "\n";

        // Five files with two shown leave 3, so "and 3 more plug-in files" follows; for one or two
        // files the difference is not above zero and the line is left out.
        if (auto more = holder.files.size() - maxFilesPerProgram; more > 0)
            text << "    and " << more << (more == 1 ? " more plug-in file\n" : " more plug-in files\n");
    }

    // The cast comes before the subtraction because size_t cannot go below zero: one holder must
    // give -3 here, not a huge number.
    if (auto more = (int) holders.size() - maxPrograms; more > 0)
        text << "\nand " << more << (more == 1 ? " more program" : " more programs") << " (the Setup Log names each one)\n";

    text << "\nPlease close them (or remove the plug-in from their projects), then choose Retry. Ignore goes on "
         << "all the same; Cancel ends the " << (installing ? "installation" : "uninstallation")
         << " and leaves every file as it is.";
    return text;
}

juce::StringArray describeAnswerForLog (const HoldingPrograms& answer, int numFilesAsked)
{
    if (! answer.has_value())
        return { "Programs using the plug-in files: Windows gave no answer" };

    if (answer->empty())
        return { "Programs using the plug-in files: none (" + juce::String (numFilesAsked) + " files asked about)" };

    juce::StringArray lines;

    for (auto& holder : *answer)
    {
        juce::StringArray paths;

        for (auto& file : holder.files)
            paths.add (file.getFullPathName());

        lines.add ("Programs using the plug-in files: " + describeProgram (holder.program) + " holds "
                   + paths.joinIntoString (", "));
    }

    return lines;
}

juce::File getSubjectOfQuestion (const juce::String& message)
{
    auto lines = juce::StringArray::fromLines (message);

    // A message such as "Could not remove/replace the file:" followed by a line with
    // C:\Plug-ins\Foo.dll passes. Ordinary prose on the second line does not, and never reaches
    // juce::File, which expects a full path.
    if (lines.size() < 2 || ! juce::File::isAbsolutePath (lines[1]))
        return {};

    return juce::File (lines[1]);
}

juce::String addProgramsHoldingSubject (const juce::String& message)
{
    auto binaries = findPluginBinaries (getSubjectOfQuestion (message));

    if (binaries.isEmpty())
        return message;

    auto holders = platform::findProgramsHoldingFiles (binaries);

    // No answer and no holders come to the same here, unlike in describeAnswerForLog.
    if (! holders.has_value() || holders->empty())
        return message;

    // The addition goes at the end, so the path stays on the second line and getSubjectOfQuestion
    // still finds it in the longer text.
    juce::String text (message);
    text << "\n\nIn use by:";

    for (auto& holder : *holders)
        text << "\n" << describeProgram (holder.program);

    return text;
}
} // namespace fileops
