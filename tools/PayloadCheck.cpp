/*
 * Reads a payload ZIP as the installer would and returns what would go wrong as a list of
 * findings: errors, warnings and notes. The checks that work on the raw bytes come first, and one
 * that fails is returned alone, since the archive cannot be judged further. Then a Checker walks
 * the opened archive, and last the entries are verified against their checksums. Inside the
 * Checker the order of steps matters: the metadata and item steps fill the lists of required and
 * optional names and of installed items, which the later steps on letter case, Windows names and
 * binaries read.
 */
#include "tools/PayloadCheck.h"

#include "fileops/FileOpsCommon.h"
#include "fileops/PackagePaths.h"
#include "fileops/WindowsLetterCase.h"
#include "locations/ArchiveItems.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadIntegrity.h"
#include "platform/Platform.h"

#include <map>
#include <set>

namespace payload
{
    namespace
    {
        // Groups the digits in threes: 1234567 becomes "1234,567" at position 4, then "1,234,567"
        // at position 1. The number must not be negative, because a minus sign would be counted as
        // a digit.
        template <typename Number>
        juce::String withSeparators (Number number)
        {
            auto digits = juce::String (number);

            // Runs from right to left, so that a comma just put in never shifts a position still
            // to come. The condition at > 0 keeps a comma from landing in front of a number such
            // as 123.
            for (auto at = digits.length() - 3; at > 0; at -= 3)
                digits = digits.substring (0, at) + "," + digits.substring (at);

            return digits;
        }

        // Names inside a finding's text have to pass through here: Finding::toString escapes the
        // entry name but leaves the text as it is, and a line break in a name would split the
        // report line.
        juce::String quoted (const juce::String& name)
        {
            return "\"" + showControlCharacters (name) + "\"";
        }

        /** A list of quoted characters: "<"; "<" and ">"; "<", ">" and "?". */
        juce::String listOf (const juce::StringArray& items)
        {
            // With no item this gives an empty string and with one the item itself; the code below
            // needs at least two.
            if (items.size() < 2)
                return items.joinIntoString ({});

            auto allButLast = items;
            allButLast.remove (allButLast.size() - 1);
            return allButLast.joinIntoString (", ") + " and " + items[items.size() - 1];
        }

