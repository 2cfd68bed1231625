/*
 * Finds the plug-in binaries a run would touch and holds the run back while other programs have
 * them open. The question repeats until nothing is reported as holding them, the user ignores or
 * cancels, or a quit arrives.
 */
#include "app/QuitRequests.h"
#include "fileops/ProgramsHoldingFiles.h"
#include "locations/FormatVariants.h"

juce::Array<juce::File> MainContentComponent::findPluginBinariesOfRun()
{
    // Rows can lead to the same binary, so duplicates are dropped and the count given to the log
    // stays true.
    juce::Array<juce::File> binaries;

    // Hosts hold plug-ins, not the library's content files.
    for (auto* installer : installers)
        if (isEligible (*installer) && installer->isSwitchedOn() && dynamic_cast<LibraryInstaller*> (installer) == nullptr
            && installer->getChosenFolder().getFullPathName().isNotEmpty())
            for (auto& binary : fileops::findPluginBinaries (installer->getTargetFile()))
                binaries.addIfNotAlreadyThere (binary);

    return binaries;
}

bool MainContentComponent::askToCloseProgramsHoldingPlugins (bool installing)
{
    auto binaries = findPluginBinariesOfRun();

    if (binaries.isEmpty())
        return true;

    for (;;)
    {
        // Asked afresh in each round, so Retry notices programs closed since the last box.
        auto answer = platform::findProgramsHoldingFiles (binaries);

        for (auto& line : fileops::describeAnswerForLog (answer, binaries.size()))
            showStatus (line);

        // Where Windows cannot say, the run goes on as it always did; a held file then gets its question.
        if (! answer.has_value() || answer->empty())
            return true;

        if (isQuitRequested())
            return false;

        auto choice = juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                             fileops::programsHoldingPluginsTitle,
                                                             fileops::describeProgramsHoldingPlugins (*answer, installing),
                                                             "Retry", "Ignore", "Cancel", nullptr, nullptr);
        // The box returns 1 for Retry, 2 for Ignore and 0 for Cancel. Only Ignore lets the run go
        // on, and not if a quit came while the box was open.
        if (choice != 1)
            return choice == 2 && ! isQuitRequested();
    }
}
