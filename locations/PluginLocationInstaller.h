#pragma once

#include "wizard/MainContentComponent.h"

namespace fileops
{
    class UnchangedFiles;
}

/**
    One format the installer can write, and at the same time its row on the main page: a toggle, a
    folder chooser and a result text. The six variants only return values; the row, the keys and the
    file operations live here (file operations in fileops/).
*/
class MainContentComponent::PluginLocationInstaller : public juce::Component
{
public:
    /** Dims the content library's folder chooser until the user has read a warning. */
    class HideSettingsComponent final : public juce::Component
    {
    public:
        explicit HideSettingsComponent (MainContentComponent* owner);
        ~HideSettingsComponent() override = default;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** From the keyboard the note stands in for the folder box: Return or Space shows it. */
        bool keyPressed (const juce::KeyPress&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        /** The note, then the overlay fades out for good. */
        void showNote();

        MainContentComponent* owner = nullptr;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HideSettingsComponent)
    };

    explicit PluginLocationInstaller (MainContentComponent* owner);
    ~PluginLocationInstaller() override;

    //==============================================================================
    // The installer's own virtual operations, in this order.
    virtual bool hasFolderWarning();
    virtual juce::String getDisplayName();
    virtual juce::String getFormatName() = 0;
    virtual bool is64Bit() const = 0;
    virtual juce::File getDefaultLocation() = 0;
    virtual juce::String getLocationKeySuffix();
    virtual juce::String getArchivePath();
    virtual bool isPackage();
    virtual juce::String getRemovalWildcard();
    virtual juce::String getTargetName() = 0;
    virtual juce::File findVst3Location (const juce::File& programFiles);
    virtual juce::File findVst2Location (const juce::File& programFiles);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Start-up set-up of the row: saved folder, proposed folder, label, archive check. */
    void initialise();

    /** Names the row's controls after its format as the toggle shows it. */
    void nameControlsForScreenReaders();

    /** Ends the program with 3000 when the archive lacks this installer's item. */
    void checkArchiveContent();

    juce::String getProductLocationKey();
    juce::String getSharedLocationKey();

    /** The chosen folder's child named getTargetName(). */
    juce::File getTargetFile();

    bool isSwitchedOn() const { return enableToggle.getToggleState(); }
    juce::File getChosenFolder() const { return folderChooser.getCurrentFile(); }

    //==============================================================================
    // File operations (fileops/)
    void addToPlan (juce::StringArray& directoriesToCreate, juce::StringArray& filesToCreate,
                    juce::StringArray& filesToReplace, bool computeSizes, VolumeTable& volumes);
    juce::int64 getInstallSize();
    bool install();
    bool uninstall();
    bool removeExisting();

    /** Removes this target, taken once by the caller so that one run acts on one folder throughout. */
    bool removeExisting (const juce::File& target);

    /** The same, leaving the files that an update keeps as they are (fileops/UnchangedFiles.h). */
    bool removeExisting (const juce::File& target, const fileops::UnchangedFiles& unchanged);

    /** True for a temporary file below the package folder that a cut-off write of one of the package's own
        entries left behind. */
    bool isLeftoverInPackage (const juce::File& file, const juce::File& packageFolder);

    /** Deletes a leftover temporary file, with a status line; false when it stays. */
    bool removeLeftover (const juce::File& leftover);

    //==============================================================================
    /** While a scan, a plan or a run is under way the row takes no clicks, wheel turns or keys, and its
        controls are not in the accessibility tree, where a screen reader could still act on them: what runs
        is what the user confirmed. The row looks the same: a disabled row is drawn and labelled differently,
        and that look belongs to 64-bit rows on 32-bit Windows. */
    void setLocked (bool shouldBeLocked);
    bool isLocked() const { return locked; }

    //==============================================================================
    juce::String savedLocation;
    MainContentComponent* owner = nullptr;
    HideSettingsComponent hideSettings;
    juce::FilenameComponent folderChooser;
    juce::ToggleButton enableToggle;
    juce::String resultText;

private:
    /** What a control of the row had before the lock, to be given back exactly: JUCE keeps some inner parts
        out of the tree on purpose (the label of a combo box that cannot be edited). */
    struct StateBeforeLock
    {
        juce::Component::SafePointer<juce::Component> component;
        bool wantedFocus = false;
        bool wasAccessible = false;
    };

    bool locked = false;
    std::vector<StateBeforeLock> statesBeforeLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLocationInstaller)
};
