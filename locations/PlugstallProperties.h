#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The settings file shared by all the maker's installers: Vantrel/Plugstall/Plugstall.settings in the
    user's application data folder, with the all-users file of the same name as read fallback.

    The two files are opened the way juce::ApplicationProperties opens them, but at the places the
    platform layer names, so that the Linux build reads and writes the file inside the Wine prefix.
*/
class PlugstallProperties
{
public:
    PlugstallProperties();
    virtual ~PlugstallProperties();

    /** The per-user value, else the all-users value, else the default. Opens the files on first use. */
    juce::String getSetting (const juce::String& key, const juce::String& defaultValue);

    /** Stores the value in the per-user file, which is written 100 ms later. Opens the files on first use. */
    void setSetting (const juce::String& key, const juce::String& value);

    /** The options both files are opened with. */
    static juce::PropertiesFile::Options getStorageOptions();

    /** The per-user settings, opening both files on first use. */
    juce::PropertiesFile* getUserSettings();

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> commonSettings;
    std::unique_ptr<juce::PropertiesFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugstallProperties)
};
