// The payload as the installer opens it: any bytes as the joined payload, then the archive, its integrity
// check, the metadata, the logo and the items, as the start-up and the disk space check read them.
#include "locations/ArchiveItems.h"
#include "payload/EmbeddedPayload.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadIntegrity.h"

#include <juce_gui_basics/juce_gui_basics.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The logo is a Drawable, whose components want a message manager.
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Split into chunks and joined as the embedded payload is, so a chunk border falls inside small inputs too.
    const size_t chunkSize = size > 1 ? size / 2 : 1;
    juce::Array<PayloadChunk> chunks;

    for (size_t offset = 0; offset < size; offset += chunkSize)
        chunks.add ({ data + offset, juce::jmin (chunkSize, size - offset) });

    juce::MemoryOutputStream payloadData;
    auto bytes = joinPayloadChunks (chunks, payloadData);
    auto opened = payload::openArchive (bytes.data, bytes.size);

    if (opened == nullptr)
        return 0;

    auto& archive = *opened;
    juce::String setupLog;

    for (int i = 0; i < archive.getNumEntries(); ++i)
        setupLog << archive.getEntry (i)->filename << "\n";

    auto checksums = payload::readEntryChecksums (bytes.data, bytes.size, archive);

    for (int i = 0; i < archive.getNumEntries(); ++i)
        payload::verifyEntry (archive, i, checksums[(size_t) i]);

    for (auto& required : payload::requiredMetadata)
        if (required.needsContent)
            setupLog << payload::readText (&archive, required.name);

    auto productName = payload::readText (&archive, payload::productNameEntry.name);
    setupLog << payload::readText (&archive, payload::fullNameEntryName);

    if (auto logo = payload::openEntry (&archive, payload::logoEntry.name))
    {
        auto logoData = payload::readAll (*logo);
        juce::Drawable::createFromImageData (logoData.getData(), logoData.getSize());
    }

    if (productName.isEmpty())
        return 0;

    // The items as the start-up scan checks them, and their sizes as the disk space check measures them.
    for (auto& item : locations::getArchiveItems (productName))
    {
        if (item.presencePrefix.isNotEmpty() && !payload::hasFolder (&archive, item.presencePrefix))
            continue;

        if (!item.isPackage)
        {
            if (auto stream = payload::openEntry (&archive, item.archivePath))
                payload::countBytes (*stream);

            continue;
        }

        if (!payload::hasFolder (&archive, item.archivePath))
            continue;

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            auto* entry = archive.getEntry (i);

            if (entry->filename.startsWith (item.archivePath) && !entry->isSymbolicLink)
                if (auto stream = std::unique_ptr<juce::InputStream> (archive.createStreamForEntry (i)))
                    payload::countBytes (*stream);
        }
    }

    return 0;
}
