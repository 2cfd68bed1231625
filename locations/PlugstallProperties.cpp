/*
 * Keeps settings in two JUCE properties files, a per-user one and an all-users one, both opened on
 * the first read or write. Reads ask the per-user file first and fall through to the other, while
 * writes change the per-user file alone.
 */
#include "locations/PlugstallProperties.h"

#include "platform/Platform.h"

PlugstallProperties::PlugstallProperties()
    : options (getStorageOptions())
{
}

PlugstallProperties::~PlugstallProperties()
{
    // The per-user file writes any unsaved change as it is destroyed; it falls back on the common one.
    userSettings = nullptr;
    commonSettings = nullptr;
}

juce::PropertiesFile::Options PlugstallProperties::getStorageOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Plugstall";
    o.filenameSuffix = "settings";
    o.folderName = "Vantrel/Plugstall";
    o.osxLibrarySubFolder = "Application Support";
    // Only a starting value: getUserSettings() sets this flag on its own copy for each file.
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = true;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 100;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::PropertiesFile* PlugstallProperties::getUserSettings()
{
    // Testing one pointer is enough, since both files are created together here.
    if (userSettings == nullptr)
    {
        // The same order and options as juce::ApplicationProperties::openFiles, at the platform's places.
        auto o = options;

        o.commonToAllUsers = false;
        userSettings = std::make_unique<juce::PropertiesFile> (platform::getSettingsFile (o), o);

        o.commonToAllUsers = true;
        commonSettings = std::make_unique<juce::PropertiesFile> (platform::getSettingsFile (o), o);

        // The fallback is a plain pointer without ownership, so commonSettings has to outlive
        // userSettings.
        userSettings->setFallbackPropertySet (commonSettings.get());
    }

    return userSettings.get();
}

juce::String PlugstallProperties::getSetting (const juce::String& key, const juce::String& defaultValue)
{
    // A key stored with an empty value counts as found, so it hides the all-users value and the
    // default.
    if (auto* settings = getUserSettings())
        return settings->getValue (key, defaultValue);

    return defaultValue;
}

void PlugstallProperties::setSetting (const juce::String& key, const juce::String& value)
{
    if (auto* settings = getUserSettings())
        settings->setValue (key, value);
}
