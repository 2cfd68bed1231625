// Build-time tool: makes the sample product folder and packs a product folder into a payload ZIP.
//
//   plugstall_pack make-sample <sample dir> <output folder> <scale> [<changes>...]
//   plugstall_pack pack <product folder> <output zip>

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "plugstall_pack: " << message << std::endl;
        return 1;
    }

    // Plug-in binaries are stand-ins: deterministic bytes that compress about as well as real code.
    juce::MemoryBlock makeStandInBinary (const juce::String& name, juce::int64 size)
    {
        juce::MemoryBlock block ((size_t) size);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        auto state = (juce::uint64) name.hashCode64() | 1u;

        for (juce::int64 i = 0; i < size; ++i)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            auto random = (juce::uint8) (state >> 56);
            bytes[i] = (i / 4096) % 2 == 0 ? random : (juce::uint8) ((i * 7) & 0x3f);
        }

        return block;
    }

    /** Applies one list of generated files to the product folder:
            file <bytes> <path>      a stand-in binary (bytes multiplied by the scale)
            dir <path>               an empty folder
            copy <path> => <path>    a file of the folder copied to another place in it
            remove <path>            a file or folder taken out of it */
    int applyList (const juce::File& list, const juce::File& output, int scale)
    {
        juce::StringArray lines;

        if (! list.existsAsFile())
            return fail ("no list " + list.getFullPathName());

        list.readLines (lines);

        for (auto& line : lines)
        {
            auto trimmed = line.trim();

            if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
                continue;

            auto kind = trimmed.upToFirstOccurrenceOf (" ", false, false);
            auto rest = trimmed.fromFirstOccurrenceOf (" ", false, false).trim();

            if (kind == "dir")
            {
                if (! output.getChildFile (rest).createDirectory())
                    return fail ("cannot create " + rest);
            }
            else if (kind == "file")
            {
                auto size = rest.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue() * scale;
                auto path = rest.fromFirstOccurrenceOf (" ", false, false).trim();
                auto file = output.getChildFile (path);

                if (! file.getParentDirectory().createDirectory()
                    || ! file.replaceWithData (makeStandInBinary (path, size).getData(), (size_t) size))
                    return fail ("cannot write " + path);
            }
            else if (kind == "copy" && rest.contains (" => "))
            {
                auto from = output.getChildFile (rest.upToFirstOccurrenceOf (" => ", false, false).trim());
                auto to = output.getChildFile (rest.fromFirstOccurrenceOf (" => ", false, false).trim());

                if (! to.getParentDirectory().createDirectory() || ! from.copyFileTo (to))
                    return fail ("cannot copy " + rest);
            }
            else if (kind == "remove")
            {
                if (! output.getChildFile (rest).deleteRecursively())
                    return fail ("cannot remove " + rest);
            }
            else
            {
                return fail ("unknown line in " + list.getFileName() + ": " + line);
            }
        }

        return 0;
    }

    /** The sample tree with its generated files, then any further lists of changes in their order. */
    int makeSample (const juce::File& sampleDir, const juce::File& output, int scale, const juce::Array<juce::File>& changes)
    {
        auto tree = sampleDir.getChildFile ("Brivance");

        if (! tree.isDirectory())
            return fail ("no sample tree in " + sampleDir.getFullPathName());

        output.deleteRecursively();

        if (! tree.copyDirectoryTo (output))
            return fail ("cannot copy the sample tree to " + output.getFullPathName());

        if (auto result = applyList (sampleDir.getChildFile ("generated.txt"), output, scale); result != 0)
            return result;

        for (auto& list : changes)
            if (auto result = applyList (list, output, scale); result != 0)
                return result;

        return 0;
    }

    bool isStoredUncompressed (const juce::File& file)
    {
        return file.hasFileExtension ("ico;png;jpg;jpeg;gif;zip");
    }

    /** JUCE's builder stamps a link entry with the link's own modification time. Every entry gets the same
        fixed time instead, so that the bytes depend on the folder's names and contents alone. */
    bool setFixedTimes (juce::MemoryBlock& zip)
    {
        constexpr int dosTime = 0;                                   // 00:00:00
        constexpr int dosDate = ((2020 - 1980) << 9) | (1 << 5) | 1; // 1 January 2020

        auto* data = static_cast<juce::uint8*> (zip.getData());
        auto size = (juce::int64) zip.getSize();
        auto read16 = [data] (juce::int64 at) { return (juce::int64) juce::ByteOrder::littleEndianShort (data + at); };
        auto read32 = [data] (juce::int64 at) { return (juce::int64) juce::ByteOrder::littleEndianInt (data + at); };

        auto write16 = [data] (juce::int64 at, int value)
        {
            data[at] = (juce::uint8) (value & 0xff);
            data[at + 1] = (juce::uint8) ((value >> 8) & 0xff);
        };

        // The builder writes no archive comment, so the end record is the last 22 bytes.
        auto end = size - 22;

        if (end < 0 || read32 (end) != 0x06054b50)
            return false;

        auto at = read32 (end + 16);

        for (auto remaining = read16 (end + 10); remaining > 0; --remaining)
        {
            if (at + 46 > end || read32 (at) != 0x02014b50)
                return false;

            auto local = read32 (at + 42);

            if (local + 30 > size || read32 (local) != 0x04034b50)
                return false;

            write16 (at + 12, dosTime);
            write16 (at + 14, dosDate);
            write16 (local + 10, dosTime);
            write16 (local + 12, dosDate);

            at += 46 + read16 (at + 28) + read16 (at + 30) + read16 (at + 32);
        }

        return true;
    }

    int pack (const juce::File& folder, const juce::File& zip)
    {
        if (! folder.isDirectory())
            return fail ("not a folder: " + folder.getFullPathName());

        // Every folder gets its own entry; sorting puts a folder's entry before everything inside it.
        struct Item
        {
            juce::String name;
            juce::File file;
        };

        std::vector<Item> items;

        for (auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                          juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        {
            auto name = entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/');

            if (entry.isDirectory() && ! entry.getFile().isSymbolicLink())
                name << "/";

            items.push_back ({ name, entry.getFile() });
        }

        // JUCE's writer counts entries in 16 bits and its reader knows no Zip64 records: a payload with more
        // entries would reach the user's machine as a product with files missing.
        constexpr size_t maxEntries = 65535;

        if (items.size() > maxEntries)
            return fail (folder.getFullPathName() + " holds " + juce::String ((juce::int64) items.size()) + " files and folders; a payload "
                         "holds at most " + juce::String ((juce::int64) maxEntries) + ", the most entries the installer reads from its ZIP");

        std::sort (items.begin(), items.end(), [] (const Item& a, const Item& b) { return a.name < b.name; });

        // A link is stored as a link only while it leads somewhere; JUCE would try to read a dangling one.
        for (auto& item : items)
            if (item.file.isSymbolicLink() && ! item.file.exists())
                return fail ("the link " + item.name + " leads nowhere (" + item.file.getNativeLinkedTarget() + ")");

        juce::ZipFile::Builder builder;
        const juce::Time fixedTime (2020, 0, 1, 0, 0, 0, 0, true);

        for (auto& item : items)
        {
            if (item.name.endsWithChar ('/'))
                builder.addEntry (new juce::MemoryInputStream (nullptr, 0, false), 0, item.name, fixedTime);
            else if (item.file.isSymbolicLink())
                builder.addFile (item.file, 0, item.name);
            else
                builder.addEntry (new juce::FileInputStream (item.file), isStoredUncompressed (item.file) ? 0 : 9,
                                  item.name, fixedTime);
        }

        juce::MemoryOutputStream packed;

        if (! builder.writeToStream (packed, nullptr))
            return fail ("cannot read the files of " + folder.getFullPathName());

        auto bytes = packed.getMemoryBlock();

        if (! setFixedTimes (bytes))
            return fail ("unexpected layout of the packed archive");

        zip.getParentDirectory().createDirectory();
        juce::TemporaryFile temp (zip);

        if (! temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()))
            return fail ("cannot write " + zip.getFullPathName());

        if (! temp.overwriteTargetFileWithTemporary())
            return fail ("cannot write " + zip.getFullPathName());

        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.size() >= 4 && args[0] == "make-sample")
    {
        juce::Array<juce::File> changes;

        for (int i = 4; i < args.size(); ++i)
            changes.add (cwd.getChildFile (args[i]));

        return makeSample (cwd.getChildFile (args[1]), cwd.getChildFile (args[2]), args[3].getIntValue(), changes);
    }

    if (args.size() == 3 && args[0] == "pack")
        return pack (cwd.getChildFile (args[1]), cwd.getChildFile (args[2]));

    return fail ("usage: plugstall_pack make-sample <sample dir> <output folder> <scale> [<changes>...] | pack <folder> <zip>");
}