        /** Whether Windows takes the name (one part of a path) for a device, whatever follows its first dot. */
        juce::String findDeviceName (const juce::String& part)
        {
            // Cuts at the first dot before trimming, so "con .txt" gives "con ", then "con", then
            // "CON", and "nul.tar.gz" gives "NUL". Upper case makes the comparisons below
            // independent of the spelling, and is also how the name appears in the message.
            auto base = part.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ").toUpperCase();

            for (auto* device : { "CON", "PRN", "AUX", "NUL" })
                if (base == device)
                    return base;

            // Takes COM1 to COM9 and LPT1 to LPT9. The length test comes first: it makes base[3]
            // the last character and lets "COM10" and "COM" through as ordinary names; "COM0"
            // fails on the digit.
            if (base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT")) && base[3] >= '1' && base[3] <= '9')
                return base;

            return {};
        }

        /** Why Windows cannot hold a name (one part of a path) as it is spelt. */
        struct WindowsNameFault
        {
            /** The words that follow the name: "holds "?", which Windows does not allow in a name"; empty
                when Windows holds it. */
            juce::String fault;

            /** Windows takes the name, but strips its end: what is made is named otherwise. */
            bool isStripped = false;
        };

        // Gives the first fault that applies: characters Windows refuses, then a device name, then
        // an end that Windows strips. The callers rely on an empty fault meaning that the name is
        // fine, and on isStripped to choose between "installed under another name" and "cannot be
        // created".
        WindowsNameFault findWindowsNameFault (const juce::String& part)
        {
            // These two are steps in a path and not names. Without this exit the test for a final
            // dot below would report them.
            if (part == "." || part == "..")
                return {};

            juce::StringArray refused;
            auto hasControlCharacters = false;

            // Goes through the whole name instead of stopping at the first bad character, so that
            // one finding lists them together: "a<b?c?" gives "<" and "?", with the repeated "?"
            // named once.
            for (auto p = part.getCharPointer(); ! p.isEmpty();)
            {
                auto c = p.getAndAdvance();

                if (c < 32)
                    hasControlCharacters = true;
                else if (juce::String ("<>:\"|?*").containsChar (c))
                    refused.addIfNotAlreadyThere ("\"" + juce::String::charToString (c) + "\"");
            }

            // Added after the loop, so the words come last in the list: "<", "?" and control
            // characters. They are named as a group because printing them would spoil the line.
            if (hasControlCharacters)
                refused.add ("control characters");

            if (! refused.isEmpty())
                return { "holds " + listOf (refused) + ", which Windows does not allow in a name" };

            // Stands before the test of the last character, so "NUL." is reported as a device name
            // and not as a name that merely loses its dot.
            if (auto device = findDeviceName (part); device.isNotEmpty())
                return { "is the device name " + device + " (with any extension), which Windows opens instead of a file" };

            // The one case with isStripped set: the file does get made, only under a shorter name.
            if (part.endsWithChar ('.') || part.endsWithChar (' '))
                return { juce::String ("ends in a ") + (part.endsWithChar ('.') ? "dot" : "space") + ", which Windows strips", true };

            return {};
        }

        /** The links of a package as the extraction will have made them so far, from the archive alone. */
        class LinksInArchive final : public fileops::PackageLinks
        {
        public:
            // Declared by hand because the macro at the end declares a copy constructor, and with
            // that the compiler no longer supplies a default one.
            LinksInArchive() = default;

            void add (const juce::StringArray& place, const juce::String& linkText)
            {
                // The key is the place's parts joined by "/". findLink has to join them the same
                // way, or links would no longer be found.
                links[place.joinIntoString ("/")] = linkText;
            }

            bool findLink (const juce::StringArray& place, juce::String& linkText) const override
            {
                // A place that holds no link gives false and leaves linkText untouched.
                auto found = links.find (place.joinIntoString ("/"));

                if (found == links.end())
                    return false;

                linkText = found->second;
                return true;
            }

            bool findPlaceOfFullPath (const juce::String&, juce::StringArray&) const override
            {
                // The package folder is chosen on the user's machine: no full path can be known to lie in it.
                return false;
            }

        private:
            // From the place inside the package to the link's text as stored. Filled by
            // checkPackage as it moves through the entries, so it holds just the links of entries
            // already passed.
            std::map<juce::String, juce::String> links;

            JUCE_DECLARE_NON_COPYABLE (LinksInArchive)
        };

        // One run over one archive. The methods share the members below instead of passing results
        // along, so a Checker serves for a single call of run: a second one would add the same
        // findings again.
        class Checker final
        {
        public:
            // Keeps a reference, so the archive must outlive the Checker. The names are copied in
            // archive order, duplicates included, which spares the later loops from going through
            // the entries.
            explicit Checker (juce::ZipFile& zip) : archive (zip)
            {
                for (int i = 0; i < archive.getNumEntries(); ++i)
                    names.add (archive.getEntry (i)->filename);
            }

            // The order is part of the logic. checkMetadata and checkItems fill requiredNames,
            // requiredPrefixes, optionalPrefixes and installedItems; checkLetterCase,
            // checkWindowsNames and checkBinaries read them, and checkWindowsNames also reads the
            // findings made so far.
            std::vector<Finding> run()
            {
                // Does not end the run: the checks after it add their own errors, and this first
                // line tells the reader why there are so many.
                if (names.isEmpty())
                    error ("(archive)", "holds no entries: not a ZIP file, a damaged one or an empty one; every check "
                                        "below fails in turn");

                checkMetadata();
                auto productName = readText (&archive, productNameEntry.name);
                checkProductName (productName);

                // Without a product name the installer stops at once, and no item name can be known.
                if (productName.isNotEmpty())
                    checkItems (productName);

                // Runs without a product name too. The metadata names are in requiredNames by
                // then, so an entry that misses its name only by letter case is still explained.
                checkLetterCase();
                // Must come after checkItems, whose package walk records the refused entries that
                // this step leaves out.
                checkWindowsNames();

                // Holds only items found in the archive, so a missing item is not reported a
                // second time here.
                for (auto& item : installedItems)
                    checkBinaries (item);

                return findings;
            }

        private:
            juce::ZipFile& archive;
            juce::StringArray names;
            std::vector<Finding> findings;

            // Exact names and folder prefixes the installer looks for; and those of optional installers.
            juce::StringArray requiredNames, requiredPrefixes, optionalPrefixes;

            // The items the installer will install, in the form it takes them.
            std::vector<locations::ArchiveItem> installedItems;

            void error (const juce::String& entry, const juce::String& text)
            {
                findings.push_back ({ Finding::Severity::error, entry, text });
            }

            void warning (const juce::String& entry, const juce::String& text)
            {
                findings.push_back ({ Finding::Severity::warning, entry, text });
            }

            bool hasEntry (const juce::String& name) const
            {
                return names.contains (name);   // case-sensitive, like the installer
            }

            //==============================================================================
            void checkMetadata()
            {
                for (auto& required : requiredMetadata)
                {
                    // Added whether or not the entry is there: it is the missing ones that
                    // checkLetterCase can explain by a name in other letter case.
                    requiredNames.add (required.name);
                    auto consequence = juce::String (": the installer shows \"") + required.message
                                       + "\" and ends with exit code " + juce::String (required.exitCode);

                    // An entry gets one finding at most: the content is read only when the entry
                    // exists and the installer needs something in it.
                    if (! hasEntry (required.name))
                        error (required.name, "missing" + consequence);
                    else if (required.needsContent && readText (&archive, required.name).isEmpty())
                        error (required.name, "empty" + consequence);
                }
            }

            // Leads to one finding at most. A name that breaks an installed file name on Windows
            // is an error and ends the check; otherwise line breaks and outer blanks are gathered
            // into a single warning.
            void checkProductName (const juce::String& productName)
            {
                if (productName.isEmpty())
                    return;

                // A line break is the likelier slip, and its warning says what it does.
                if (! productName.containsAnyOf ("\r\n") && checkProductNameOnWindows (productName))
                    return;

                juce::StringArray faults;

                if (productName.containsAnyOf ("\r\n"))
                    faults.add ("a line break");

                // Breaks are taken out before looking for blanks, because trim removes them as
                // well. "App\n" is thus reported for its line break alone, while " App\n" is
                // reported for both.
                auto withoutBreaks = productName.removeCharacters ("\r\n");

                if (withoutBreaks.trim() != withoutBreaks)
                    faults.add ("blanks at its start or end");

                if (faults.isEmpty())
                    return;

                // Serves the message only: one item's names show the reader what the stored
                // product name turns into.
                auto example = locations::getArchiveItem (locations::Variant::vst64, productName);
                warning (productNameEntry.name,
                         "the product name " + quoted (productName) + " has " + faults.joinIntoString (" and ")
                             + "; the installer uses it as stored, so it becomes part of every installed file name ("
                             + quoted (example.targetName) + ") and of every item name it looks for ("
                             + quoted (example.archivePath) + ")");
            }

            /** The product name is part of every installed name, where Windows must hold it as it holds
                the names below the packages: one line for the first installed name that it cannot hold. */
            bool checkProductNameOnWindows (const juce::String& productName)
            {
                // Tests the complete target name instead of the product name, since what follows
                // the product name decides whether a final dot or a device name does harm.
                for (auto& item : locations::getArchiveItems (productName))
                {
                    auto found = findWindowsNameFault (item.targetName);

                    if (found.fault.isEmpty())
                        continue;

                    // Removes the whole run of dots and spaces at the end, as in "Name. ." which
                    // becomes "Name", to show the name the user would find on disk.
                    auto consequence = found.isStripped
                                           ? ": it is installed as " + quoted (item.targetName.trimCharactersAtEnd (". "))
                                                 + ", under another name than the installer gives it"
                                           : juce::String (": Windows cannot create it under that name, so the installer "
                                                           "fails there with \"Could not create\"");

                    error (productNameEntry.name, "the product name " + quoted (productName) + " is part of every installed "
                                                  "name, and " + quoted (item.targetName) + " " + found.fault + consequence);
                    // Stops at the first item: the others carry the same product name and would
                    // largely repeat the line. The result tells checkProductName to add no warning
                    // of its own.
                    return true;
                }

                return false;
            }

            //==============================================================================
            void checkItems (const juce::String& productName)
            {
                // Takes each possible item through the same stages: is its installer offered, is
                // its form acceptable, is it in the archive, and only then what it holds. A stage
                // that fails ends the item, so one mistake does not cause a string of findings.
                for (auto& item : locations::getArchiveItems (productName))
                {
                    // An item with no presence prefix is required in every payload. One with a
                    // prefix exists only when the archive has something under it.
                    auto created = item.presencePrefix.isEmpty() || hasFolder (&archive, item.presencePrefix);

                    if (! created)
                    {
                        // Not a fault, as the item is optional. The prefix is kept so that
                        // checkLetterCase can warn when it is there in other letter case.
                        optionalPrefixes.add (item.presencePrefix);
                        continue;
                    }

                    // checkForm has reported the item and put its name into requiredNames itself,
                    // so skipping the lines below loses nothing.
                    if (! checkForm (item))
                        continue;

                    // From here on the resolved form counts, as a file or as a package. Its path
                    // enters the list before the presence test, so that a missing item can still
                    // be matched against an entry in other letter case.
                    auto installed = locations::getInstalledForm (item, &archive);
                    (installed.isPackage ? requiredPrefixes : requiredNames).add (installed.archivePath);

                    // A package counts as present as soon as something lies under its prefix; a
                    // single file needs an entry of exactly that name.
                    auto present = installed.isPackage ? hasFolder (&archive, installed.archivePath) : hasEntry (installed.archivePath);

                    if (! present)
                    {
                        // An optional item becomes required once its prefix occurs, which can
                        // surprise whoever made the payload, so the message names the prefix that
                        // caused it.
                        auto why = item.presencePrefix.isEmpty()
                                       ? juce::String()
                                       : " (its installer exists because an entry name starts with " + quoted (item.presencePrefix) + ")";

                        error (installed.archivePath, (installed.isPackage ? "no entry starts with it" : "missing")
                                                          + juce::String (": after \"I Agree\" the installer shows \"path not found\" "
                                                                          "and ends with exit code 3000")
                                                          + why);
                        continue;
                    }

                    installedItems.push_back (installed);

                    if (installed.isPackage)
                    {
                        checkPackage (installed.archivePath);
                        checkRemovalByLaterVersions (installed);
                    }

                    // Asks both questions because an item that could come as a bundle may be
                    // present as a single file, which has no folder to look into.
                    if (installed.hasBundleForm() && installed.isPackage)
                        checkBundleBinary (installed);

                    checkPathLengths (installed, productName);
                }
            }

            /** The installer removes every file that its own payload holds, however many. A later version
                removes what this one installed only as far as its payload holds the same paths (in any
                letter case): of the others it refuses more than the limit, and leaves the library's files
                that the removal wildcard does not name. Said for parts where that is a real risk. */
            void checkRemovalByLaterVersions (const locations::ArchiveItem& item)
            {
                auto isLibrary = item.variant == locations::Variant::contentLibrary;
                juce::StringArray patterns;
                // The wildcard is a list parted by semicolons; no quote characters are given, so
                // quotes in it would stay part of a pattern.
                patterns.addTokens (locations::libraryRemovalWildcard, ";", {});
                int files = 0, named = 0;

                for (auto& entryName : names)
                {
                    auto name = fileops::getPackageEntryName (entryName, item.archivePath);

                    // Only files are counted; folders and entries without a path inside the
                    // package are passed over.
                    if (name.relative.isEmpty() || name.isFolder)
                        continue;

                    ++files;
                    // A file at the top of the package has no slash, and fromLastOccurrenceOf then
                    // returns the whole string, so the name is right there too.
                    auto fileName = name.relative.fromLastOccurrenceOf ("/", false, false);

                    for (auto& pattern : patterns)
                    {
                        if (fileName.matchesWildcard (pattern, true))
                        {
                            ++named;
                            // A file that two patterns match counts once.
                            break;
                        }
                    }
                }

                // For the library only the files that the wildcard names count towards the limit,
                // for other parts every file does. A library with many files of other kinds
                // therefore gives no warning.
                auto counted = isLibrary ? named : files;

                // Exactly the limit is still fine: even if a later version held none of these
                // paths, the number of foreign files would not exceed it.
                if (counted <= locations::maxForeignFilesToRemove)
                    return;

                auto what = isLibrary ? juce::String (named) + " files that the library's removal wildcard "
                                            + quoted (locations::libraryRemovalWildcard) + " names"
                                      : juce::String (files) + " files";

                warning (item.archivePath,
                         "holds " + what + ": this installer removes them all, but a later version removes them only "
                             "as far as its own payload holds the same paths, and refuses to update or uninstall (internal "
                             "error " + juce::String (isLibrary ? 57846 : 82468) + ") when more than "
                             + juce::String (locations::maxForeignFilesToRemove)
                             + " of them are not among its own: rename or drop at most that many from one version to the next"
                             + (isLibrary ? juce::String ("; the library's files of other kinds that a later version does not "
                                                          "hold stay on users' disks")
                                          : juce::String()));
            }

            /** Refuses a plug-in in a form that hosts do not load, or in two forms at once; false when the
                item's own checks would only repeat that. */
            bool checkForm (const locations::ArchiveItem& item)
            {
                auto forms = locations::findItemForms (item, archive);

                if (forms.singleFile && forms.bundle)
                {
                    // The caller skips an item refused here before it can add the name, so it is
                    // added now for checkLetterCase. The folder case below does the same.
                    requiredNames.add (item.archivePath);
                    error (item.archivePath, "is there both as a file and as the bundle folder " + quoted (item.bundlePath)
                                                 + ": give the plug-in in one form (the installer would install the file "
                                                   "and leave the bundle out)");
                    return false;
                }

                // The slash makes the difference: with it the path can only match things inside a
                // folder of that name, not the plug-in file itself.
                auto asFolder = item.archivePath + "/";

                if (item.variant == locations::Variant::clap64 && hasFolder (&archive, asFolder))
                {
                    requiredNames.add (item.archivePath);
                    error (asFolder, "is a folder: a " + item.formatName + " plug-in is one file, hosts do not load a folder "
                                     "of that name, and the installer looks for the file " + quoted (item.archivePath));
                    return false;
                }

                return true;
            }

            /** A bundle that holds no binary where hosts of its bitness look loads in none of them. */
            void checkBundleBinary (const locations::ArchiveItem& bundle)
            {
                // Relies on a package's archivePath ending in "/", as do the other places that
                // append a path inside the package to it.
                auto binary = bundle.archivePath + bundle.bundleBinary;

                if (hasEntry (binary))
                    return;

                // The bundle is unusable for x64 hosts either way, but with Arm binaries in it "no
                // host loads it" would be untrue, so that case has its own words. A 32-bit item
                // does not get this far, as Arm folders do not help its hosts.
                if (bundle.is64Bit && ! findArmBinaryFolders (bundle).isEmpty())
                    error (binary, "missing: the bundle " + quoted (bundle.archivePath) + " holds binaries for Windows on "
                                   "Arm only, so no host on x64 Windows loads it; the x64 binary belongs there");
                else
                    error (binary, "missing: the bundle " + quoted (bundle.archivePath) + " holds no binary for "
                                       + (bundle.is64Bit ? "64" : "32") + "-bit hosts there, so no host loads it");
            }

            //==============================================================================
            /** A folder of a bundle or package where hosts look for the binary, and the PE machines of binaries
                they load from it. */
            struct BinaryPlace
            {
                // Relative to the bundle, with the slash at its end. Empty in x86Place and
                // x64Place, whose users put the full entry name together themselves.
                const char* folder;
                // The machine expected, and a second one that is accepted as well, or none where
                // there is just one.
                juce::uint16 machine, otherMachine;
                // Goes into the error in the middle of a sentence, after "where", so it has to
                // read as a clause with the hosts as its subject: "they cannot load it" refers
                // back to them.
                const char* hosts;
            };

            // Marks an unused otherMachine. checkBinaries tests for it before comparing, so a
            // binary whose machine field happens to hold this value does not pass as a match.
            static constexpr juce::uint16 none = platform::machine::unknown;
            static constexpr juce::uint16 x86 = platform::machine::x86, x64 = platform::machine::x64,
                                          arm64 = platform::machine::arm64;

            static constexpr BinaryPlace x86Place { "", x86, none, "32-bit hosts look for an x86 binary (0x014C)" };
            static constexpr BinaryPlace x64Place { "", x64, none, "64-bit hosts look for an x64 binary (0x8664)" };

            // The ARM64EC header carries the x64 machine; an ARM64X binary carries ARM64's.
            static constexpr BinaryPlace vst3ArmPlaces[] = {
                { "Contents/arm64ec-win/", x64, arm64, "ARM64EC hosts look for an ARM64EC (0x8664) or ARM64X (0xAA64) binary" },
                { "Contents/arm64x-win/", arm64, none, "ARM64 and ARM64EC hosts look for an ARM64X binary (0xAA64)" },
                { "Contents/arm64-win/", arm64, none, "classic ARM64 hosts look for an ARM64 binary (0xAA64)" },
            };

            /** The Arm folders of a bundle that hold its binary ("arm64ec-win"), in the order above. */
            juce::StringArray findArmBinaryFolders (const locations::ArchiveItem& bundle) const
            {
                juce::StringArray folders;

                // Looks for the entry by exact name, so a folder that holds only other files does
                // not count. "Contents/arm64ec-win/" is cut after its first slash and loses the
                // last one, which leaves "arm64ec-win"; noteHostsServed compares with these short
                // names.
                for (auto& place : vst3ArmPlaces)
                    if (hasEntry (bundle.archivePath + place.folder + bundle.targetName))
                        folders.add (juce::String (place.folder).fromFirstOccurrenceOf ("/", false, false).trimCharactersAtEnd ("/"));

                return folders;
            }

            /** Every plug-in binary of the item where hosts load it: a binary of a machine that does not load
                there is an error, a file that is no PE file at all a warning. A 64-bit VST3 bundle with Arm
                binaries also gets a note of the hosts it serves. */
            void checkBinaries (const locations::ArchiveItem& item)
            {
                // Gathers the places to look at first, by kind of item, and then reads them in one
                // loop. The file name is the item's targetName in all of them.
                std::vector<std::pair<juce::String, BinaryPlace>> binaries;

                if (item.variant == locations::Variant::contentLibrary)
                    return;

                if (! item.isPackage)
                {
                    // A single file has no folder that tells its machine, so the item's bitness
                    // decides what is expected.
                    binaries.push_back ({ item.archivePath, item.is64Bit ? x64Place : x86Place });
                }
                else if (item.variant == locations::Variant::aax64)
                {
                    binaries.push_back ({ item.archivePath + "Contents/Win32/" + item.targetName, x86Place });
                    binaries.push_back ({ item.archivePath + "Contents/x64/" + item.targetName, x64Place });
                }
                else if (item.hasBundleForm())
                {
                    // Both are looked at whatever the item's own bitness is, because a bundle may
                    // carry binaries for other hosts beside those this item is for.
                    binaries.push_back ({ item.archivePath + "Contents/x86-win/" + item.targetName, x86Place });
                    binaries.push_back ({ item.archivePath + "Contents/x86_64-win/" + item.targetName, x64Place });

                    for (auto& place : vst3ArmPlaces)
                        binaries.push_back ({ item.archivePath + place.folder + item.targetName, place });

                    if (item.is64Bit)
                        noteHostsServed (item);
                }

                for (auto& [entryName, place] : binaries)
                {
                    auto index = archive.getIndexOfFileName (entryName);

                    // Nothing to report: a bundle may hold just some of these binaries. Whether
                    // the one it cannot do without is there is the business of checkBundleBinary.
                    if (index < 0)
                        continue;

                    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));
                    // An entry that gives no stream is treated like one without a PE header and
                    // gets the warning below.
                    auto found = stream != nullptr ? readPeMachine (*stream) : std::optional<juce::uint16>();

                    if (! found.has_value())
                        warning (entryName, "is no Windows binary (it has no PE header), so no host loads it; only a "
                                            "stand-in made for tests should look like this");
                    else if (*found != place.machine && (place.otherMachine == none || *found != place.otherMachine))
                        error (entryName, "is " + describeBinary (*found) + " where " + place.hosts
                                              + ": they cannot load it (a build of the wrong machine copied here?)");
                }
            }

