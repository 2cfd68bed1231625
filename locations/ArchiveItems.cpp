#include "locations/ArchiveItems.h"

namespace locations
{
    namespace
    {
        /** A plug-in file: its folder in the archive is the format name followed by the bitness word. */
        ArchiveItem plugInFile (Variant variant, const juce::String& formatName, bool is64Bit, const juce::String& targetName,
                                bool alwaysPresent)
        {
            auto folder = formatName + (is64Bit ? " 64bit" : " 32bit");
            return { variant, formatName, is64Bit, targetName, folder + "/" + targetName, false,
                     alwaysPresent ? juce::String() : folder };
        }
    }

    ArchiveItem getArchiveItem (Variant variant, const juce::String& productName)
    {
        switch (variant)
        {
            case Variant::contentLibrary:
                return { variant, "ContentLibrary", false, "Library." + productName, "ContentLibrary/", true, "ContentLibrary" };

            case Variant::vst32:   return plugInFile (variant, "VST", false, productName + ".dll", false);
            case Variant::vst64:   return plugInFile (variant, "VST", true, productName + ".dll", true);
            case Variant::vst3_32: return plugInFile (variant, "VST3", false, productName + ".vst3", false);
            case Variant::vst3_64: return plugInFile (variant, "VST3", true, productName + ".vst3", true);

            case Variant::aax64:
            {
                // The bundle is one folder of the archive, without a bitness word.
                auto targetName = productName + ".aaxplugin";
                return { variant, "AAX", true, targetName, "AAX/" + targetName + "/", true, {} };
            }
        }

        jassertfalse;
        return {};
    }

    std::vector<ArchiveItem> getArchiveItems (const juce::String& productName)
    {
        std::vector<ArchiveItem> items;

        for (auto variant : { Variant::contentLibrary, Variant::vst32, Variant::vst64, Variant::vst3_32, Variant::vst3_64, Variant::aax64 })
            items.push_back (getArchiveItem (variant, productName));

        return items;
    }
}
