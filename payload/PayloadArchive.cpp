/*
 * Opens a zip archive held in memory and reads its entries by name. openArchive gives no archive
 * at all when hasValidNames rejects a single name, and the lookups treat a null archive as one
 * without entries, so a failed opening can be passed on untested. Entry contents are read in
 * blocks until a read yields nothing, without relying on the size an entry declares.
 */
#include "payload/PayloadArchive.h"

#include <cstring>

namespace payload
{
    bool hasValidNames (const juce::ZipFile& archive)
    {
        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            // Measured in bytes, never in characters: counting characters is what runs past the end.
            auto* raw = archive.getEntry (i)->filename.toRawUTF8();

            if (! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
                return false;
        }

        return true;
    }

    std::unique_ptr<juce::ZipFile> openArchive (const void* data, size_t size)
    {
        // The false leaves the bytes uncopied, so they must outlive the archive; the true makes
        // the archive delete the stream.
        auto archive = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (data, size, false), true);

        if (! hasValidNames (*archive))
            return {};

        return archive;
    }

    std::unique_ptr<juce::InputStream> openEntry (juce::ZipFile* archive, const juce::String& entryName)
    {
        if (archive == nullptr)
            return {};

        // Names must match exactly, case included; of duplicates, the first in archive order wins.
        for (int i = 0; i < archive->getNumEntries(); ++i)
            if (archive->getEntry (i)->filename == entryName)
                return std::unique_ptr<juce::InputStream> (archive->createStreamForEntry (i));

        return {};
    }

    juce::String readText (juce::ZipFile* archive, const juce::String& entryName)
    {
        // A missing entry and an empty one both give an empty text.
        if (auto stream = openEntry (archive, entryName))
        {
            auto data = readAll (*stream);
            return juce::String::createStringFromData (data.getData(), (int) data.getSize());
        }

        return {};
    }

    juce::MemoryBlock readAll (juce::InputStream& stream)
    {
        juce::MemoryOutputStream out;
        juce::HeapBlock<char> buffer (65536);

        for (;;)
        {
            auto got = stream.read (buffer, 65536);

            // A negative result, a failed read, ends the loop as the end of the stream does,
            // keeping what came before.
            if (got <= 0)
                return out.getMemoryBlock();

            out.write (buffer, (size_t) got);
        }
    }

    juce::int64 countBytes (juce::InputStream& stream)
    {
        juce::HeapBlock<char> buffer (65536);
        juce::int64 total = 0;

        for (;;)
        {
            auto got = stream.read (buffer, 65536);

            if (got <= 0)
                return total;

            total += got;
        }
    }

    juce::String readLinkText (juce::InputStream& stream)
    {
        // Room for one byte over the limit: a longer text comes back with maxLinkTextBytes + 1
        // bytes, or empty if the cut splits a character.
        juce::HeapBlock<char> text (maxLinkTextBytes + 1);
        int length = 0;

        while (length <= maxLinkTextBytes)
        {
            auto got = stream.read (text + length, maxLinkTextBytes + 1 - length);

            if (got <= 0)
                break;

            length += got;
        }

        // Found by fuzzing the extraction: a text that is not UTF-8 becomes a name whose parent folders JUCE
        // never reaches the top of, and following the link recursed until the stack ran out.
        if (! juce::CharPointer_UTF8::isValidString (text, length))
            return {};

        return juce::String::fromUTF8 (text, length);
    }

    bool hasFolder (const juce::ZipFile* archive, const juce::String& prefix)
    {
        if (archive == nullptr)
            return false;

        // A plain prefix test: "Doc" also matches "Docs/a.txt", while "Doc/" does not.
        for (int i = 0; i < archive->getNumEntries(); ++i)
            if (archive->getEntry (i)->filename.startsWith (prefix))
                return true;

        return false;
    }
}
