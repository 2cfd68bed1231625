/*
 * Works out, from a variant and the product name, where an item lies in the payload archive, what
 * its target is called and whether it is a single file or a package. getArchiveItem is the table
 * that the rest builds on; findItemForms compares an item with the real entry names, and
 * getInstalledForm uses that to choose between a VST3 file and its bundle. The functions return
 * fresh values and share no state.
 */
#include "locations/ArchiveItems.h"

namespace locations
{
    namespace
    {
        /** A plug-in file: its folder in the archive is the format name followed by the bitness word. */
        ArchiveItem plugInFile (Variant variant, const juce::String& formatName, bool is64Bit, const juce::String& targetName,
                                bool alwaysPresent)
        {
            // For "VST3", 64-bit and "Foo.vst3" the folder is "VST3 64bit" and the archive path
            // "VST3 64bit/Foo.vst3". The space and the spelling must match the payload exactly.
            auto folder = formatName + (is64Bit ? " 64bit" : " 32bit");
            // The values are assigned by position, so this list has to follow the order of the
            // fields in ArchiveItem.
            return { variant, formatName, is64Bit, targetName, folder + "/" + targetName, false,
                     alwaysPresent ? juce::String() : folder, {}, {} };
        }

        /** A VST3 plug-in: the single file, or the bundle folder that hosts load the binary of their own
            bitness from. */
        ArchiveItem vst3PlugIn (Variant variant, bool is64Bit, const juce::String& productName)
        {
            auto targetName = productName + ".vst3";
            // Passing is64Bit as alwaysPresent makes the 64-bit item exist for any payload, while
            // the 32-bit one depends on entries that start with "VST3 32bit".
            auto item = plugInFile (variant, "VST3", is64Bit, targetName, is64Bit);
            // The closing slash is what tells the two forms apart: "VST3 64bit/Foo.vst3" is the
            // file, and names that go on after "Foo.vst3/" belong to the bundle.
            item.bundlePath = item.archivePath + "/";
            // This path is relative to the bundle, and its "-win" folder is the one that
            // findPluginBinaries looks for.
            item.bundleBinary = juce::String ("Contents/") + (is64Bit ? "x86_64-win" : "x86-win") + "/" + targetName;
            return item;
        }
    }

    ArchiveItem ArchiveItem::asBundle() const
    {
        // Call this only when hasBundleForm() is true; otherwise archivePath becomes empty, a
        // prefix that matches every entry. The target name and bundlePath stay as they were.
        auto bundle = *this;
        bundle.archivePath = bundlePath;
        bundle.isPackage = true;
        return bundle;
    }

    ArchiveItem getArchiveItem (Variant variant, const juce::String& productName)
    {
        switch (variant)
        {
            case Variant::contentLibrary:
                // The library's folder in the archive does not contain the product name; only the
                // target name does, as in "Library.Foo".
                return { variant, "ContentLibrary", false, "Library." + productName, "ContentLibrary/", true, "ContentLibrary", {}, {} };

            case Variant::vst32:   return plugInFile (variant, "VST", false, productName + ".dll", false);
            case Variant::vst64:   return plugInFile (variant, "VST", true, productName + ".dll", true);
            case Variant::vst3_32: return vst3PlugIn (variant, false, productName);
            case Variant::vst3_64: return vst3PlugIn (variant, true, productName);

            case Variant::clap64:
            {
                // Offered only for entries inside the folder: a loose file named like it offers nothing.
                auto item = plugInFile (variant, "CLAP", true, productName + ".clap", false);
                item.presencePrefix << "/";
                return item;
            }

            case Variant::aax64:
            {
                // The bundle is one folder of the archive, without a bitness word.
                auto targetName = productName + ".aaxplugin";
                // The empty presence prefix means that this item exists for any payload.
                return { variant, "AAX", true, targetName, "AAX/" + targetName + "/", true, {}, {}, {} };
            }
        }

        // Reached only with a value outside the enum. The item returned then has empty strings,
        // and its variant is the enum's first value, contentLibrary.
        jassertfalse;
        return {};
    }

    std::vector<ArchiveItem> getArchiveItems (const juce::String& productName)
    {
        std::vector<ArchiveItem> items;

        // A new variant has to be added here by hand, since the compiler does not check this list
        // against the enum.
        for (auto variant : { Variant::contentLibrary, Variant::vst32, Variant::vst64, Variant::vst3_32, Variant::vst3_64,
                              Variant::clap64, Variant::aax64 })
            items.push_back (getArchiveItem (variant, productName));

        return items;
    }

    ItemForms findItemForms (const ArchiveItem& item, const juce::ZipFile& archive)
    {
        ItemForms forms;

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            auto& name = archive.getEntry (i)->filename;

            // The comparison is exact and respects case. The loop runs to the end because both
            // forms may be present, and entry order must not decide which is seen.
            if (name == item.archivePath)
                forms.singleFile = true;
            else if (item.hasBundleForm() && name.startsWith (item.bundlePath))
                forms.bundle = true;
        }

        return forms;
    }

    ArchiveItem getInstalledForm (const ArchiveItem& item, const juce::ZipFile* archive)
    {
        if (! item.hasBundleForm() || archive == nullptr)
            return item;

        auto forms = findItemForms (item, *archive);
        // Only a bundle without the file switches the form. File alone, both, or neither all give
        // the item unchanged, so a payload lacking the plug-in still yields the single-file path.
        return forms.bundle && ! forms.singleFile ? item.asBundle() : item;
    }

    juce::String getTypicalDefaultFolder (const ArchiveItem& item, const juce::String& productName)
    {
        const juce::String programFiles ("C:\\Program Files"), programFilesX86 ("C:\\Program Files (x86)");
        // Only the VST and VST3 cases use this choice; CLAP and AAX exist as 64-bit only and name
        // their folder directly.
        auto programFilesOfItem = item.is64Bit ? programFiles : programFilesX86;

        switch (item.variant)
        {
            case Variant::contentLibrary: return "C:\\ProgramData\\Vantrel\\" + productName;
            case Variant::vst32:
            case Variant::vst64:          return programFilesOfItem + "\\VSTPlugins\\Vantrel";
            case Variant::vst3_32:
            case Variant::vst3_64:        return programFilesOfItem + "\\Common Files\\VST3\\Vantrel";
            case Variant::clap64:         return programFiles + "\\Common Files\\CLAP\\Vantrel";
            case Variant::aax64:          return programFiles + "\\Common Files\\Avid\\Audio\\Plug-Ins\\Vantrel";
        }

        jassertfalse;
        return {};
    }
}