            // Goes by which entries exist, not by what is in them: a binary of the wrong machine
            // still counts here and gets its own error from checkBinaries.
            void noteHostsServed (const locations::ArchiveItem& bundle)
            {
                auto armFolders = findArmBinaryFolders (bundle);

                // A bundle without Arm binaries needs no explanation, so the usual case stays
                // silent.
                if (armFolders.isEmpty())
                    return;

                auto hasX64 = hasEntry (bundle.archivePath + bundle.bundleBinary);
                // An arm64x-win folder counts on both lines, as its binary serves ARM64EC and
                // classic ARM64 hosts alike.
                auto ec = armFolders.contains ("arm64ec-win") || armFolders.contains ("arm64x-win");
                auto classic = armFolders.contains ("arm64-win") || armFolders.contains ("arm64x-win");

                juce::StringArray folders, served, notServed;

                if (hasX64)
                    folders.add ("x86_64-win");

                folders.addArray (armFolders);

                for (auto* hosts : { "x64 hosts", "emulated x64 hosts on Windows on Arm" })
                    (hasX64 ? served : notServed).add (hosts);

                // ARM64EC hosts have a fallback: with x86_64-win and arm64-win, ec is false, and
                // they are listed as served in emulated x64 code. With arm64-win alone they land
                // among those not served. Classic ARM64 hosts have no such fallback.
                if (ec)
                    served.add ("ARM64EC hosts (in Arm code)");
                else if (hasX64)
                    served.add ("ARM64EC hosts (in emulated x64 code)");
                else
                    notServed.add ("ARM64EC hosts");

                (classic ? served : notServed).add ("classic ARM64 hosts");

                auto text = "carries " + folders.joinIntoString (", ") + ": serves " + joinAsList (served);

                // Left off when the x64 binary and Arm binaries for both kinds of Arm host are
                // there, as nobody is left out then.
                if (! notServed.isEmpty())
                    text << "; " << joinAsList (notServed) << " load none of its binaries";

                findings.push_back ({ Finding::Severity::note, bundle.archivePath, text });
            }

