// Build-time tool: makes the sample product folder and packs a product folder into a payload ZIP.
//
//   plugstall_pack make-sample <sample dir> <output folder> <scale> [<changes>...]
//   plugstall_pack pack <product folder> <output zip>
//
// The ZIP is written as it is read, one buffer at a time: a product of any size packs in little memory. The
// files are deflated on every core, each ahead of its turn.

#include <juce_core/juce_core.h>

#include <iostream>
#include <zlib.h>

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

    /** One archive entry: a folder ("name/", nothing stored), a link (its text stored), or a file. */
    struct Item
    {
        juce::String name;
        juce::File file;

        bool isFolder() const { return name.endsWithChar ('/'); }
        bool isLink() const { return ! isFolder() && file.isSymbolicLink(); }
        bool isDeflated() const { return ! isFolder() && ! isLink() && ! isStoredUncompressed (file); }
    };

    /** What the central directory repeats of an entry's local header. */
    struct Written
    {
        juce::uint32 crc = 0;
        juce::int64 compressedSize = 0, size = 0, headerStart = 0;
    };

    // Every entry gets the same fixed time, so that the bytes depend on the folder's names and contents alone:
    // 1 January 2020, 00:00, as MS-DOS writes it.
    constexpr int dosTime = 0;
    constexpr int dosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

    // Neither the installer's reader nor this writer knows Zip64 records: every size and offset fits 32 bits.
    constexpr juce::int64 zipLimit = 0xffffffffll;

    /** The fields from "version needed" to "extra field length", as JUCE's ZipFile::Builder writes them (the
        payloads packed before stay byte for byte the same). */
    void writeFlagsAndSizes (juce::OutputStream& out, const Item& item, const Written& written)
    {
        out.writeShort (10);                // version needed
        out.writeShort ((short) (1 << 11)); // UTF-8 names
        out.writeShort (item.isDeflated() ? (short) 8 : (short) 0);
        out.writeShort ((short) dosTime);
        out.writeShort ((short) dosDate);
        out.writeInt ((int) written.crc);
        out.writeInt ((int) (juce::uint32) written.compressedSize);
        out.writeInt ((int) (juce::uint32) written.size);
        out.writeShort ((short) item.name.getNumBytesAsUTF8());
        out.writeShort (0); // extra field length
    }

    /** Copies the stream to the output, deflated or not, with its CRC and sizes; nothing of it is held in memory
        beyond one buffer. False when reading fails or the file is too large for the archive. */
    bool writeData (juce::InputStream& in, juce::OutputStream& out, bool deflate, Written& written,
                    const juce::ThreadPoolJob* job = nullptr)
    {
        constexpr int bufferSize = 1 << 20;
        juce::HeapBlock<juce::uint8> buffer (bufferSize);
        auto start = out.getPosition();
        std::unique_ptr<juce::GZIPCompressorOutputStream> compressor;

        if (deflate)
            compressor = std::make_unique<juce::GZIPCompressorOutputStream> (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);

        juce::OutputStream& target = compressor != nullptr ? static_cast<juce::OutputStream&> (*compressor) : out;

        for (;;)
        {
            if (job != nullptr && job->shouldExit())
                return false;

            auto bytesRead = in.read (buffer, bufferSize);

            if (bytesRead < 0)
                return false;

            if (bytesRead == 0)
                break;

            written.crc = (juce::uint32) ::crc32 (written.crc, buffer, (uInt) bytesRead);
            written.size += bytesRead;

            if (! target.write (buffer, (size_t) bytesRead))
                return false;
        }

        compressor.reset(); // its flush ends the deflate stream
        written.compressedSize = out.getPosition() - start;
        return written.size <= zipLimit;
    }

    /** Where a file deflated ahead of its turn waits: in memory up to a limit, then in a temporary file beside
        the archive, so that memory stays bounded whatever the file's size. */
    class Spool final : public juce::OutputStream
    {
    public:
        explicit Spool (const juce::File& besideFile) : beside (besideFile) {}

        bool write (const void* data, size_t size) override
        {
            if (file == nullptr && memory.getDataSize() + size > memoryLimit)
            {
                temporary = std::make_unique<juce::TemporaryFile> (beside);
                file = std::make_unique<juce::FileOutputStream> (temporary->getFile(), 1 << 16);

                if (file->failedToOpen() || ! file->write (memory.getData(), memory.getDataSize()))
                    return false;

                memory.reset();
            }

            position += (juce::int64) size;
            return file != nullptr ? file->write (data, size) : memory.write (data, size);
        }

        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }
        void flush() override
        {
            if (file != nullptr)
                file->flush();
        }

        bool failed() const { return file != nullptr && file->getStatus().failed(); }

        /** Appends what it holds to the archive. */
        bool copyTo (juce::OutputStream& out)
        {
            if (file == nullptr)
                return out.write (memory.getData(), memory.getDataSize());

            file.reset();
            juce::FileInputStream in (temporary->getFile());
            return in.openedOk() && out.writeFromInputStream (in, -1) == position;
        }

    private:
        static constexpr size_t memoryLimit = 16 << 20;

        juce::File beside;
        juce::MemoryOutputStream memory;
        std::unique_ptr<juce::TemporaryFile> temporary;
        std::unique_ptr<juce::FileOutputStream> file;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spool)
    };

    /** One file deflated on another core while the archive is written: deflate at level 9 is what takes the
        time, and the files do not depend on each other. */
    class DeflateJob final : public juce::ThreadPoolJob
    {
    public:
        DeflateJob (const juce::File& fileToDeflate, const juce::File& archive)
            : juce::ThreadPoolJob ("deflate"), file (fileToDeflate), spool (archive)
        {
        }

        JobStatus runJob() override
        {
            juce::FileInputStream in (file);

            if (in.failedToOpen())
                error = "cannot read " + file.getFullPathName() + " (" + in.getStatus().getErrorMessage() + ")";
            else if (! writeData (in, spool, true, written, this) || spool.failed())
                error = written.size > zipLimit ? file.getFileName() + " is larger than 4 GB, the most a payload's file can be"
                                                : "cannot pack " + file.getFullPathName();

            spool.flush();
            return jobHasFinished;
        }

        juce::File file;
        Spool spool;
        Written written;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeflateJob)
    };

    int pack (const juce::File& folder, const juce::File& zip)
    {
        if (! folder.isDirectory())
            return fail ("not a folder: " + folder.getFullPathName());

        // Every folder gets its own entry; sorting puts a folder's entry before everything inside it.
        std::vector<Item> items;

        for (auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                          juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        {
            auto name = entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/');

            if (entry.isDirectory() && ! entry.getFile().isSymbolicLink())
                name << "/";

            items.push_back ({ name, entry.getFile() });
        }

        // The writer counts entries in 16 bits and the installer's reader knows no Zip64 records: a payload with
        // more entries would reach the user's machine as a product with files missing.
        constexpr size_t maxEntries = 65535;

        if (items.size() > maxEntries)
            return fail (folder.getFullPathName() + " holds " + juce::String ((juce::int64) items.size()) + " files and folders; a payload "
                         "holds at most " + juce::String ((juce::int64) maxEntries) + ", the most entries the installer reads from its ZIP");

        std::sort (items.begin(), items.end(), [] (const Item& a, const Item& b) { return a.name < b.name; });

        // A link is stored as a link only while it leads somewhere.
        for (auto& item : items)
            if (item.file.isSymbolicLink() && ! item.file.exists())
                return fail ("the link " + item.name + " leads nowhere (" + item.file.getNativeLinkedTarget() + ")");

        zip.getParentDirectory().createDirectory();
        juce::TemporaryFile temp (zip);
        std::vector<Written> written (items.size());

        // The files to deflate go to a pool of threads a few ahead of the writing, in the archive's order; each
        // waits in its spool until its turn. The pool goes before the jobs it may still be running.
        std::vector<std::unique_ptr<DeflateJob>> jobs (items.size());
        auto threads = juce::jlimit (1, 8, juce::SystemStats::getNumCpus());
        juce::ThreadPool pool (threads);
        size_t nextToStart = 0;
        int started = 0;

        auto startJobs = [&]
        {
            for (; nextToStart < items.size() && started < threads + 1; ++nextToStart)
            {
                if (items[nextToStart].isDeflated())
                {
                    jobs[nextToStart] = std::make_unique<DeflateJob> (items[nextToStart].file, zip);
                    pool.addJob (jobs[nextToStart].get(), false);
                    ++started;
                }
            }
        };

        auto stopJobs = [&] { pool.removeAllJobs (true, -1); };

        {
            juce::FileOutputStream out (temp.getFile(), 1 << 16);

            if (out.failedToOpen())
                return fail ("cannot write " + zip.getFullPathName());

            for (size_t i = 0; i < items.size(); ++i)
            {
                startJobs();
                auto& item = items[i];
                auto& entry = written[i];
                entry.headerStart = out.getPosition();

                if (auto* job = jobs[i].get())
                {
                    pool.waitForJobToFinish (job, -1);
                    --started;

                    if (job->error.isNotEmpty())
                    {
                        stopJobs();
                        return fail (job->error);
                    }

                    entry.crc = job->written.crc;
                    entry.size = job->written.size;
                    entry.compressedSize = job->written.compressedSize;
                    out.writeInt (0x04034b50);
                    writeFlagsAndSizes (out, item, entry);
                    out << item.name;

                    if (! job->spool.copyTo (out))
                    {
                        stopJobs();
                        return fail ("cannot write " + zip.getFullPathName());
                    }

                    jobs[i].reset();
                    continue;
                }

                // The header first with the CRC and sizes still unknown; they are filled in once the data is out.
                out.writeInt (0x04034b50);
                writeFlagsAndSizes (out, item, entry);
                out << item.name;

                if (item.isLink())
                {
                    auto target = item.file.getNativeLinkedTarget().replaceCharacter (juce::File::getSeparatorChar(), '/');
                    juce::MemoryInputStream text (target.toRawUTF8(), target.getNumBytesAsUTF8(), false);

                    if (! writeData (text, out, false, entry))
                    {
                        stopJobs();
                        return fail ("cannot write " + zip.getFullPathName());
                    }
                }
                else if (! item.isFolder())
                {
                    juce::FileInputStream in (item.file);

                    if (in.failedToOpen() || ! writeData (in, out, false, entry))
                    {
                        stopJobs();
                        return fail (entry.size > zipLimit ? item.name + " is larger than 4 GB, the most a payload's file can be"
                                                           : "cannot read " + item.file.getFullPathName() + " ("
                                                                 + in.getStatus().getErrorMessage() + ")");
                    }
                }

                if (entry.compressedSize > 0)
                {
                    auto end = out.getPosition();

                    if (! out.setPosition (entry.headerStart + 14))
                    {
                        stopJobs();
                        return fail ("cannot write " + zip.getFullPathName());
                    }

                    out.writeInt ((int) entry.crc);
                    out.writeInt ((int) (juce::uint32) entry.compressedSize);
                    out.writeInt ((int) (juce::uint32) entry.size);

                    if (! out.setPosition (end))
                    {
                        stopJobs();
                        return fail ("cannot write " + zip.getFullPathName());
                    }
                }
            }

            auto directoryStart = out.getPosition();

            for (size_t i = 0; i < items.size(); ++i)
            {
                out.writeInt (0x02014b50);
                out.writeShort (items[i].isLink() ? 0x0314 : 0x0014); // made by Unix for a link, whose mode follows
                writeFlagsAndSizes (out, items[i], written[i]);
                out.writeShort (0); // comment length
                out.writeShort (0); // disk number
                out.writeShort (0); // internal attributes
                out.writeInt ((int) (items[i].isLink() ? 0xA1ED0000 : 0));
                out.writeInt ((int) (juce::uint32) written[i].headerStart);
                out << items[i].name;
            }

            auto directoryEnd = out.getPosition();

            if (directoryEnd > zipLimit)
                return fail ("the payload would be larger than 4 GB, the most the installer reads (" + folder.getFullPathName() + ")");

            out.writeInt (0x06054b50);
            out.writeShort (0);
            out.writeShort (0);
            out.writeShort ((short) items.size());
            out.writeShort ((short) items.size());
            out.writeInt ((int) (directoryEnd - directoryStart));
            out.writeInt ((int) directoryStart);
            out.writeShort (0);
            out.flush();

            if (out.getStatus().failed())
                return fail ("cannot write " + zip.getFullPathName() + " (" + out.getStatus().getErrorMessage() + ")");
        }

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
