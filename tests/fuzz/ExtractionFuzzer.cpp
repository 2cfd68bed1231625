// The extraction of a package built from fuzzed entries. Each input line is one entry: its first byte
// picks the kind (low two bits: file, folder, link, deflated file), the name runs to the first tab, the
// rest is the content or the link's text. In names and texts, byte 1 stands for the full path of the
// scratch root, byte 2 for that of the package folder, so full paths that lead out can be found.
// Invariants: nothing outside the package folder is created, changed or deleted; no crash; no endless loop.
#include "fileops/ArchiveExtraction.h"
#include "payload/PayloadArchive.h"
#include "support/RawZip.h"

#include <unistd.h>

namespace
{
juce::File scratchRoot;
juce::File packageFolder;

/** Every path below the root outside the package folder, with what makes it what it is. */
juce::StringArray describeOutside()
{
    juce::StringArray lines;

    for (const auto& entry : juce::RangedDirectoryIterator (scratchRoot, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        auto file = entry.getFile();

        if (file.isAChildOf (packageFolder))
            continue;

        auto line = file.getRelativePathFrom (scratchRoot);

        if (file.isSymbolicLink())
            line << " -> " << file.getNativeLinkedTarget();
        else if (file.isDirectory())
            line << "/";
        else
            line << " = " << file.loadFileAsString();

        lines.add (line);
    }

    lines.sort (false);
    return lines;
}

juce::MemoryBlock expand (const uint8_t* start, const uint8_t* end)
{
    juce::MemoryOutputStream out;

    for (auto* p = start; p < end; ++p)
    {
        if (*p == 1)
            out << scratchRoot.getFullPathName();
        else if (*p == 2)
            out << packageFolder.getFullPathName();
        else
            out.writeByte ((char) *p);
    }

    return out.getMemoryBlock();
}

void freshPackageFolder()
{
    packageFolder.deleteRecursively (false);
    packageFolder.createDirectory();

    // A link to the outside that was already there, as a user's earlier installation may have left.
    juce::File::createSymbolicLink (packageFolder.getChildFile ("Halls"), scratchRoot.getChildFile ("outside").getFullPathName(), false);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto base = juce::File ("/dev/shm").isDirectory() ? juce::File ("/dev/shm") : juce::File::getSpecialLocation (juce::File::tempDirectory);
    scratchRoot = base.getChildFile ("plugstall-extraction-fuzz-" + juce::String (getpid()));
    scratchRoot.deleteRecursively();
    packageFolder = scratchRoot.getChildFile ("Plugins/Brivance.pkg");

    scratchRoot.getChildFile ("outside/kept.txt").create();
    scratchRoot.getChildFile ("outside/kept.txt").replaceWithText ("kept");
    scratchRoot.getChildFile ("Plugins/neighbour.txt").create();
    scratchRoot.getChildFile ("home").createDirectory();

    // JUCE takes a leading "~" for the home folder: it must lie where a change would be seen.
    setenv ("HOME", scratchRoot.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    std::atexit ([]
                 { scratchRoot.deleteRecursively (false); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    freshPackageFolder();
    auto before = describeOutside();

    RawZip zip;
    auto* end = data + size;

    for (auto* line = data; line < end;)
    {
        auto* lineEnd = std::find (line, end, (uint8_t) '\n');
        auto kind = *line & 3;
        auto* nameStart = line + 1;
        auto* tab = std::find (nameStart, lineEnd, (uint8_t) '\t');

        juce::MemoryOutputStream name;
        name << "Pkg/";
        name << expand (std::min (nameStart, lineEnd), tab);
        auto content = expand (std::min (tab + 1, lineEnd), lineEnd);

        auto& entry = zip.addRawName (name.getMemoryBlock(), kind == 1 ? juce::MemoryBlock() : content);
        entry.isFolder = kind == 1;
        entry.isLink = kind == 2;
        entry.deflate = kind == 3;
        line = lineEnd + 1;
    }

    auto bytes = zip.build();
    // The installer never extracts from an archive whose names are not valid UTF-8.
    if (auto archive = payload::openArchive (bytes.getData(), bytes.getSize()))
        fileops::extractPackage (*archive, payload::readEntryChecksums (bytes.getData(), bytes.getSize(), *archive),
                                 "Pkg/", packageFolder);

    auto after = describeOutside();

    if (before != after)
    {
        fprintf (stderr, "Changed outside the package folder.\nBefore:\n%s\nAfter:\n%s\n",
                 before.joinIntoString ("\n").toRawUTF8(), after.joinIntoString ("\n").toRawUTF8());
        abort();
    }

    return 0;
}
