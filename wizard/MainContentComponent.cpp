/*
 * Builds the wizard's main page from the payload, then lays it out and paints it. The
 * constructor's order matters: the archive is opened before its metadata is checked and read, and
 * its folders then decide which optional rows exist. The licence screen is added after the rows,
 * so it lies over them. The row array made here also sets each row's place in the grid.
 */
#include "wizard/MainContentComponent.h"

#include "app/MyLookAndFeel.h"
#include "app/PlugstallApplication.h"
#include "locations/FormatVariants.h"
#include "payload/IntegrityCheck.h"
#include "platform/Platform.h"
#include "wizard/KeyboardAccess.h"
#include "wizard/LicenseScreen.h"

MainContentComponent::MainContentComponent (juce::String commandLineToShow, MyLookAndFeel* lookAndFeelToUse,
                                            const juce::Array<PayloadChunk>& payload)
    : commandLine (std::move (commandLineToShow)),
      lookAndFeel (lookAndFeelToUse)
{
    cancelButton.addListener (this);
    installButton.addListener (this);
    uninstallButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (installButton);

    addChildComponent (uninstallButton);
    uninstallButton.setEnabled (false);

    addChildComponent (logEditor);
    logEditor.setMultiLine (true);
    logEditor.setFont (juce::Font (12.0f));

    logWindow.setBounds (100, 100, 400, 400);
    // The window only borrows the editor, which stays a member here; false means the window does
    // not resize itself to fit the content.
    logWindow.setContentNonOwned (&logEditor, false);
    logWindow.setResizable (true, true);

    programFilesDirectory = platform::getSpecialLocation (juce::File::globalApplicationsDirectory);
    programFilesDirectory64 = findProgramFilesDirectory64 (programFilesDirectory, platform::isOperatingSystem64Bit());

    openPayload (payload);

    // The metadata is checked before it is read; the rest of the payload meanwhile, from now on.
    if (checkMetadataIntegrity() && archive != nullptr)
        integrityCheck = std::make_unique<IntegrityCheck> (payloadBytes);

    readProductMetadata();

    setupLog << "Version: " << version << "\n"
             << "ProductName: " << productName << "\n"
             << "FullName: " << fullName << "\n"
             << "ProductNameAdd: " << productNameAdd << "\n";

    createInstallers();

    readLicenceText();
    licenseScreen = std::make_unique<LicenseScreen> (licenceText, this);
    addAndMakeVisible (*licenseScreen);

    decodeLogo();

    addChildComponent (progressComponent);

    // Setting the size calls resized() at once, so it has to follow the creation of the rows and
    // the licence screen, or they would get no bounds from it.
    setSize (800, 600);

    startKeyboardAccess();
}

MainContentComponent::~MainContentComponent()
{
    // The check reads on its own thread from the payload bytes held here, so it goes first, while
    // all members still exist. The keyboard helper refers back to this component and goes next.
    integrityCheck = nullptr;
    keyboardAccess = nullptr;

    cancelButton.removeListener (this);
    installButton.removeListener (this);
    uninstallButton.removeListener (this);
}

juce::File MainContentComponent::findProgramFilesDirectory64 (const juce::File& programFiles, bool windowsIs64Bit)
{
    if (! windowsIs64Bit)
        return {};

    auto path = programFiles.getFullPathName();

    if (! path.contains ("(x86)"))
        return {};

    // The space goes with the suffix, so "C:\Program Files (x86)" becomes "C:\Program Files" with
    // no trailing blank.
    auto withoutX86 = juce::File (path.replace (" (x86)", "", true));
    return withoutX86.isDirectory() ? withoutX86 : platform::getDefaultProgramFiles64();
}

// The order of adding is the order on the page, left to right and then down. The 64-bit VST, VST3
// and AAX rows are made whatever the archive holds; the others need their folder, so there are
// four to seven rows.
void MainContentComponent::createInstallers()
{
    if (hasArchiveFolder ("ContentLibrary"))
        installers.add (new LibraryInstaller (this));

    if (hasArchiveFolder ("VST 32bit"))
        installers.add (new PlugLocationInstallerVST_32 (this));

    installers.add (new PlugLocationInstallerVST_64 (this));

    if (hasArchiveFolder ("VST3 32bit"))
        installers.add (new PlugLocationInstallerVST3_32 (this));

    installers.add (new PlugLocationInstallerVST3_64 (this));

    // Only entries inside the folder count: a loose file named like it offers nothing.
    if (hasArchiveFolder ("CLAP 64bit/"))
        installers.add (new PlugLocationInstallerCLAP_64 (this));

    installers.add (new PlugLocationInstallerAAX_64 (this));

    for (auto* installer : installers)
    {
        addAndMakeVisible (installer);

        // The row stays visible but greyed out; isEligible() tests the same condition to keep it
        // out of plans and runs.
        if (! platform::isOperatingSystem64Bit() && installer->is64Bit())
            installer->setEnabled (false);
    }
}

void MainContentComponent::reportStartupFailure (const juce::String& message, int exitCode)
{
    // Damaged metadata says nothing about what the maker packed: its box and code stand alone.
    if (payloadDamaged)
        return;

    // After the first failure the program is already ending: later checks only set their code.
    if (! isQuitRequested())
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Something went wrong", message, "OK");

    quitWithExitCode (exitCode);
}

bool MainContentComponent::isEligible (const PluginLocationInstaller& installer) const
{
    return ! (installer.is64Bit() && ! platform::isOperatingSystem64Bit());
}

void MainContentComponent::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    if (licenseScreen != nullptr)
    {
        // The top 100 pixels stay free for the logo and the product line that paint() draws there.
        // In a window 60 high, top becomes 60 and the screen's height 0 instead of negative.
        auto top = juce::jmin (h, 100);
        licenseScreen->setBounds (0, top, w, h - top);
    }

    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    installButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
    uninstallButton.setBounds (w - 100, 80, 90, 20);

    // Two columns of three rows; a seventh row (CLAP beside all the others) makes it four shorter ones.
    auto numGridRows = juce::jmax (3, (installers.size() + 1) / 2);
    // At a height of 600 the rows share 400 pixels: six installers give 3 rows of 133, seven give
    // (7 + 1) / 2 = 4 rows of 100. Ten pixels of each are the gap below it.
    auto rowHeight = (h - 200) / numGridRows;

    for (int i = 0; i < installers.size(); ++i)
        installers[i]->setBounds (i % 2 == 0 ? 10 : w / 2 + 5, 110 + rowHeight * (i / 2), w / 2 - 15, rowHeight - 10);

    progressComponent.setSize (400, 100);
    progressComponent.setCentrePosition (w / 2, h / 2);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));

    g.setFont (juce::Font (16.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    // The line is centred in a fixed width of 800, the width the constructor sets, and does not
    // follow getWidth().
    g.drawFittedText (productNameAdd + " " + version, 0, 80, 800, 20, juce::Justification::centred, -1, 0.0f);

    if (logo != nullptr)
        logo->drawWithin (g, { 100.0f, 20.0f, 600.0f, 50.0f }, juce::RectanglePlacement::centred, 1.0f);
}
