#include "wizard/WizardFlow.h"

#include "app/PlugstallApplication.h"
#include "locations/PluginLocationInstaller.h"
#include "platform/Platform.h"

juce::int64 toWholeMegabytes (juce::int64 bytes)
{
    return (bytes + 999999) / 1000000;
}

juce::String formatMegabytes (juce::int64 megabytes)
{
    if (megabytes >= 1000)
        return juce::String ((double) megabytes / 1000.0, 2) + " GB";

    return juce::String (megabytes) + " MB";
}

juce::String joinLines (const juce::StringArray& lines)
{
    juce::String text;

    for (auto& line : lines)
        text << line << "\n";

    return text;
}

namespace
{
    // Once the program is ending no box opens: JUCE would close it at once anyway.
    void showNotice (const juce::String& title)
    {
        if (isQuitRequested())
            return;

        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, {}, {}, nullptr);
    }

    bool confirm (const juce::String& title, const juce::String& message, const juce::String& yes, const juce::String& no)
    {
        if (isQuitRequested())
            return false;

        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, yes, no,
                                                   nullptr, nullptr);
    }

    void appendSection (juce::String& text, const juce::String& heading, const juce::StringArray& items)
    {
        auto joined = joinLines (items);

        if (joined.isNotEmpty())
            text << heading << joined << "\n";
    }
}

//==============================================================================
class MainContentComponent::ScopedFlow final
{
public:
    explicit ScopedFlow (MainContentComponent& ownerToUse)
        : owner (ownerToUse),
          cancelWasEnabled (ownerToUse.cancelButton.isEnabled()),
          installWasEnabled (ownerToUse.installButton.isEnabled()),
          uninstallWasEnabled (ownerToUse.uninstallButton.isEnabled())
    {
        owner.flowRunning = true;
        owner.cancelButton.setEnabled (false);
        owner.installButton.setEnabled (false);
        owner.uninstallButton.setEnabled (false);

        for (auto* installer : owner.installers)
            installer->setLocked (true);
    }

    ~ScopedFlow()
    {
        owner.flowRunning = false;

        if (endsTheProgram)
            return;

        owner.cancelButton.setEnabled (cancelWasEnabled);
        owner.installButton.setEnabled (installWasEnabled);
        owner.uninstallButton.setEnabled (uninstallWasEnabled);

        for (auto* installer : owner.installers)
            installer->setLocked (false);
    }

    MainContentComponent& owner;
    bool cancelWasEnabled, installWasEnabled, uninstallWasEnabled;
    bool endsTheProgram = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedFlow)
};

//==============================================================================
void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        if (! flowRunning)
            quitApplication();

        return;
    }

    // A click queued before the buttons were disabled must not start a flow inside another, and no
    // flow may run on rows that the start-up scan has not set up yet.
    if (flowRunning || ! startupScanDone || isQuitRequested())
        return;

    if (button == &installButton)
        runInstallation();
    else if (button == &uninstallButton)
        runUninstallation();

    // A flow that comes back to the main page (a box answered "Cancel") gives the keyboard back its place.
    restoreKeyboardFocus();
}

void MainContentComponent::handleCommandMessage (int)
{
    if (! flowRunning && ! startupScanDone && ! isQuitRequested())
        runStartupScan();
}

void MainContentComponent::runStartupScan()
{
    int numToReplace = 0;

    {
        ScopedFlow flow (*this);
        auto n = installers.size();

        // After a quit (a failed archive check, the close button) the remaining rows are not set up: that
        // would only search folders for a program that is on its way out. Their archive items are still
        // checked, so that a payload without one ends with its code however the program was asked to end.
        for (int i = 0; i < n; ++i)
        {
            if (isQuitRequested())
            {
                installers[i]->checkArchiveContent();
                continue;
            }

            progressComponent.setProgress ((float) i / (float) n);
            installers[i]->initialise();
        }

        progressComponent.setProgress (1.0f);

        if (isQuitRequested())
        {
            flow.endsTheProgram = true;
            return;
        }

        InstallPlan plan;
        buildInstallPlan (plan, false);
        numToReplace = plan.filesToReplace.size();

        flow.uninstallWasEnabled = numToReplace > 0;
    }

    startupScanDone = true;

    uninstallButton.setVisible (true);
    showPageStart();
}

void MainContentComponent::buildInstallPlan (InstallPlan& plan, bool computeSizes)
{
    plan = {};
    auto n = installers.size();

    for (int i = 0; i < n && ! isQuitRequested(); ++i)
    {
        auto* installer = installers[i];

        if (! isEligible (*installer))
            continue;

        progressComponent.setProgress ((float) i / (float) n);

        if (installer->isSwitchedOn())
            installer->addToPlan (plan.directoriesToCreate, plan.filesToCreate, plan.filesToReplace,
                                  computeSizes, plan.volumes);
    }

    progressComponent.setProgress (1.0f);
}

