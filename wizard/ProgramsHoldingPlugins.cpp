#include "app/QuitRequests.h"
#include "fileops/ProgramsHoldingFiles.h"
#include "fileops/UnchangedFiles.h"
#include "locations/FormatVariants.h"

namespace
{
    /** The payload's entry that the installation writes at a binary's place, or -1. */
    int findEntryOfBinary (juce::ZipFile& archive, MainContentComponent::PluginLocationInstaller& installer,
                           const juce::File& binary)
    {
        auto target = installer.getTargetFile();

        if (! installer.isPackage())
            return binary == target ? archive.getIndexOfFileName (installer.getArchivePath()) : -1;

        if (! binary.isAChildOf (target))
            return -1;

        auto index = archive.getIndexOfFileName (installer.getArchivePath()
                                                 + binary.getRelativePathFrom (target).replaceCharacter ('\\', '/'));
        auto* entry = index >= 0 ? archive.getEntry (index) : nullptr;
        auto place = entry != nullptr ? fileops::findPlainPlaceOfEntry (*entry, installer.getArchivePath(), target) : std::nullopt;

        return place.has_value() && *place == binary ? index : -1;
    }
}

juce::Array<juce::File> MainContentComponent::findPluginBinariesOfRun (bool installing)
{
    juce::Array<juce::File> binaries;
    earlierComparisons.clear();

    // Hosts hold plug-ins, not the library's content files. An installation leaves a binary that already is
    // the payload's as it is, so a host may go on holding it. A single plug-in file's entry is checked in
    // the same pass, as its row would check it; the row then reads neither again.
    for (auto* installer : installers)
        if (isEligible (*installer) && installer->isSwitchedOn() && dynamic_cast<LibraryInstaller*> (installer) == nullptr
            && installer->getChosenFolder().getFullPathName().isNotEmpty())
            for (auto& binary : fileops::findPluginBinaries (installer->getTargetFile()))
            {
                auto index = installing && archive != nullptr ? findEntryOfBinary (*archive, *installer, binary) : -1;
                fileops::EntryComparison comparison;

                if (index >= 0 && ! installer->isPackage())
                {
                    auto checksum = (size_t) index < archiveChecksums.size() ? archiveChecksums[(size_t) index] : std::nullopt;
                    comparison = fileops::checkEntryAndCompare (binary, *archive, index, checksum, nullptr,
                                                                [] { return ! isQuitRequested(); });
                }
                else if (index >= 0)
                {
                    comparison.equal = fileops::fileEqualsEntry (binary, *archive, index);
                }

                if (index >= 0 && ! isQuitRequested())
                    earlierComparisons.remember (binary, index, comparison);

                if (! comparison.equal)
                    binaries.addIfNotAlreadyThere (binary);
            }

    return binaries;
}

bool MainContentComponent::askToCloseProgramsHoldingPlugins (bool installing)
{
    auto binaries = findPluginBinariesOfRun (installing);

    if (binaries.isEmpty())
        return true;

    for (;;)
    {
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
        if (choice != 1)
            return choice == 2 && ! isQuitRequested();
    }
}
