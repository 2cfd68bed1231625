#pragma once

#include "fileops/ArchiveExtraction.h"
#include "fileops/InstallPlan.h"
#include "fileops/UnchangedFiles.h"
#include "locations/PlugstallProperties.h"
#include "payload/EmbeddedPayload.h"
#include "payload/PayloadIntegrity.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MyLookAndFeel;

namespace fileops
{
    class UnchangedFiles;
}

/**
    The whole wizard: the single component in the main window. It owns the payload archive, the product
    metadata, the location installers, the pages and the settings store for the rest of the run.

    Its members are defined where their subsystems live: the archive access and its integrity check in
    payload/, the pages and the flow in wizard/, the installers in locations/, the file operations in
    fileops/.
*/
class MainContentComponent final : public juce::Component,
                                   public juce::Button::Listener
{
public:
    class LicenseScreen;
    class PluginLocationInstaller;
    class LibraryInstaller;
    class PlugLocationInstallerVST_32;
    class PlugLocationInstallerVST_64;
    class PlugLocationInstallerVST3_32;
    class PlugLocationInstallerVST3_64;
    class PlugLocationInstallerCLAP_64;
    class PlugLocationInstallerAAX_64;

    /** The "Setup Log" window (wizard/DiagnosticsView.cpp): its close button hides it. */
    class LogWindow final : public juce::DocumentWindow
    {
    public:
        LogWindow();

        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogWindow)
    };

    /** The progress box in the middle of the window (wizard/ProgressComponent.cpp). */
    class ProgressComponent final : public juce::Component
    {
    public:
        ProgressComponent() = default;
        ~ProgressComponent() override = default;

        /** Shows the box below 1.0 and hides it at 1.0, repaints, and runs the message loop for 50 ms. */
        void setProgress (float fraction);

        void paint (juce::Graphics&) override;

        /** What paint draws: the whole percentage, "%", an empty line and the status line. */
        juce::String getDisplayText() const;

        /** Screen readers read the box as text: the percentage and the status line. */
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        float progress = 1.0f;
        juce::String statusText;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressComponent)
    };

    /** The payload defaults to the one built into the executable; tests hand in their own. */
    MainContentComponent (juce::String commandLine, MyLookAndFeel* lookAndFeel,
                          const juce::Array<PayloadChunk>& payload = getEmbeddedPayloadChunks());
    ~MainContentComponent() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    // Keyboard and screen readers (wizard/KeyboardAccess.cpp)

    /** Tab and Shift+Tab follow the page's reading order (getFocusOrder), wrapping at both ends. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Space presses the focused button or flips the focused toggle (Return does so by itself). */
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    /** The controls that take keyboard focus on the page shown now, in reading order: the licence text,
        "Cancel" and "I Agree"; or each row's toggle, folder box and "..." button, then "Install Now!",
        "Uninstall" and "Cancel". Hidden, disabled and locked controls are left out. */
    juce::Array<juce::Component*> getFocusOrder();

    /** Where the keyboard starts on the page shown now: "I Agree", or "Install Now!". */
    juce::Component* getStartControl();

    /** Puts the keyboard focus back on the page (the control it was last on, else the start control),
        unless a box or a flow holds the window. */
    void restoreKeyboardFocus();

    /** Focuses the start control of a page that has just appeared. */
    void showPageStart();

    /** Hides the main page from screen readers while the licence page lies over it. */
    void updateScreenReaderPage();

    /** Announces a status line to screen readers. Tests record what is announced instead. */
    static void setAnnouncementRecorderForTests (std::function<void (const juce::String&)> recorder);

    //==============================================================================
    // Archive access (payload/ArchiveAccess.cpp)

    /** A stream for the first entry whose name equals the argument exactly, or nullptr. */
    std::unique_ptr<juce::InputStream> openArchiveEntry (const juce::String& entryName) const;

    /** The entry decoded as text (UTF-8, byte-order marks honoured); empty when it does not exist. */
    juce::String readArchiveText (const juce::String& entryName) const;

    /** True when some entry name starts with the prefix (case-sensitive). */
    bool hasArchiveFolder (const juce::String& prefix) const;

    /** Sum of the bytes that the entries under the prefix yield when read to their end (fileops/). */
    juce::int64 getArchiveFolderSize (const juce::String& prefix) const;

    /** Writes every entry under the prefix below the target folder; empty on success, else an error text
        (fileops/). Told of every block of bytes written; a write that fails is put to askAfterFailure
        (fileops::extractPackage). */
    juce::String extractArchiveFolder (const juce::String& prefix, const juce::File& targetFolder,
                                       const std::function<void (juce::int64 bytes)>& onBytesWritten = nullptr,
                                       const fileops::AskAfterFailure& askAfterFailure = nullptr,
                                       const fileops::UnchangedFiles* unchanged = nullptr) const;

    //==============================================================================
    // Integrity of the payload (payload/IntegrityCheck.cpp)

    /** Every entry read to its end and compared with its stored size and CRC-32, on a thread of its own
        from start-up. */
    class IntegrityCheck;

    /** Waits for the check, showing its progress in the progress box. True when every entry is sound;
        false when one is damaged (its box has been shown and the program is ending) or a quit came. */
    bool waitForIntegrityCheck();

    //==============================================================================
    /** Reports one status line in the progress box and appends it to the log text box (wizard/). */
    void showStatus (const juce::String& text);

    /** Moves the progress bar through the share of the row that runs now (fractionOfRow from 0 to 1),
        without the message-loop run of setProgress, and keeps the window answering: a long row is seen
        to go on. Outside a run of rows it leaves the bar alone (wizard/). */
    void showProgressWithinRow (double fractionOfRow);

    /** Fills an empty plan from the eligible installers (wizard/WizardFlow.cpp). */
    void buildInstallPlan (InstallPlan& plan, bool computeSizes);

    /** False for a 64-bit installer on 32-bit Windows: plans and runs skip it. */
    bool isEligible (const PluginLocationInstaller& installer) const;

    /** The folder for 64-bit programs, derived from the one this 32-bit process sees: empty on 32-bit
        Windows and when that path has no "(x86)", else the path without " (x86)" if it exists, else
        "C:\Program Files". */
    static juce::File findProgramFilesDirectory64 (const juce::File& programFiles, bool windowsIs64Bit);

    /** The plug-in binaries, not the library's files, of the switched-on eligible rows' targets; for an
        installation only those it will replace or remove, not those that already are the payload's. The
        comparisons that tell which are kept for the rows in earlierComparisons. */
    juce::Array<juce::File> findPluginBinariesOfRun (bool installing);

    //==============================================================================
    juce::File programFilesDirectory;
    juce::File programFilesDirectory64;
    juce::String productName;
    juce::String fullName;
    ProgressComponent progressComponent;
    juce::String setupLog;
    juce::MemoryOutputStream payloadData { (size_t) 0 };
    std::unique_ptr<juce::ZipFile> archive;
    payload::EntryChecksums archiveChecksums;
    juce::String commandLine;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton installButton { "Install Now!" };
    juce::TextButton uninstallButton { "Uninstall" };
    LogWindow logWindow;
    juce::TextEditor logEditor;
    juce::String productNameAdd;
    juce::String version;
    juce::String licenceText;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<LicenseScreen> licenseScreen;
    juce::OwnedArray<PluginLocationInstaller> installers;
    PlugstallProperties settingsStore;
    MyLookAndFeel* lookAndFeel = nullptr;
    juce::ComponentAnimator animator;