void MainContentComponent::runInstallation()
{
    ScopedFlow flow (*this);

    // Nothing is planned, let alone removed or written, from a payload that is not what the maker packed.
    if (! waitForIntegrityCheck())
    {
        flow.endsTheProgram = true;
        return;
    }

    InstallPlan plan;
    buildInstallPlan (plan, true);

    if (isQuitRequested())
        return;

    juce::String lists;
    appendSection (lists, "The following directories will be created:\n", plan.directoriesToCreate);
    appendSection (lists, "The following files will be created:\n", plan.filesToCreate);
    appendSection (lists, "The following files will be replaced:\n", plan.filesToReplace);

    juce::String space;
    auto spaceIsShort = false;

    for (auto& [volume, figures] : plan.volumes)
    {
        auto needed = toWholeMegabytes (figures.bytesNeeded);
        auto available = toWholeMegabytes (figures.bytesAvailable);

        if (needed < 0)
        {
            space << "Freed hard disk space on '" << volume << "': " << formatMegabytes (needed) << "\n";
            continue;
        }

        if (needed > available)
        {
            space << "Warning!:";
            spaceIsShort = true;
        }

        space << "Required additional space on '" << volume << "': " << formatMegabytes (needed)
              << "   Free space on disk: " << formatMegabytes (available) << "\n";
    }

    if (spaceIsShort)
    {
        if (! isQuitRequested())
            juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Not Enough Space!", space + "\n" + lists,
                                               {}, nullptr);
        return;
    }

    if (! confirm ("Please confirm the installation settings:", lists + "\n" + space + "\n", "Install Now!", "Cancel")
        || isQuitRequested())
        return;

    runEligibleRows (flow, true);
}

void MainContentComponent::runUninstallation()
{
    ScopedFlow flow (*this);

    // The same rule as for an installation: a damaged installer removes nothing either.
    if (! waitForIntegrityCheck())
    {
        flow.endsTheProgram = true;
        return;
    }

    InstallPlan plan;
    buildInstallPlan (plan, false);

    if (isQuitRequested())
        return;

    // A link is removed as a link: the user is told so, and where the files it leads to stay.
    juce::StringArray toRemove;

    for (auto& path : plan.filesToReplace)
    {
        juce::File target (path);
        toRemove.add (platform::isLink (target) ? path + " (only this link: " + target.getNativeLinkedTarget() + " stays)" : path);
    }

    juce::String message;

    if (! toRemove.isEmpty())
        message << "The following files will be removed:\n" << joinLines (toRemove) << "\n";

    if (! confirm ("Uninstalling: ", message, "Uninstall Now!", "Cancel") || isQuitRequested())
        return;

    runEligibleRows (flow, false);
}

void MainContentComponent::runEligibleRows (ScopedFlow& flow, bool installing)
{
    // From the confirmation's "yes" to the end box Windows may not end the session: it would cut a row in
    // the middle of a package, which an update leaves half removed or half written.
    auto sessionEndBlock = std::make_unique<platform::SessionEndBlock> (
        *this, (installing ? "Installing " : "Uninstalling ") + productName + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));

    auto endCanceled = [this, &flow, installing, &sessionEndBlock]
    {
        progressComponent.setProgress (1.0f);
        sessionEndBlock = nullptr;
        flow.endsTheProgram = true;
        showNotice (installing ? "Installation canceled!" : "Uninstallation canceled!");

        if (! isQuitRequested())
            quitApplication();
    };

    // Cancelled while the programs that hold the plug-ins were named: nothing has been touched yet.
    if (! askToCloseProgramsHoldingPlugins (installing))
        return endCanceled();

    auto n = installers.size();

    for (int i = 0; i < n; ++i)
    {
        auto* installer = installers[i];

        if (! isEligible (*installer))
            continue;

        progressComponent.setProgress ((float) i / (float) n);
        rowProgressStart = (float) i / (float) n;
        rowProgressEnd = (float) (i + 1) / (float) n;

        // A quit that arrived while this row worked lets the row finish its step (no file is cut in half),
        // then ends the run like a cancel, without a box: the program ends with the code it already has.
        // One that arrived in the progress step before a row keeps that row from starting at all.
        auto rowDone = ! isQuitRequested() && (installing ? installer->install() : installer->uninstall());
        rowProgressStart = rowProgressEnd = 0.0f;

        if (! rowDone || isQuitRequested())
            return endCanceled();

        showStatus ({});
    }

    progressComponent.setProgress (1.0f);
    sessionEndBlock = nullptr;
    installButton.setEnabled (false);
    uninstallButton.setEnabled (false);
    flow.endsTheProgram = true;
    showNotice (installing ? "Installation has finished!" : "Uninstallation has finished!");

    if (! isQuitRequested())
        quitApplication();
}