            /** "a, b and c". */
            static juce::String joinAsList (const juce::StringArray& items)
            {
                if (items.size() < 2)
                    return items.joinIntoString ("");

                // The third argument is a number of items, not an end index: for three items it
                // joins two, "a, b", and the last follows after "and".
                return items.joinIntoString (", ", 0, items.size() - 1) + " and " + items[items.size() - 1];
            }

            static juce::String describeBinary (juce::uint16 machine)
            {
                auto name = platform::machine::getName (machine);
                // Padded to four digits, so 0x14c appears as 0x014C, the way the texts of the
                // places above write it.
                auto hex = "0x" + juce::String::toHexString ((int) machine).toUpperCase().paddedLeft ('0', 4);

                // Such a name already consists of the word and a number, and would read badly
                // after "an"; the hexadecimal value alone says the same.
                if (name.startsWith ("machine "))
                    return "a binary of PE machine " + hex;

                return "an " + name + " binary (PE machine " + hex + ")";
            }

            /** Paths that a Windows without long paths enabled refuses, in the folder a typical 64-bit Windows
                proposes: one warning per part, naming its longest path. */
            void checkPathLengths (const locations::ArchiveItem& item, const juce::String& productName)
            {
                // The folder is only a typical default, as the user's choice is not known here;
                // that is why the result is a warning and not an error.
                auto target = locations::getTypicalDefaultFolder (item, productName) + "\\" + item.targetName;
                juce::String longestEntry, longestPath;
                int tooLong = 0;

                // Counts the paths that are too long and remembers the longest. The comparison is
                // strict, so of several with the same length the first is named.
                auto measure = [&] (const juce::String& entryName, const juce::String& path, InstalledKind kind)
                {
                    if (! isRefusedWithoutLongPaths (path.length(), kind))
                        return;

                    ++tooLong;

                    if (path.length() > longestPath.length())
                    {
                        longestEntry = entryName;
                        longestPath = path;
                    }
                };

                // The item itself is measured as well: the package folder, or the single file,
                // which is then the only path.
                measure (item.archivePath, target, item.isPackage ? InstalledKind::folder : InstalledKind::file);

                // The test of isPackage sits in the loop's condition, so for a single file the
                // loop does not run at all.
                for (int i = 0; item.isPackage && i < archive.getNumEntries(); ++i)
                {
                    auto* entry = archive.getEntry (i);
                    auto name = fileops::getPackageEntryName (entry->filename, item.archivePath);
                    // The kind matters because the three have different limits; see
                    // isRefusedWithoutLongPaths.
                    auto kind = name.isFolder ? InstalledKind::folder
                                              : (entry->isSymbolicLink ? InstalledKind::link : InstalledKind::file);

                    if (name.relative.isNotEmpty())
                        measure (entry->filename, target + "\\" + name.relative.replaceCharacter ('/', '\\'), kind);
                }

                if (tooLong == 0)
                    return;

                warning (longestEntry, "installed as " + quoted (longestPath) + " in the default folder, "
                                           + juce::String (longestPath.length()) + " characters"
                                           + (tooLong > 1 ? " (the longest of " + juce::String (tooLong) + " such paths of this part)"
                                                          : juce::String())
                                           + ": " + describeLongPathRule() + ", so users without them cannot install it");
            }

