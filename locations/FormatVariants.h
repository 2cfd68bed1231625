/*
 * Supplies the per-format answers that the shared row code in PluginLocationInstaller asks for
 * through virtual calls. initialise() reads the saved folder under keys built from
 * getLocationKeySuffix(), then calls getDefaultLocation(), which may search that folder, and last
 * checks the archive for getArchivePath(). Because those answers come from overrides, initialise()
 * must run after construction, not from the base constructor.
 */
#pragma once

#include "locations/PluginLocationInstaller.h"

class MainContentComponent::LibraryInstaller final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    /* A true answer makes initialise() lay the note overlay over the folder box. */
    bool hasFolderWarning() override;
    juce::String getDisplayName() override;
    juce::String getFormatName() override;
    bool is64Bit() const override;
    juce::File getDefaultLocation() override;
    /* Part of both the product key and the shared key, so a changed suffix no longer finds folders
       saved earlier. */
    juce::String getLocationKeySuffix() override;
    juce::String getArchivePath() override;
    /* Decides how getArchivePath() is matched: true looks for an archive folder, false for an
       entry with exactly that name. */
    bool isPackage() override;
    juce::String getRemovalWildcard() override;
    juce::String getTargetName() override;
};

class MainContentComponent::PlugLocationInstallerVST_32 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getFormatName() override;
    bool is64Bit() const override;
    juce::File getDefaultLocation() override;
    juce::String getTargetName() override;
};

class MainContentComponent::PlugLocationInstallerVST_64 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getFormatName() override;
    /* The inherited key suffix ends in _64 when this is true and in _32 otherwise, which keeps the
       saved folders of both widths apart. */
    bool is64Bit() const override;
    juce::File getDefaultLocation() override;
    juce::String getTargetName() override;
};

/** The VST3 rows install the single file, or the bundle folder of the same name as a package, whichever
    form the payload holds. */
class MainContentComponent::PlugLocationInstallerVST3_32 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getFormatName() override;
    bool is64Bit() const override;
    juce::File getDefaultLocation() override;
    juce::String getArchivePath() override;
    bool isPackage() override;
    juce::String getTargetName() override;
};

class MainContentComponent::PlugLocationInstallerVST3_64 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getFormatName() override;
    bool is64Bit() const override;
    juce::File getDefaultLocation() override;
    juce::String getArchivePath() override;
    bool isPackage() override;
    juce::String getTargetName() override;
};

class MainContentComponent::PlugLocationInstallerCLAP_64 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getFormatName() override;
    bool is64Bit() const override;
    juce::File getDefaultLocation() override;
    /* Also the file name the location search looks for; bundles are not considered for this row. */
    juce::String getTargetName() override;
};

class MainContentComponent::PlugLocationInstallerAAX_64 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getFormatName() override;
    bool is64Bit() const override;
    /* Can also switch the row's toggle off, when neither a usable saved folder nor the standard or
       preferred folder exists. */
    juce::File getDefaultLocation() override;
    juce::String getArchivePath() override;
    bool isPackage() override;
    juce::String getTargetName() override;
};