private:
    //==============================================================================
    // Construction steps (payload/ArchiveAccess.cpp and wizard/MainContentComponent.cpp)
    void openPayload (const juce::Array<PayloadChunk>& payload);
    void readProductMetadata();
    void readLicenceText();
    void decodeLogo();
    void createInstallers();
    void reportStartupFailure (const juce::String& message, int exitCode);

    // The payload's integrity (payload/IntegrityCheck.cpp): the directory and the metadata at once, the rest
    // on its thread.
    bool checkMetadataIntegrity();
    void reportDamagedPayload (const juce::String& message);
    PayloadBytes payloadBytes;
    bool payloadDamaged = false;
    std::unique_ptr<IntegrityCheck> integrityCheck;

    //==============================================================================
    // Flow (wizard/WizardFlow.cpp)
    void runStartupScan();
    void runInstallation();
    void runUninstallation();

    // Diagnostics view (wizard/DiagnosticsView.cpp)
    void showLogWindow();

    /** Disables the three main buttons while a scan, a plan or a run is under way, so that no second
        flow can start inside the first, and gives them back their state when the flow returns to the
        main page (wizard/WizardFlow.cpp). */
    class ScopedFlow;
    bool flowRunning = false;

    /** Installs or uninstalls the eligible rows in order, then ends the program with its box. */
    void runEligibleRows (ScopedFlow& flow, bool installing);

    /** Before a run touches anything: asks Windows which programs hold the plug-in binaries the run will
        replace or remove, and while some do, asks the user to close them. False when the user cancels
        (wizard/ProgramsHoldingPlugins.cpp). */
    bool askToCloseProgramsHoldingPlugins (bool installing);

    fileops::EarlierComparisons earlierComparisons;

    // The stretch of the progress bar that belongs to the row running now; empty outside a run.
    float rowProgressStart = 0.0f, rowProgressEnd = 0.0f;

    class KeyboardAccess;
    std::unique_ptr<KeyboardAccess> keyboardAccess;
    void startKeyboardAccess();
    void announceStatus (const juce::String& text);

    /** The rows have no folders until the start-up scan has given them theirs; until then "Install Now!"
        and "Uninstall" do nothing (a quick second click on "I Agree" lands on "Install Now!"). */
    bool startupScanDone = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