            /** Goes through the package as the extraction will, reporting every entry it would fail on. */
            void checkPackage (const juce::String& prefix)
            {
                // The tests follow the order of the extraction, and an entry leaves the loop at
                // the first one that would keep it from being made. Links and folders are recorded
                // as the loop goes, so an entry is judged only by what earlier entries have made;
                // sorting the entries first would hide faults of order.
                LinksInArchive links;
                std::set<juce::String> folders;   // places created so far, with every parent
                std::set<juce::String> namesDone; // of two entries with one name, the installer takes the first
                fileops::PlacesOnWindows placesOnWindows (prefix);

                for (int i = 0; i < archive.getNumEntries(); ++i)
                {
                    auto* entry = archive.getEntry (i);
                    auto name = fileops::getPackageEntryName (entry->filename, prefix);

                    // The name is recorded only if it lies in this package, because the first half
                    // of the condition decides before the insertion runs. A second entry with the
                    // same full name is skipped without a finding.
                    if (name.relative.isEmpty() || ! namesDone.insert (entry->filename).second)
                        continue;

                    // A fresh walk for each entry, since it holds that entry's place; what carries
                    // over from entry to entry is in links, which it consults.
                    fileops::PackageWalk walk (links);
                    auto refusal = walk.placeEntry (name);

                    if (refusal != fileops::Refusal::none)
                    {
                        refused (entry->filename, fileops::describe (refusal));
                        continue;
                    }

                    // What a folder left out held is said with it.
                    auto onWindows = placesOnWindows.take (entry->filename, walk.entryPlace, name.isFolder);

                    if (onWindows.verdict == fileops::PlacesOnWindows::Verdict::clashes)
                        error (entry->filename, "differs from " + quoted (onWindows.earlierEntry) + " only in letter case, "
                                                "which Windows does not tell apart: the installer installs the first of the "
                                                "two and leaves this one out" + (name.isFolder ? ", with everything in it" : ""));

                    // Leaves without a word for any other verdict than a clash, as the folder that
                    // caused it has been reported above.
                    if (onWindows.verdict != fileops::PlacesOnWindows::Verdict::taken)
                        continue;

                    auto place = walk.entryPlace;

                    // A folder at a, b, c records "a/b/c", "a/b" and "a", so a later file in any
                    // of the three finds its parent.
                    if (name.isFolder)
                    {
                        // Creating a folder creates its missing parents too.
                        for (auto folder = place; ! folder.isEmpty(); folder.remove (folder.size() - 1))
                            folders.insert (folder.joinIntoString ("/"));

                        continue;
                    }

                    auto parent = place;
                    parent.remove (parent.size() - 1);

                    // Looks for the direct parent alone. For a file at a/b/x the folder "a" is not
                    // enough: "a/b" must have been recorded. A file at the top has an empty
                    // parent, the package folder itself, and needs no entry for it. The entry goes
                    // on to the tests below, so it can be reported for a second reason.
                    if (! parent.isEmpty() && folders.count (parent.joinIntoString ("/")) == 0)
                    {
                        auto folderName = prefix + parent.joinIntoString ("/") + "/";
                        error (entry->filename, "comes before the directory entry of its folder " + quoted (folderName)
                                                    + " (or that entry is missing): the extraction stops there, the installer "
                                                      "shows \"Could not create\" and leaves the package incomplete");
                    }

                    // Opened for plain files too, not just for links, to find entries that the
                    // extraction could not read.
                    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));

                    if (stream == nullptr)
                    {
                        error (entry->filename, "cannot be opened: the installer shows internal error 553565732 and skips it");
                        continue;
                    }

                    if (entry->isSymbolicLink)
                    {
                        auto linkText = readLinkText (*stream);

                        if (linkText.isEmpty())
                        {
                            error (entry->filename, "is a link whose target is empty or not UTF-8: the extraction makes "
                                                    "no link and stops there, the installer shows \"Failed to create "
                                                    "symbolic link\" and leaves the package incomplete");
                            continue;
                        }

                        // Works on the same walk as placeEntry above, and must come after it: a
                        // relative target can only be judged from where the link itself lies.
                        refusal = walk.placeLinkTarget (linkText);

                        if (refusal != fileops::Refusal::none)
                        {
                            // Too many links in a row is a reason of its own and is described as
                            // such; the other refusals of a target are worded as lying outside the
                            // package, with the target shown.
                            refused (entry->filename, refusal == fileops::Refusal::tooManyLinks
                                                          ? fileops::describe (refusal)
                                                          : "its target " + quoted (linkText) + " lies outside the package folder");
                            continue;
                        }

                        // Recorded only after the target has been accepted, so a refused link has
                        // no effect on how later entries are placed.
                        links.add (place, linkText);
                    }
                }
            }

            void refused (const juce::String& entryName, const juce::String& reason)
            {
                // checkWindowsNames recognises these findings by their opening words, "refused by
                // the extraction". Whoever changes them here must change them there, or such
                // entries are reported twice.
                error (entryName, "refused by the extraction (" + reason + "): the installer shows \"Refused to write "
                                  "outside the package folder\" and leaves the package incomplete");
            }

            //==============================================================================
            /** Names below the packages that Windows cannot hold, one line for each: for a folder, not again for
                everything in it. Entries the extraction refuses are reported as such already. */
            void checkWindowsNames()
            {
                std::set<juce::String> refusedEntries, faultyPaths;

                // Picks the entries by the start of the text, as a Finding has no field for its
                // cause. Findings must therefore be complete for the packages before this method
                // runs.
                for (auto& finding : findings)
                    if (finding.text.startsWith ("refused by the extraction"))
                        refusedEntries.insert (finding.entry);

                for (auto& prefix : requiredPrefixes)
                {
                    for (auto& entryName : names)
                    {
                        // Only the part below the package's prefix is split and tested; the names
                        // of the packages themselves are covered by checkProductNameOnWindows.
                        auto parts = fileops::splitPackagePath (fileops::getPackageEntryName (entryName, prefix).relative);

                        if (parts.isEmpty() || refusedEntries.count (entryName) != 0)
                            continue;

                        for (int i = 0; i < parts.size(); ++i)
                        {
                            auto found = findWindowsNameFault (parts[i]);

                            if (found.fault.isEmpty())
                                continue;

                            // The path down to and including the faulty part, which is what makes
                            // the report one line per name: for "con/", "con/a" and "con/b" it is
                            // "con" each time, and only the first is inserted and reported.
                            auto path = parts.joinIntoString ("/", 0, i + 1);

                            if (faultyPaths.insert (path).second)
                                error (entryName, "its name " + quoted (parts[i]) + " " + found.fault
                                                      + (found.isStripped ? ": the file is installed under another name than the entry's, "
                                                                            "which the uninstallation does not find"
                                                                          : ": Windows cannot create it under that name, so the "
                                                                            "extraction stops there with \"Could not create\" and "
                                                                            "leaves the package incomplete"));

                            // Leaves the entry at its first faulty part, reported or not. For
                            // "a?/b?" only "a?" is named.
                            break;
                        }
                    }
                }
            }

            //==============================================================================
            /** Names that the installer would not find because only the letter case differs. */
            void checkLetterCase()
            {
                // Shared by the three tests below. Whole entry names go in for required names, but
                // only the matched start for prefixes, so a folder in the wrong letter case gives
                // one finding however many entries it holds.
                std::set<juce::String> reported;

                for (auto& name : names)
                {
                    // The insertion stands last in the condition on purpose: it changes the set,
                    // and must happen only for a name that is really going to be reported.
                    for (auto& required : requiredNames)
                        if (name != required && name.equalsIgnoreCase (required) && reported.insert (name).second)
                            error (name, "differs from " + quoted (required) + " only in letter case; the installer "
                                         "compares names exactly and does not take it for that entry");

                    for (auto& prefix : requiredPrefixes)
                    {
                        // If the name is shorter than the prefix, this is the whole name, and the
                        // comparison fails on the different length.
                        auto start = name.substring (0, prefix.length());

                        if (start != prefix && start.equalsIgnoreCase (prefix) && reported.insert (start).second)
                            error (name, "starts with " + quoted (start) + ", which differs from " + quoted (prefix)
                                             + " only in letter case; the installer compares names exactly and "
                                               "does not install it");
                    }

                    // Only a warning, unlike the two tests above: the installer works without an
                    // optional item and merely does not offer it.
                    for (auto& prefix : optionalPrefixes)
                    {
                        auto start = name.substring (0, prefix.length());

                        if (start != prefix && start.equalsIgnoreCase (prefix) && reported.insert (start).second)
                            warning (name, "starts with " + quoted (start) + ", which differs from " + quoted (prefix)
                                               + " only in letter case; the installer offers nothing for it");
                    }
                }
            }

            JUCE_DECLARE_NON_COPYABLE (Checker)
        };
    }

    // Expects the stream at the start of the binary and only ever reads forward, so it suits a
    // compressed ZIP entry, which cannot simply be positioned. Gives no value for input that is
    // too short or has the wrong marks.
    std::optional<juce::uint16> readPeMachine (juce::InputStream& in)
    {
        // The DOS header's "MZ" and, at the offset it gives, "PE\0\0" and the machine field.
        juce::uint8 dosHeader[64] {};

        if (in.read (dosHeader, (int) sizeof (dosHeader)) != (int) sizeof (dosHeader) || dosHeader[0] != 'M' || dosHeader[1] != 'Z')
            return std::nullopt;

        // Widened to 64 bits so that an offset from 2^31 up stays positive and is caught by the
        // upper limit below. The bytes 80 00 00 00 give 128, which leaves 64 bytes to skip after
        // the header.
        auto peOffset = (juce::int64) juce::ByteOrder::littleEndianInt (dosHeader + 0x3c);

        // An offset below 64 would point back into bytes already read, which this forward reading
        // cannot reach; the upper limit bounds how much a false offset makes it read.
        if (peOffset < (juce::int64) sizeof (dosHeader) || peOffset > maxPeHeaderOffset)
            return std::nullopt;

        // Not InputStream::skipNextBytes, which goes on for ever on a ZIP entry whose stored size runs past the
        // end of the file: each read there gives nothing, and the entry never counts as exhausted.
        juce::uint8 skipped[1024];

        for (auto left = peOffset - (juce::int64) sizeof (dosHeader); left > 0;)
        {
            // Reads in pieces of at most 1024 bytes: 2,500 bytes go as 1024, 1024 and 452. A short
            // read is fine, since only what came is taken off.
            auto got = in.read (skipped, (int) juce::jmin (left, (juce::int64) sizeof (skipped)));

            // Ends the loop when the data runs out before the offset is reached. Without it left
            // would never shrink.
            if (got <= 0)
                return std::nullopt;

            left -= got;
        }

        juce::uint8 peHeader[6] {};

        // Four bytes of signature and two of machine. Read as a little-endian number, "PE\0\0" is
        // 0x00004550, because "P" is 0x50 and "E" is 0x45.
        if (in.read (peHeader, (int) sizeof (peHeader)) != (int) sizeof (peHeader)
            || juce::ByteOrder::littleEndianInt (peHeader) != 0x00004550)
            return std::nullopt;

        // The bytes 64 86 give 0x8664.
        return juce::ByteOrder::littleEndianShort (peHeader + 4);
    }

    // Turns line feeds, carriage returns and tabs into two visible characters each; other control
    // characters stay as they are.
    juce::String showControlCharacters (const juce::String& text)
    {
        return text.replace ("\n", "\\n").replace ("\r", "\\r").replace ("\t", "\\t");
    }

    // Escapes the entry but not the text, so whoever writes a text has to escape the names in it,
    // as quoted does.
    juce::String Finding::toString() const
    {
        auto kind = severity == Severity::error ? "error: " : severity == Severity::warning ? "warning: " : "note: ";
        return juce::String (kind) + showControlCharacters (entry) + ": " + text;
    }

    std::vector<Finding> checkPayload (juce::ZipFile& archive)
    {
        // Comes before the Checker because its work is comparing names, and the installer would
        // not get as far as reading them.
        if (! hasValidNames (archive))
            return { { Finding::Severity::error, "(archive)",
                       "an entry name is not valid UTF-8: the installer takes the payload for damaged and stops at "
                       "start-up as without one, with exit code 2004" } };

        return Checker (archive).run();
    }

    // The full check, for the bytes of a ZIP. The overload above sees only an opened archive and
    // so cannot test the end records, the directory or the checksums, which are examined here
    // around a call to it.
    std::vector<Finding> checkPayload (const juce::MemoryBlock& zip)
    {
        // Said alone: the installer takes such a payload for damaged at start-up, before anything else counts.
        if (auto tooMany = describeTooManyEntries (zip); tooMany.isNotEmpty())
            return { { Finding::Severity::error, "(archive)", tooMany } };

        // Has to pass before the archive is opened, since the entries read from it are only as
        // good as the directory they come from.
        if (auto damage = findDirectoryDamage (zip.getData(), zip.getSize()); damage.isNotEmpty())
            return { { Finding::Severity::error, "(archive)", describeDamagedDirectory (damage) } };

        auto archive = openArchive (zip.getData(), zip.getSize());

        // The same words as in the overload above; the two should be changed together.
        if (archive == nullptr)
            return { { Finding::Severity::error, "(archive)",
                       "an entry name is not valid UTF-8: the installer takes the payload for damaged and stops at "
                       "start-up as without one, with exit code 2004" } };

        auto findings = checkPayload (*archive);

        // Put in front of the other findings because it concerns the archive as a whole. A warning
        // only: the installer does not read the Zip64 records.
        if (auto locator = describeBrokenZip64Locator (zip); locator.isNotEmpty())
            findings.insert (findings.begin(), { Finding::Severity::warning, "(archive)", locator });

        // Used by entry index in the loop below, so it must hold one element per entry, in the
        // archive's order.
        auto checksums = readEntryChecksums (zip.getData(), zip.getSize(), *archive);

        // Every entry, as the installer checks itself at start-up: one that fails is a damaged installer.
        for (int i = 0; i < archive->getNumEntries(); ++i)
            if (auto damage = verifyEntry (*archive, i, checksums[(size_t) i]); damage != EntryDamage::none)
                findings.push_back ({ Finding::Severity::error, archive->getEntry (i)->filename,
                                      describe (damage) + ": the installer takes itself for damaged, shows \""
                                          + juce::String (damagedPayloadTitle) + "\" and ends with exit code "
                                          + juce::String (damagedPayloadExitCode) + " before it changes anything" });

        return findings;
    }

    // The text for a fault found by findDirectoryDamage, kept in one place with the title and exit
    // code taken from the shared constants.
    juce::String describeDamagedDirectory (const juce::String& damage)
    {
        return "its central directory is damaged (" + damage + "): the installer takes itself for damaged, shows \""
             + juce::String (damagedPayloadTitle) + "\" and ends with exit code " + juce::String (damagedPayloadExitCode)
             + " before it changes anything";
    }

    juce::String describeTooManyEntries (const juce::MemoryBlock& zip)
    {
        auto declared = countDeclaredEntries (zip);

        // Exactly the maximum passes. So does the -1 for data without an end record: it is no
        // matter of too many entries, and is left to the check of the directory.
        if (declared <= maxPayloadEntries)
            return {};

        return "the ZIP holds " + withSeparators (declared) + " entries (counted in Zip64 records) but the installer reads at most "
             + withSeparators (maxPayloadEntries) + " and knows no Zip64 records, so it takes its directory for damaged, shows \""
             + juce::String (damagedPayloadTitle) + "\" and ends with exit code " + juce::String (damagedPayloadExitCode)
             + ": a payload holds at most " + withSeparators (maxPayloadEntries) + " files and folders";
    }

    namespace
    {
        /** Where the end record lies and what its Zip64 locator, if it has one, says. */
        struct EndRecords
        {
            // Stays -1 when the data holds no end record.
            juce::int64 end = -1;
            bool hasLocator = false;
            juce::uint64 zip64End = 0; // as the locator gives it
            // True only once the offset has been checked against the data's bounds and the
            // signature found there. zip64End must not be used as an index before that.
            bool zip64EndFound = false;
        };

        // Searches backwards from the last position where the record's 22 fixed bytes fit. With
        // fewer than 22 bytes the start is negative, the loop does not run and the result keeps
        // its defaults.
        EndRecords findEndRecords (const juce::MemoryBlock& zip)
        {
            auto* data = static_cast<const juce::uint8*> (zip.getData());
            auto size = (juce::int64) zip.getSize();
            EndRecords records;

            // The end record is the last one in the file, followed by a comment of at most 65,535 bytes.
            for (auto end = size - 22; end >= 0 && end >= size - 22 - 65535; --end)
            {
                if (juce::ByteOrder::littleEndianInt (data + end) != 0x06054b50)
                    continue;

                records.end = end;
                // The locator is 20 bytes long and lies directly before the end record; the test
                // of its signature tells whether there is one.
                auto locator = end - 20;

                if (locator >= 0 && juce::ByteOrder::littleEndianInt (data + locator) == 0x07064b50)
                {
                    records.hasLocator = true;
                    records.zip64End = juce::ByteOrder::littleEndianInt64 (data + locator + 8);

                    // The offset is the file's to choose, up to 2^64 - 1: compared without adding to it, so that
                    // none wraps round into the file. The record's 56 bytes lie before the locator.
                    constexpr juce::int64 zip64EndSize = 56;
                    // The order of the three tests protects the read in the last one. With the
                    // locator at 1,000, offsets up to 944 pass, as 944 + 56 is 1,000. A locator
                    // below 56 must fail first, because the difference would be negative and turn
                    // into a huge unsigned number.
                    records.zip64EndFound = locator >= zip64EndSize && records.zip64End <= (juce::uint64) (locator - zip64EndSize)
                                            && juce::ByteOrder::littleEndianInt (data + records.zip64End) == 0x06064b50;
                }

                // The first hit from the back decides, with or without a locator; signatures
                // further to the front are not considered.
                break;
            }

            return records;
        }
    }

    // The number the ZIP claims, not one counted from its directory: the 64-bit total if a Zip64
    // end record was found, otherwise the 16-bit one, and -1 if there is no end record.
    juce::int64 countDeclaredEntries (const juce::MemoryBlock& zip)
    {
        auto* data = static_cast<const juce::uint8*> (zip.getData());
        auto records = findEndRecords (zip);

        if (records.end < 0)
            return -1;

        // The total stands 32 bytes into the record. It is capped before the cast, because a value
        // from 2^63 up would turn negative and slip under the limit in describeTooManyEntries.
        if (records.zip64EndFound)
            return (juce::int64) juce::jmin (juce::ByteOrder::littleEndianInt64 (data + records.zip64End + 32),
                                             (juce::uint64) std::numeric_limits<juce::int64>::max());

        // The total stands 10 bytes into the end record and has 16 bits, so this path gives at
        // most 65,535.
        return juce::ByteOrder::littleEndianShort (data + records.end + 10);
    }

    juce::String describeBrokenZip64Locator (const juce::MemoryBlock& zip)
    {
        auto records = findEndRecords (zip);

        // Silent both for an archive without a locator and for one whose locator is right; only a
        // locator that leads nowhere is described.
        if (! records.hasLocator || records.zip64EndFound)
            return {};

        return "its Zip64 end record locator gives the offset " + withSeparators (records.zip64End)
             + ", where no Zip64 end record lies: the installer reads only the end record and is not hindered, but "
               "ZIP tools that read Zip64 records take the archive for damaged";
    }

    // The length is that of the full path. The limits are the first lengths refused, hence the >=
    // in the three cases.
    bool isRefusedWithoutLongPaths (int pathLength, InstalledKind kind)
    {
        switch (kind)
        {
            case InstalledKind::folder: return pathLength >= windowsFolderPathLimit;
            // A file is first written under a longer temporary name, so that name has to fit as
            // well. A link is tested without the addition.
            case InstalledKind::file:   return pathLength + fileops::temporaryNameExtraLength >= windowsPathLimit;
            case InstalledKind::link:   return pathLength >= windowsPathLimit;
        }

        // Reached only by a value outside the enumeration, which then counts as refused.
        return true;
    }

    // Builds its numbers from the constants that isRefusedWithoutLongPaths compares with, so the
    // text follows a changed limit by itself; a changed rule has to be reworded here by hand.
    juce::String describeLongPathRule()
    {
        return "Windows refuses, unless long paths are enabled, folders of " + juce::String (windowsFolderPathLimit)
             + " characters or more and files of " + juce::String (windowsPathLimit - fileops::temporaryNameExtraLength)
             + " or more (a file is first written under a temporary name "
             + juce::String (fileops::temporaryNameExtraLength) + " characters longer, and from "
             + juce::String (windowsPathLimit) + " that fails)";
    }

    // An empty result means that the payload fits; exactly the maximum still does.
    juce::String describeOversizedPayload (juce::int64 payloadSize)
    {
        if (payloadSize <= maxPayloadSize)
            return {};

        return "the payload is " + withSeparators (payloadSize) + " bytes; the installer supports at most "
             + withSeparators (maxPayloadSize)
             + " bytes (the 32-bit program carries it inside its own image, within the 2 GB that 32-bit Windows gives it)";
    }
}
